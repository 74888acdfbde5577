#include "tbutton.h"

#include <QKeyEvent>

TButton::TButton(QWidget *parent)
    : TControl<QPushButton>(parent)
{
    setAutoDefault(false);
    setDefault(false);
}

static bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

static bool isSpace(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Select;
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    // A held key repeats. Its first press may already have moved the focus
    // to another window's button (OK of the alert brings back the clock
    // with its own OK focused); the repeats must not press that one too.
    if (event->isAutoRepeat() && (isEnter(event) || isSpace(event))) {
        event->accept();
        return;
    }
    // Outside a dialog QPushButton ignores Enter even when focused.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (isEnter(event) && modifiers == Qt::NoModifier) {
        click();
        return;
    }
    TControl<QPushButton>::keyPressEvent(event);
    if (isSpace(event))
        m_keyPressed = isDown();
}

void TButton::keyReleaseEvent(QKeyEvent *event)
{
    // Space clicks on its release, and only the release of a press this
    // button took: one pressed elsewhere, or while the mouse holds the
    // button down, is someone else's.
    if (isSpace(event) && !event->isAutoRepeat()) {
        const bool pressedHere = m_keyPressed;
        m_keyPressed = false;
        if (!pressedHere) {
            event->accept();
            return;
        }
    }
    TControl<QPushButton>::keyReleaseEvent(event);
}

void TButton::focusOutEvent(QFocusEvent *event)
{
    m_keyPressed = false; // QAbstractButton lets go of the button too
    TControl<QPushButton>::focusOutEvent(event);
}
