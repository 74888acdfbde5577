#include "tbutton.h"

#include <QKeyEvent>

TButton::TButton(QWidget *parent)
    : TControl<QPushButton>(parent)
{
    setAutoDefault(false);
    setDefault(false);
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    // Outside a dialog QPushButton ignores Enter even when focused.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
        click();
        return;
    }
    TControl<QPushButton>::keyPressEvent(event);
}
