// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tpower.h"

#include "quitonsignal.h"
#include "sessionpower.h"
#include "sleephold.h"
#include "tclock.h"
#include "waketimer.h"
#include "wakeinstant.h"
#include "zonewatch.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>

TPower &TPower::instance()
{
    static auto *power = new TPower;
    return *power;
}

TPower::TPower()
    : QObject(QCoreApplication::instance())
    , m_timer(new WakeTimer(this))
    , m_zone(new ZoneWatch(this))
    , m_session(new SessionPower(this))
    , m_sleep(new SleepHold(this))
    , m_quit(new QuitOnSignal(this))
{
    connect(m_timer, &WakeTimer::due, this, &TPower::due);
    connect(m_timer, &WakeTimer::clockChanged, this, &TPower::recompute);
    connect(m_zone, &ZoneWatch::changed, this, &TPower::recompute);
    connect(m_session, &SessionPower::settled, this,
            [this](SessionPower::Got got) { sessionSettled(int(got)); });
}

QString TPower::reason(int hour, int minute)
{
    return QStringLiteral("Сигнал в %1:%2").arg(hour).arg(minute, 2, 10, QLatin1Char('0'));
}

void TPower::armed(int hour, int minute)
{
    m_armed = true;
    m_hour = hour;
    m_minute = minute;
    m_told = false;
    m_zone->start();
    setWakeUp();
}

void TPower::setWakeUp()
{
    const std::int64_t now = TClock::read().toSecsSinceEpoch();
    m_instant = WakeInstant::next(now, m_hour, m_minute);
    // In the alarm's minute already: the next tick rings, within 3 s.
    if (m_instant <= now) {
        m_timer->clear();
        return;
    }
    if (m_session->engaged()) {
        m_session->move(m_instant);
        return;
    }
    const int error = m_timer->set(m_instant);
    if (error == 0)
        return;
    m_noTimer = error == EPERM ? QStringLiteral("no CAP_WAKE_ALARM")
                               : QStringLiteral("no wake-up timer: %1")
                                     .arg(QString::fromLocal8Bit(std::strerror(error)));
    m_quit->engage();
    m_session->hold(m_instant, reason(m_hour, m_minute));
}

void TPower::sessionSettled(int got)
{
    if (got == int(SessionPower::Got::Nothing))
        m_quit->disengage();
    if (m_told || got == int(SessionPower::Got::WakeUp))
        return;
    m_told = true;
    const QString time = QStringLiteral("%1:%2").arg(m_hour).arg(m_minute, 2, 10, QLatin1Char('0'));
    const QString what = got == int(SessionPower::Got::Inhibitor)
        ? QStringLiteral("automatic suspend is held off until %1").arg(time)
        : QStringLiteral("automatic suspend cannot be held off either");
    std::fprintf(stderr, "budilnik: the computer cannot be woken for the alarm (%s, no power "
                         "manager): %s\n",
                 qPrintable(m_noTimer), qPrintable(what));
    std::fflush(stderr);
}

void TPower::recompute()
{
    if (m_armed)
        setWakeUp();
}

std::optional<std::int64_t> TPower::wakeUpAt() const
{
    if (!m_armed)
        return std::nullopt;
    return m_instant;
}

void TPower::rings()
{
    m_armed = false;
    m_timer->clear();
    m_zone->stop();
    m_session->release();
    m_quit->disengage();
    m_sleep->hold(reason(m_hour, m_minute));
}

void TPower::acknowledged()
{
    m_sleep->release();
}

void TPower::end()
{
    m_armed = false;
    m_timer->clear();
    m_zone->stop();
    m_session->release(true);
    m_sleep->release();
    const int signal = m_quit->received();
    m_quit->disengage();
    if (signal) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}
