// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sessionbus.h"

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// A D-Bus address value: bytes other than these are written %XX.
QByteArray escaped(const QByteArray &value)
{
    return value.toPercentEncoding("/.*", "~");
}
} // namespace

namespace SessionBus {
void noAutolaunch()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QByteArray bus = runtime + "/bus";
        struct stat status = {};
        if (stat(bus.constData(), &status) == 0 && S_ISSOCK(status.st_mode)
            && status.st_uid == getuid()) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + escaped(bus));
            return;
        }
    }
    // An address type libdbus does not know: every connection fails at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}
} // namespace SessionBus
