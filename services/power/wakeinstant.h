// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

namespace WakeInstant {

// The next instant, in seconds since the epoch, at which the local wall
// clock shows hour:minute, by the armed tick's rule: today while that
// minute has not passed (inside it, its start, already gone), else
// tomorrow. A minute the spring gap skips is the first instant after the
// gap; one the autumn repeats is the first of the two still to come. In
// the time zone the C library has now.
std::int64_t next(std::int64_t now, int hour, int minute);

} // namespace WakeInstant
