// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbuscall.h"

#include <QDBusPendingCallWatcher>
#include <QObject>

namespace DBusCall {

QDBusMessage method(const QString &service, const QString &path, const QString &interface,
                    const QString &name, bool autoStart)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, name);
    message.setAutoStartService(autoStart);
    return message;
}

void async(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
           std::function<void(const QDBusPendingCall &answer)> answered, int timeout)
{
    QDBusConnection connection = bus;
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, timeout), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answered = std::move(answered)](QDBusPendingCallWatcher *answer) {
                         answer->deleteLater();
                         answered(*answer);
                     });
}

} // namespace DBusCall
