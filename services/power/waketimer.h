// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

#include <cstdint>

class QSocketNotifier;

// The kernel's wake-up timer: a timerfd on CLOCK_REALTIME_ALARM at an
// absolute instant, which brings a suspended computer back. It needs
// CAP_WAKE_ALARM. The timer exists only while set, so nothing of it is
// left once cleared, and it closes with the process.
class WakeTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~WakeTimer() override;

    // Sets (or moves) the wake-up to instant, seconds since the epoch: 0,
    // or the errno of what failed (EPERM without the capability). An
    // instant already past sets nothing.
    int set(std::int64_t instant);
    void clear();
    bool isSet() const { return m_fd >= 0; }

signals:
    // The instant has come.
    void due();
    // The clock was set while the timer waited: the instant may be wrong.
    void clockChanged();

private:
    void readable();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
