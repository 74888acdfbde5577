// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sleephold.h"

#include "dbuscall.h"
#include "tclock.h"

#include <QDBusConnection>
#include <QDBusPendingReply>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int Bound = 5 * 60 * 1000;
// How often the bound is looked at while held.
constexpr int CheckEvery = 5000;
} // namespace

SleepHold::SleepHold(QObject *parent)
    : QObject(parent)
    , m_bound(Bound)
{
    m_check.setInterval(CheckEvery);
    connect(&m_check, &QTimer::timeout, this, &SleepHold::check);
}

void SleepHold::setBound(int milliseconds)
{
    m_bound = milliseconds;
    m_check.setInterval(std::min(CheckEvery, std::max(1, milliseconds / 4)));
}

void SleepHold::hold(const QString &reason)
{
    release();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    m_held = true;
    m_since.start();
    m_sinceOnWall = TClock::read();
    m_check.start();
    const QString logind = QStringLiteral("org.freedesktop.login1");
    QDBusMessage inhibit = DBusCall::method(logind, QStringLiteral("/org/freedesktop/login1"),
                                            logind + QStringLiteral(".Manager"),
                                            QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep:idle") << QStringLiteral("budilnik") << reason
            << QStringLiteral("block");
    const quint64 held = m_hold;
    DBusCall::async(bus, inhibit, this, [this, held](const QDBusPendingCall &answer) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> fd = answer;
        // Released while it was asked for: it closes as it goes out of scope.
        if (held == m_hold && m_held && fd.isValid())
            m_fd = fd.value();
    });
}

void SleepHold::release()
{
    ++m_hold;
    m_held = false;
    m_check.stop();
    m_fd = QDBusUnixFileDescriptor(); // closes our copy, and so the inhibitor
}

void SleepHold::check()
{
    // Whichever clock says the time is up: the wall clock also counts a
    // suspend, which the elapsed timer does not.
    if (m_since.elapsed() >= m_bound
        || std::abs(m_sinceOnWall.msecsTo(TClock::read())) >= m_bound)
        release();
}
