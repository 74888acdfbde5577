// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

class QuitOnSignal;
class SessionPower;
class SleepHold;
class WakeTimer;
class ZoneWatch;

// What the program asks of the computer's power management so that a
// sleeping computer does not lose the alarm. While armed: a wake-up at the
// alarm's minute, the kernel's timer where the program may set one, else
// KDE's power manager's; where neither can be had, automatic suspend held
// off, and one line on standard error says so. While the alert is up, for
// at most 5 minutes: the computer kept awake. All of it best effort and
// asynchronous; nothing is left behind after the alarm, OK or the end.
class TPower : public QObject
{
    Q_OBJECT

public:
    static TPower &instance();

    // The forms tell it of the alarm.
    void armed(int hour, int minute);
    void rings();
    void acknowledged();
    // The program's end, after its event loop: everything is given back.
    // Where a signal ended the loop, the program then ends by that signal.
    void end();

    // While armed, the instant the wake-up is for, seconds since the epoch,
    // whichever way it is set.
    std::optional<std::int64_t> wakeUpAt() const;
    // Works the instant out again from the clock and zone as they are now:
    // a step of the clock or a new time zone while armed.
    void recompute();

    // For tests: its parts, to watch and shorten.
    SessionPower *session() const { return m_session; }
    SleepHold *sleepHold() const { return m_sleep; }
    ZoneWatch *zoneWatch() const { return m_zone; }

    // «Сигнал в 14:30».
    static QString reason(int hour, int minute);

signals:
    // The wake-up's instant has come: the alarm's minute may be here.
    void due();

private:
    TPower();
    void setWakeUp();
    void sessionSettled(int got);

    WakeTimer *m_timer;
    ZoneWatch *m_zone;
    SessionPower *m_session;
    SleepHold *m_sleep;
    QuitOnSignal *m_quit;
    bool m_armed = false;
    int m_hour = 0;
    int m_minute = 0;
    std::int64_t m_instant = 0;
    // Why the kernel's timer could not be had, for the line at arming.
    QString m_noTimer;
    bool m_told = false;
};
