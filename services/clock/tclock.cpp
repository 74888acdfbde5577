// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tclock.h"

namespace {
TClock::Source source = nullptr;

QDateTime current()
{
    return source ? source() : QDateTime::currentDateTime();
}
} // namespace

namespace TClock {

TimeOfDay now()
{
    const QTime time = current().time();
    return {std::uint16_t(time.hour()), std::uint16_t(time.minute())};
}

QDate today()
{
    return current().date();
}

std::int64_t wallMinute()
{
    const QDateTime local = current();
    const QTime time = local.time();
    return local.date().toJulianDay() * 24 * 60 + time.hour() * 60 + time.minute();
}

void setSource(Source s)
{
    source = s;
}

} // namespace TClock
