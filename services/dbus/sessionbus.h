// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where no session bus is named (DBUS_SESSION_BUS_ADDRESS unset), libdbus
// would start one with dbus-launch at the first D-Bus call, Qt's own
// included: a bus that outlives the program, and that takes seconds to
// give up with a read-only HOME. Before Qt starts, this names the user's
// bus where there is one ($XDG_RUNTIME_DIR/bus, as libdbus would find it),
// and otherwise an address that reaches nothing, so nothing is started.
namespace SessionBus {
void noAutolaunch();
} // namespace SessionBus
