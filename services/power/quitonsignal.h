// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// While engaged, SIGTERM, SIGINT and SIGHUP end the program through its
// event loop instead of at once, so that what it holds of the session's
// services is given back on the way out. Disengaged, their own handling
// (the default: the process ends) is back.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~QuitOnSignal() override;

    void engage();
    void disengage();
    // The signal that ended the event loop, or 0.
    int received() const;

private:
    void readable();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
};
