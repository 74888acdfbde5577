// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tcontrol.h"

#include <QObject>
#include <QTimer>

// Calls timer() every interval milliseconds while enabled. A new interval
// restarts the period; setting the one it has changes nothing.
class TTimer : public QObject, public TComponent
{
    Q_OBJECT

public:
    explicit TTimer(QObject *parent = nullptr);

    int interval() const { return m_timer.interval(); }
    void setInterval(int msec);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    void timer();

private:
    QTimer m_timer{this};
    bool m_enabled = true;
};
