// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>
#include <memory>

class QKeyEvent;
class QMouseEvent;
class QWidget;

// What a window's buttons ask before they act on a press: is it possibly
// not meant for them? A window that comes up unasked takes the keyboard
// from whatever the person was typing into. Each form, and each message
// box, holds a gate of its own, made by the maker the program installs;
// with none installed there is no gate and every press counts.
class TPressGate
{
public:
    virtual ~TPressGate();

    // The window has just been put in front of the person, unasked.
    virtual void arm() = 0;

    // Whether a key press that would press a button is possibly unintended.
    virtual bool unintended(const QKeyEvent *press) const = 0;
    // Whether a mouse press on a button is possibly unintended.
    virtual bool unintended(const QMouseEvent *press) const = 0;
    // Whether a request to close the window (Alt+F4, the title bar's close
    // button) is possibly unintended: the window then stays.
    virtual bool unintendedClose() const = 0;
    // Whether the gate holds fresh key presses back now. The window's
    // buttons then look not yet ready.
    virtual bool holding() const = 0;

    // Called whenever holding() changes.
    void onHoldingChanged(std::function<void()> changed) { m_changed = std::move(changed); }

    using Maker = std::unique_ptr<TPressGate> (*)(QWidget *window);
    static void setMaker(Maker maker);
    // A gate for a window, or null.
    static std::unique_ptr<TPressGate> make(QWidget *window);
    // The gate made for a window while it lives, or null.
    static TPressGate *of(const QWidget *window);

protected:
    void holdingChanged() const
    {
        if (m_changed)
            m_changed();
    }

private:
    std::function<void()> m_changed;
    const QWidget *m_window = nullptr;
};
