// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ttimer.h"

TTimer::TTimer(QObject *parent)
    : QObject(parent)
{
    // A coarse timer may slip by several percent, and the colon would drift
    // against the seconds it marks.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TTimer::timer);
    m_timer.start();
}

void TTimer::setInterval(int msec)
{
    // QTimer restarts on every setInterval, even to the same value.
    if (msec == m_timer.interval())
        return;
    m_timer.setInterval(msec);
}

void TTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}
