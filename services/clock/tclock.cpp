// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tclock.h"

namespace {
// Null means the system clock.
TClock::Source source = nullptr;
} // namespace

namespace TClock {

QDateTime read()
{
    return source ? source() : QDateTime::currentDateTime();
}

TimeOfDay timeOfDay(const QDateTime &local)
{
    const QTime time = local.time();
    return {std::uint16_t(time.hour()), std::uint16_t(time.minute())};
}

std::int64_t wallMinute(const QDateTime &local)
{
    const QTime time = local.time();
    // Consecutive minutes differ by one across midnight too: 23:59 adds 1439 to day times 1440,
    // and 00:00 the next day is one more.
    return local.date().toJulianDay() * 24 * 60 + time.hour() * 60 + time.minute();
}

void setSourceForTesting(Source s)
{
    source = s;
}

} // namespace TClock
