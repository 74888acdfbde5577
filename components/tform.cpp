// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// What changes from QWidget: the designed size is the outer size, frame
// included, so the client area shrinks once the window manager reports the
// frame; and the window opens at its designed place only where that fits
// the screen's available area, moving just enough where it would not. The
// forms were designed for one screen size, and a window partly off a
// smaller or scaled screen hides its message or its OK. present() also
// raises the window's activation itself, whatever the window manager does
// with the focus, and arms TInputGuard: a window that comes up unasked
// takes presses only once the person can have seen it.

#include "tform.h"

#include "taccessible.h"
#include "tinputguard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

// How long the window manager has to give a presented window the focus
// before it asks for attention instead.
static constexpr int FocusGrace = 500;

// Whether the window system gave the window the keyboard focus. On X the
// server is asked: under a window manager that refuses the focus (kwin's
// focus stealing prevention), Qt 6.4 still counts the window as active
// while the keys go to the window the manager kept active.
static bool holdsKeyboardFocus(QWidget *window)
{
#if QT_CONFIG(xcb)
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t *connection = x11->connection();
        const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
            &std::free);
        if (reply)
            return reply->focus == window->winId();
    }
#endif
    return window->isActiveWindow();
}

TForm::TForm(QWidget *parent)
    : TControl<QWidget>(parent)
{
    installFormAccessibility();
}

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
    TInputGuard::instance().arm(this);
    show();
    raise();
    activateWindow();
    activateOnce();
    QTimer::singleShot(FocusGrace, this, [this] {
        if (isVisible() && !holdsKeyboardFocus(this)) {
            QApplication::alert(this);
            // Refused the focus, an alert would open under the active window.
            if (m_alert)
                keepAbove(true);
        }
    });
}

void TForm::setVisible(bool visible)
{
    // While the window is still mapped, so the window manager takes it back
    // at once and the next showing starts as an ordinary window.
    if (!visible)
        keepAbove(false);
    TControl<QWidget>::setVisible(visible);
}

void TForm::keepAbove(bool on)
{
    QWindow *window = windowHandle();
    if (!window || window->flags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    // QWidget::setWindowFlags would re-create the window, hiding it; the
    // window's own flags change the window manager's state in place. The
    // widget's copy of the flags follows, so the two never disagree.
    window->setFlag(Qt::WindowStaysOnTopHint, on);
    overrideWindowFlags(windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
    if (on)
        raise();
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
        // Shown again, it stays where it was, unless that no longer fits.
        move(fitted(m_frameFitted ? pos() : QPoint(m_left, m_top)));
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
        if (!event->spontaneous()) // hidden by the program, not minimised
            m_activated = false;
        break;
    case QEvent::Move:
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
    TControl<QWidget>::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}
