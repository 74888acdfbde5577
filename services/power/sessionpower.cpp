// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sessionpower.h"

#include "dbuscall.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QVariantMap>

namespace {
// A service that has not answered by then is taken as absent: the next one
// is tried.
constexpr int AnswerWithin = 5000;
// At the end, a release waits no longer than this for its answer.
constexpr int EndWithin = 1000;

const QString PowerDevil = QStringLiteral("org.kde.Solid.PowerManagement");
const QString PowerDevilPath = QStringLiteral("/org/kde/Solid/PowerManagement");
const QString Portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString Gnome = QStringLiteral("org.gnome.SessionManager");
const QString GnomePath = QStringLiteral("/org/gnome/SessionManager");
const QString FreedesktopPower = QStringLiteral("org.freedesktop.PowerManagement");
const QString FreedesktopPowerPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString FreedesktopInhibit = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");

// The portal's and GNOME's flag for suspend.
constexpr uint SuspendFlag = 4;

enum Backend { KdeWakeUp, PortalInhibitor, GnomeInhibitor, FreedesktopInhibitor, Backends };

// The path PowerDevil may call back on; nothing is served there, the
// program's own timer check rings.
const QString CallbackPath = QStringLiteral("/io/github/budilnik/Alarm");

QDBusMessage scheduleWakeup(std::int64_t instant)
{
    QDBusMessage call = DBusCall::method(PowerDevil, PowerDevilPath, PowerDevil,
                                         QStringLiteral("scheduleWakeup"));
    call << QDBusConnection::sessionBus().baseService() << QDBusObjectPath(CallbackPath)
         << quint64(instant);
    return call;
}
} // namespace

void SessionPower::hold(std::int64_t instant, const QString &reason)
{
    release();
    m_instant = instant;
    m_reason = reason;
    m_engaged = true;
    ask(KdeWakeUp);
}

void SessionPower::ask(int backend)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (backend >= Backends || !bus.isConnected()) {
        m_engaged = false;
        emit settled(Got::Nothing);
        return;
    }
    QDBusMessage call;
    switch (backend) {
    case KdeWakeUp:
        call = scheduleWakeup(m_instant);
        break;
    case PortalInhibitor:
        // No window to name: the program is hidden while armed.
        call = DBusCall::method(Portal, PortalPath, PortalInhibit, QStringLiteral("Inhibit"));
        call << QString() << SuspendFlag
             << QVariantMap{{QStringLiteral("reason"), m_reason}};
        break;
    case GnomeInhibitor:
        call = DBusCall::method(Gnome, GnomePath, Gnome, QStringLiteral("Inhibit"));
        call << QGuiApplication::desktopFileName() << uint(0) << m_reason << SuspendFlag;
        break;
    default:
        call = DBusCall::method(FreedesktopPower, FreedesktopPowerPath, FreedesktopInhibit,
                                QStringLiteral("Inhibit"));
        call << QGuiApplication::applicationName() << m_reason;
        break;
    }
    const quint64 hold = m_hold;
    DBusCall::async(bus, call, this, [this, backend, hold](const QDBusPendingCall &answer) {
        if (hold != m_hold) {
            // Released while it was asked for: given back as it comes.
            const QDBusMessage reply = answer.reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                giveBack(backend, reply.arguments().constFirst(), false);
            return;
        }
        answered(backend, answer);
    }, AnswerWithin);
}

void SessionPower::answered(int backend, const QDBusPendingCall &answer)
{
    const QDBusMessage reply = answer.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        ask(backend + 1);
        return;
    }
    m_backend = backend;
    m_handle = reply.arguments().constFirst();
    emit settled(backend == KdeWakeUp ? Got::WakeUp : Got::Inhibitor);
}

void SessionPower::move(std::int64_t instant)
{
    m_instant = instant;
    if (m_backend != KdeWakeUp)
        return;
    // A new cookie, then the old one cleared: the wake-up is never missing.
    giveBack(KdeWakeUp, m_handle, false);
    m_backend = -1;
    m_handle = QVariant();
    ++m_hold;
    ask(KdeWakeUp);
}

void SessionPower::release(bool waitForAnswer)
{
    ++m_hold;
    if (m_backend >= 0)
        giveBack(m_backend, m_handle, waitForAnswer);
    m_backend = -1;
    m_handle = QVariant();
    m_engaged = false;
}

void SessionPower::giveBack(int backend, const QVariant &handle, bool waitForAnswer)
{
    QDBusMessage call;
    switch (backend) {
    case KdeWakeUp:
        call = DBusCall::method(PowerDevil, PowerDevilPath, PowerDevil,
                                QStringLiteral("clearWakeup"));
        call << int(handle.toUInt());
        break;
    case PortalInhibitor:
        call = DBusCall::method(Portal, qvariant_cast<QDBusObjectPath>(handle).path(),
                                QStringLiteral("org.freedesktop.portal.Request"),
                                QStringLiteral("Close"));
        break;
    case GnomeInhibitor:
        call = DBusCall::method(Gnome, GnomePath, Gnome, QStringLiteral("Uninhibit"));
        call << handle.toUInt();
        break;
    default:
        call = DBusCall::method(FreedesktopPower, FreedesktopPowerPath, FreedesktopInhibit,
                                QStringLiteral("UnInhibit"));
        call << handle.toUInt();
        break;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (waitForAnswer)
        bus.call(call, QDBus::Block, EndWithin);
    else
        bus.send(call);
}
