#include "tform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

// How long the window manager has to give a presented window the focus
// before it asks for attention instead.
static constexpr int FocusGrace = 500;

TForm::TForm(QWidget *parent)
    : TControl<QWidget>(parent)
{
}

void TForm::setLeft(int left)
{
    m_left = left;
    move(m_left, m_top); // a top-level's move() places its frame
}

void TForm::setTop(int top)
{
    m_top = top;
    move(m_left, m_top);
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
    show();
    raise();
    activateWindow();
    activateOnce();
    QTimer::singleShot(FocusGrace, this, [this] {
        if (isVisible() && !isActiveWindow())
            QApplication::alert(this);
    });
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
    move(m_left, m_top);
}

void TForm::closeEvent(QCloseEvent *event)
{
    TControl<QWidget>::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}
