// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "wakeinstant.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace {
constexpr std::int64_t Day = 24 * 60 * 60;

long offsetAt(std::int64_t instant)
{
    const std::time_t t = std::time_t(instant);
    std::tm local = {};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

// The instants whose local time is wall (seconds of the local calendar),
// earliest first: one, or two in a repeated hour. Empty in a gap.
std::vector<std::int64_t> instantsShowing(std::int64_t wall)
{
    // Zones change their offset at most once within a day or so of any
    // instant: the offsets a day either side are the only candidates.
    const long before = offsetAt(wall - Day);
    const long after = offsetAt(wall + Day);
    std::vector<std::int64_t> found;
    for (const long offset : {before, after}) {
        const std::int64_t instant = wall - offset;
        if (offsetAt(instant) == offset
            && std::find(found.begin(), found.end(), instant) == found.end())
            found.push_back(instant);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The first instant with the later offset, where a gap skips wall.
std::int64_t endOfGap(std::int64_t wall)
{
    const long after = offsetAt(wall + Day);
    std::int64_t early = wall - after; // still before the change
    std::int64_t late = wall - offsetAt(wall - Day);
    while (late - early > 1) {
        const std::int64_t middle = early + (late - early) / 2;
        (offsetAt(middle) == after ? late : early) = middle;
    }
    return late;
}
} // namespace

namespace WakeInstant {

std::int64_t next(std::int64_t now, int hour, int minute)
{
    tzset(); // the zone as it is now, not as the C library first read it
    const std::int64_t today = floorDiv(now + offsetAt(now), Day);
    const std::int64_t ofDay = hour * 3600 + minute * 60;
    for (std::int64_t day = today;; ++day) {
        const std::int64_t wall = day * Day + ofDay;
        const std::vector<std::int64_t> instants = instantsShowing(wall);
        for (const std::int64_t instant : instants) {
            if (now < instant + 60)
                return instant;
        }
        if (instants.empty()) {
            const std::int64_t instant = endOfGap(wall);
            if (now < instant)
                return instant;
        }
    }
}

} // namespace WakeInstant
