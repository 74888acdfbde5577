// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

// The Qt platform plugins to ask for, in order, given QT_QPA_PLATFORM: the
// user's choice stands; without one, X comes first, then Wayland. The forms
// have designed places on the screen, and Wayland lets no client place its
// windows; on a Wayland desktop XWayland keeps them, and a desktop without X
// still gets the Wayland plugin.
QByteArray qtPlatformFor(const QByteArray &chosen);

// Start-up up to the open display. Qt opens the display as the application
// object is built, and when no platform plugin can, it aborts with advice to
// reinstall. Until the object is built, Qt's messages are held back: if it
// gets that far they are passed on, and if it cannot open a display the
// program says so in one line, "<program>: cannot open a display (why)",
// and exits with status 1.
namespace TStartup {

// Just before the application object is built: chooses the platforms, in
// QT_QPA_PLATFORM, and holds Qt's messages. program names the program in
// the one line; it must outlive the start-up.
void beforeDisplay(const char *program);

// The application object is built: the held messages are passed on.
void displayOpened();

} // namespace TStartup
