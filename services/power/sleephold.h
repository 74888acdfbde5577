// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusUnixFileDescriptor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Keeps the computer awake while the alert is up: logind's inhibitor for
// sleep and idle, in block mode, so that a computer woken for the alarm
// does not go back to sleep before the person hears it. Held for at most
// a bound (5 minutes), and given back on release(). The inhibitor is a file
// descriptor, which also closes with the process.
class SleepHold : public QObject
{
    Q_OBJECT

public:
    explicit SleepHold(QObject *parent = nullptr);

    void hold(const QString &reason);
    void release();
    bool holds() const { return m_fd.isValid(); }

    // For tests: the bound, in milliseconds.
    void setBound(int milliseconds);

private:
    void check();

    QDBusUnixFileDescriptor m_fd;
    // Counts holds, so an answer that comes after a release belongs to none.
    quint64 m_hold = 0;
    bool m_held = false;
    int m_bound;
    QElapsedTimer m_since;
    QDateTime m_sinceOnWall;
    QTimer m_check;
};
