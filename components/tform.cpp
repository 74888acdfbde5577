// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// What changes from QWidget: the designed size is the outer size, frame
// included, so the client area shrinks once the window manager reports the
// frame; and the window opens at its designed place only where that fits
// the screen's available area, moving just enough where it would not. The
// forms were designed for one screen size, and a window partly off a
// smaller or scaled screen hides its message or its OK. present() also
// raises the window's activation itself, whatever the window manager does
// with the focus, and arms the form's press gate: a window that comes up
// unasked takes presses only once the person can have seen it.

#include "tform.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

TForm::TForm(QWidget *parent)
    : TControl<QWidget>(parent)
    , m_pressGate(TPressGate::make(this))
{
    if (m_pressGate)
        m_pressGate->onHoldingChanged([this] { emit pressGateChanged(); });
}

TForm::~TForm() = default;

void TForm::setLeft(int left)
{
    m_left = left;
    move(fitted({m_left, m_top})); // a top-level's move() places its frame
}

void TForm::setTop(int top)
{
    m_top = top;
    move(fitted({m_left, m_top}));
}

QSize TForm::outerSize() const
{
    if (m_frameFitted)
        return frameGeometry().size();
    return m_outer.isValid() ? m_outer : size(); // the outer size until then
}

// A place for the frame's top-left corner on the screen under it, or on the
// primary screen if none is: the same place where the window fits the
// screen's available area, or moved just enough to fit. A window larger
// than the area keeps its size and goes to the area's top or left edge.
QPoint TForm::fitted(QPoint place) const
{
    const QScreen *screen = QGuiApplication::screenAt(place);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return place;
    const QRect area = screen->availableGeometry();
    const QSize outer = outerSize();
    const int x = qMax(area.left(), qMin(place.x(), area.left() + area.width() - outer.width()));
    const int y = qMax(area.top(), qMin(place.y(), area.top() + area.height() - outer.height()));
    return {x, y};
}

void TForm::setColor(TColor color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(color));
    setPalette(palette);
    setAutoFillBackground(true);
}

void TForm::present()
{
    if (m_pressGate)
        m_pressGate->arm();
    show();
    raise();
    activateWindow();
    activateOnce();
    emit presented();
}

void TForm::setVisible(bool visible)
{
    if (!visible && isVisible())
        emit hiding();
    TControl<QWidget>::setVisible(visible);
}

void TForm::activateOnce()
{
    if (m_activated)
        return;
    m_activated = true;
    emit activate();
}

bool TForm::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (!m_outer.isValid())
            m_outer = size();
        // Shown again, it goes back where it was when the program hid it,
        // unless that no longer fits. Not to pos(): taking the window back,
        // mutter (GNOME under XWayland) puts the client area where the frame
        // was, and the window would creep up by a title bar each showing.
        move(fitted(!m_frameFitted ? QPoint(m_left, m_top) : m_hiddenAt.value_or(pos())));
        m_hiddenAt.reset();
        fitFrame();
        break;
    case QEvent::WindowActivate:
        // The first activation enters the first control by keyboard, so a
        // text field there has its text selected; later ones keep the focus.
        if (!focusWidget())
            focusNextPrevChild(true);
        activateOnce();
        break;
    case QEvent::Hide:
        if (!event->spontaneous()) { // hidden by the program, not minimised
            m_activated = false;
            m_hiddenAt = pos(); // still mapped, the frame where the person saw it
        }
        break;
    case QEvent::Move:
        // Moved by the program while hidden: that is its place now. The
        // window system's moves of a hidden window come spontaneous.
        if (!event->spontaneous() && !isVisible())
            m_hiddenAt.reset();
        [[fallthrough]];
    case QEvent::Resize:
        // The frame is known only once the window manager has reparented
        // the window, which shows up as a move.
        fitFrame();
        break;
    default:
        break;
    }
    return TControl<QWidget>::event(event);
}

void TForm::fitFrame()
{
    if (m_frameFitted || !m_outer.isValid())
        return;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    if (frame == client)
        return;
    m_frameFitted = true;
    resize(m_outer - (frame.size() - client.size()));
    move(fitted({m_left, m_top}));
}

void TForm::closeEvent(QCloseEvent *event)
{
    // A stray Alt+F4 or a click on the title bar as the window came up
    // would dismiss it unseen, the alert's message and the clock alike.
    if (m_pressGate && m_pressGate->unintendedClose()) {
        event->ignore();
        return;
    }
    TControl<QWidget>::closeEvent(event);
    if (!event->isAccepted())
        return;
    // Hidden before anyone hears of it, as OK hides it before it acts.
    hide();
    emit closed();
}
