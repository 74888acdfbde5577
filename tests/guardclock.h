// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tinputguard.h"

// The input guard's clock in tests: it stands still until a test moves it,
// so a press comes exactly as long after a window showed as the test says.
namespace GuardClock {
inline qint64 now = 0;

inline void install()
{
    TInputGuard::setClockForTesting([] { return now; });
}

inline void uninstall()
{
    TInputGuard::setClockForTesting(nullptr);
}

// Far past any guard an earlier test left running.
inline void startAfresh()
{
    now += 3600 * 1000;
}

inline void advance(qint64 ms)
{
    now += ms;
}
} // namespace GuardClock
