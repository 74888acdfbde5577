// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// What changes from QPushButton: Enter presses a focused button outside a
// dialog too, like Space, and there is no default button that Enter presses
// from elsewhere in the window. Only a fresh, deliberate press counts: a
// held key's repeats and the presses its window's gate finds possibly
// unintended do nothing, and a Space release clicks only after its press landed here.
// The alert's OK has the focus when the alert comes up, and a finger left
// on a key, or typing meant for another program, must not acknowledge it
// unseen.

#include "tbutton.h"

#include "tform.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

TButton::TButton(QWidget *parent)
    : TControl<QPushButton>(parent)
{
    setAutoDefault(false);
    setDefault(false);
}

// The gate of the window the button is on, if it has one.
static const TPressGate *gateOf(const QWidget *button)
{
    return TPressGate::of(button->window());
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
    // Nor may typing meant for another program press the button of a
    // window that has just come up and taken the keyboard.
    const TPressGate *gate = gateOf(this);
    if ((isEnter(event) || isSpace(event))
        && (event->isAutoRepeat() || (gate && gate->unintended(event)))) {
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

void TButton::mousePressEvent(QMouseEvent *event)
{
    // A click already on its way as the window came up under it. Without
    // its press the button is not down, so the release clicks nothing.
    const TPressGate *gate = gateOf(this);
    if (event->button() == Qt::LeftButton && gate && gate->unintended(event)) {
        event->accept();
        return;
    }
    TControl<QPushButton>::mousePressEvent(event);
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

bool heldBack(const QPushButton *button)
{
    const TPressGate *gate = gateOf(button);
    return gate && gate->holding() && button->isEnabled();
}

void TButton::showEvent(QShowEvent *event)
{
    // The form is the button's window by now.
    if (auto *form = qobject_cast<TForm *>(window()))
        connect(form, &TForm::pressGateChanged, this, &TButton::heldChanged,
                Qt::UniqueConnection);
    TControl<QPushButton>::showEvent(event);
}

void TButton::heldChanged()
{
    heldBackChanged(this);
}

void heldBackChanged(QPushButton *button)
{
    button->update();
    QAccessible::State changed;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

void TButton::paintEvent(QPaintEvent *event)
{
    if (held())
        paintHeld(this);
    else
        TControl<QPushButton>::paintEvent(event);
}

void paintHeld(QPushButton *button)
{
    // Held back, it is drawn as a disabled button is, focus and all: a
    // person whose Enter did nothing sees that it is not ready yet. It keeps
    // the focus, so the first press that counts lands there.
    QStylePainter painter(button);
    QStyleOptionButton option;
    option.initFrom(button);
    option.features = QStyleOptionButton::None;
    if (button->isFlat())
        option.features |= QStyleOptionButton::Flat;
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    option.state &= ~(QStyle::State_Enabled | QStyle::State_HasFocus | QStyle::State_MouseOver
                      | QStyle::State_Sunken | QStyle::State_On);
    option.state |= QStyle::State_Raised;
    option.palette.setCurrentColorGroup(QPalette::Disabled);
    painter.drawControl(QStyle::CE_PushButton, option);
}
