// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <functional>

class QObject;
class QString;

// Calls to the desktop's services, none of which may hold up the GUI: each
// is sent at once and answered later, or never.
namespace DBusCall {

// A method call that starts no service for the asking unless autoStart says so.
QDBusMessage method(const QString &service, const QString &path, const QString &interface,
                    const QString &name, bool autoStart = false);

// Sends call on bus; answered runs on context's thread with the reply, an
// error or a time-out, and not at all once context is gone. timeout in
// milliseconds, -1 for libdbus's own.
void async(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
           std::function<void(const QDBusPendingCall &answer)> answered, int timeout = -1);

} // namespace DBusCall
