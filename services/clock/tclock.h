// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QDateTime>

#include <cstdint>

// The local clock and calendar. Tests replace the source to set the time.
namespace TClock {

struct TimeOfDay
{
    std::uint16_t hour;   // 0 to 23
    std::uint16_t minute; // 0 to 59
};

TimeOfDay now();
QDate today();

// The local wall-clock time in whole minutes, counted from a fixed day. A
// suspend, a step of the clock or a daylight-saving change shows up as a
// jump, as it does on a clock on the wall.
std::int64_t wallMinute();

using Source = QDateTime (*)();
// Null restores the system clock.
void setSource(Source source);

} // namespace TClock
