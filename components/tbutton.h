// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tcontrol.h"

#include <QPushButton>

// Whether the press gate of the button's window holds presses back now:
// the button then looks, and tells assistive technology it is, not
// enabled. False for a disabled button, and where the window has no gate.
bool heldBack(const QPushButton *button);

// A push button that Enter or Space presses only while it has the focus;
// it is never a default button, so Enter elsewhere in its window does not.
// Only a fresh key press counts: a held key's repeats press nothing. Nor
// does a press that its form's press gate finds possibly unintended.
class TButton : public TControl<QPushButton>
{
    Q_OBJECT

public:
    explicit TButton(QWidget *parent = nullptr);

    QString caption() const { return text(); }
    void setCaption(const QString &caption) { setText(caption); }

    // heldBack() for this button.
    bool held() const { return heldBack(this); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void heldChanged();

    // Space went down on this button, so its release is a click.
    bool m_keyPressed = false;
};

// Draws a push button held back as a disabled one is, keeping its text and
// place; for a paint event of the button.
void paintHeld(QPushButton *button);

// Tells the button's look and assistive technology that heldBack() changed.
void heldBackChanged(QPushButton *button);
