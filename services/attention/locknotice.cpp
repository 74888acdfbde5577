// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The calls are asynchronous: a slow or stuck service must not hold up the
// alert. The screen savers are not started for the asking: one that is not
// running is not locking the screen. The notification server's answers are
// waited for as long as it takes: a notice it shows after QtDBus's 25 s
// would otherwise stay up with no id to withdraw it by.

#include "locknotice.h"

#include "dbuscall.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

#include <climits>

namespace {
const QString FreedesktopSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString FreedesktopSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString GnomeSaver = QStringLiteral("org.gnome.ScreenSaver");
const QString GnomeSaverPath = QStringLiteral("/org/gnome/ScreenSaver");
const QString Notifications = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// No timeout: libdbus waits for ever.
constexpr int NoTimeout = INT_MAX;

using DBusCall::method;
} // namespace

LockNotice &LockNotice::instance()
{
    static auto *notice = new LockNotice(QCoreApplication::instance());
    return *notice;
}

void LockNotice::alertShown(const QString &message)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    ++m_showing;
    m_shown = true;
    m_message = message;
    bus.send(method(FreedesktopSaver, FreedesktopSaverPath, FreedesktopSaver,
                    QStringLiteral("SimulateUserActivity")));
    askActive(FreedesktopSaver, FreedesktopSaverPath, FreedesktopSaver);
    askActive(GnomeSaver, GnomeSaverPath, GnomeSaver);
}

void LockNotice::askActive(const QString &service, const QString &path, const QString &interface)
{
    const quint64 showing = m_showing;
    DBusCall::async(QDBusConnection::sessionBus(),
                    method(service, path, interface, QStringLiteral("GetActive")), this,
                    [this, showing](const QDBusPendingCall &answer) {
        const QDBusPendingReply<bool> active = answer;
        if (current(showing) && active.isValid() && active.value())
            post();
    });
}

void LockNotice::post()
{
    // Both screen savers may say so; one notice for a showing is enough.
    if (m_posted == m_showing)
        return;
    m_posted = m_showing;
    // A server with body-markup would read markup in the message, and drop
    // what it takes for tags: the body must then be escaped to show as typed.
    const quint64 showing = m_showing;
    DBusCall::async(QDBusConnection::sessionBus(),
                    method(Notifications, NotificationsPath, Notifications,
                           QStringLiteral("GetCapabilities"), true),
                    this, [this, showing](const QDBusPendingCall &answer) {
        const QDBusPendingReply<QStringList> capabilities = answer;
        if (current(showing))
            notify(capabilities.isValid()
                   && capabilities.value().contains(QStringLiteral("body-markup")));
    }, NoTimeout);
}

void LockNotice::notify(bool markup)
{
    QDBusMessage notify = method(Notifications, NotificationsPath, Notifications,
                                 QStringLiteral("Notify"), true);
    const QString name = QGuiApplication::applicationDisplayName();
    const QString icon = QGuiApplication::desktopFileName();
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
                            {QStringLiteral("desktop-entry"), icon}};
    // Body markup knows only these entities: escaped, the text shows as typed.
    QString body = m_message;
    if (markup) {
        body.replace(u'&', QStringLiteral("&amp;"));
        body.replace(u'<', QStringLiteral("&lt;"));
        body.replace(u'>', QStringLiteral("&gt;"));
    }
    // Name, no earlier notice to replace, icon, summary, body, no actions,
    // hints, and no expiry: it stays until the alert is acknowledged.
    notify << name << uint(0) << icon << name << body << QStringList() << hints << int(0);
    const quint64 showing = m_showing;
    DBusCall::async(QDBusConnection::sessionBus(), notify, this,
                    [this, showing](const QDBusPendingCall &answer) {
        const QDBusPendingReply<uint> id = answer;
        if (!id.isValid())
            return;
        if (current(showing))
            m_notification = id.value();
        else
            withdraw(id.value()); // acknowledged while it was being posted
    }, NoTimeout);
}

void LockNotice::alertAcknowledged()
{
    m_shown = false;
    if (m_notification)
        withdraw(m_notification);
    m_notification = 0;
}

void LockNotice::withdraw(uint id)
{
    QDBusMessage close = method(Notifications, NotificationsPath, Notifications,
                                QStringLiteral("CloseNotification"));
    close << id;
    QDBusConnection::sessionBus().send(close);
}
