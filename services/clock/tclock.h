// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QDateTime>

#include <cstdint>

// The local clock and calendar. The clock runs on between two reads: what
// a caller needs at one moment (the time, the date, the minute) it works
// out of one reading, so the parts agree.
namespace TClock {

struct TimeOfDay
{
    std::uint16_t hour;   // 0 to 23
    std::uint16_t minute; // 0 to 59
};

// The local time now.
QDateTime read();

TimeOfDay timeOfDay(const QDateTime &local);

// The wall-clock time in whole minutes, counted from a fixed day. A
// suspend, a step of the clock or a daylight-saving change shows up as a
// jump, as it does on a clock on the wall.
std::int64_t wallMinute(const QDateTime &local);

// A seam for tests only: read() returns what source returns; null restores
// the system clock.
using Source = QDateTime (*)();
void setSourceForTesting(Source source);

} // namespace TClock
