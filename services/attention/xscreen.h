// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QWidget;

// What the program asks of the X server directly; off X each does nothing.
namespace XScreen {
// Resets the server's screen saver, turns the monitor on where DPMS has
// turned it off, and deactivates xscreensaver as
// `xscreensaver-command -deactivate` does.
void wake();

// The ICCCM urgency bit of the window's WM_HINTS, which window managers
// without _NET_WM_STATE_DEMANDS_ATTENTION (sway's among them) read.
void setUrgent(QWidget *window, bool urgent);
} // namespace XScreen
