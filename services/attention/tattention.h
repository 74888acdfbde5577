// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>

class QString;
class QWidget;
class TForm;

// What the program asks of the window system for a window the person must
// see: whether it holds the keyboard focus, its attention, and to stay above
// the others. Behind it, a backend for the window system Qt runs on, chosen
// by QGuiApplication::platformName() when it is first used: X is asked
// itself; elsewhere Qt's own calls do what they can.
class TAttention
{
public:
    class Backend;

    static TAttention &instance();

    // Whether the window system gave the window the keyboard focus.
    bool holdsFocus(QWidget *window) const;
    // Asks for the person's attention to the window: its taskbar entry
    // flashes, or whatever the desktop does for it.
    void demand(QWidget *window);
    // The window needs no more attention.
    void withdraw(QWidget *window);
    // Keeps the window above the others while it is shown, or lets it go
    // back among them.
    void keepAbove(QWidget *window, bool on);

    // An alert has come up for someone who may have stepped away: the
    // screen saver is reset and the monitor turned on, and the session's
    // screen saver told of activity. Where it reports itself active (the
    // screen locked, the window unseen) the message is posted as a
    // notification, which a lock screen shows, until acknowledged().
    // Nothing else of the screen saver is touched, nothing inhibited, and
    // whatever is missing or fails costs nothing.
    void wakeScreen(const QString &message);
    // The alert was acknowledged: its notification, if any, is withdrawn.
    void acknowledged();

    // A presented form that the window manager refuses the focus asks for
    // attention; an alert then stays above the active window, which it
    // would open under, until it is hidden.
    static void follow(TForm *form);

    ~TAttention();

private:
    explicit TAttention(std::unique_ptr<Backend> backend);

    std::unique_ptr<Backend> m_backend;
};
