// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "waketimer.h"

#include <QSocketNotifier>

#include <cerrno>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

WakeTimer::~WakeTimer()
{
    clear();
}

int WakeTimer::set(std::int64_t instant)
{
    // Past on the kernel's clock (a clock the tests set apart from it):
    // nothing to wake for, and a timer would expire at once.
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (instant <= now.tv_sec) {
        clear();
        return 0;
    }
    if (m_fd < 0) {
        const int fd = timerfd_create(CLOCK_REALTIME_ALARM, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd < 0)
            return errno;
        m_fd = fd;
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &WakeTimer::readable);
    }
    itimerspec when = {};
    when.it_value.tv_sec = time_t(instant);
    // Absolute, so a suspend does not shift it; told of a step of the clock.
    if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) != 0) {
        const int error = errno;
        clear();
        return error;
    }
    return 0;
}

void WakeTimer::clear()
{
    if (m_fd < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    close(m_fd);
    m_fd = -1;
}

void WakeTimer::readable()
{
    std::uint64_t expirations = 0;
    const ssize_t got = read(m_fd, &expirations, sizeof expirations);
    if (got < 0 && errno == ECANCELED)
        emit clockChanged();
    else if (got == ssize_t(sizeof expirations))
        emit due();
}
