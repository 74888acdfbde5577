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

using Source = QDateTime (*)();
// Null restores the system clock.
void setSource(Source source);

} // namespace TClock
