// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The screen brought back for an alert, for a person who stepped away: the
// X server's screen saver reset and the monitor turned on, xscreensaver
// deactivated (on a locked screen that brings up its unlock dialog, it
// never unlocks), and the session's screen saver told of activity. Where
// the session's screen saver is active, so the window cannot be seen, the
// message is also posted as a notification, which a lock screen shows,
// until the alert is acknowledged. Only then is the screen saver touched;
// nothing is inhibited. Whatever is missing or fails costs nothing.
namespace ScreenWake {
void alertShown(const QString &message);
void alertAcknowledged();
} // namespace ScreenWake
