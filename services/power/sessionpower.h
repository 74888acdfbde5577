// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>

class QDBusPendingCall;

// What the session's services can do for an alarm where the program cannot
// set a wake-up itself. In order, the first that answers: KDE's power
// manager schedules the wake-up (it holds CAP_WAKE_ALARM itself); else
// automatic suspend is held off through the desktop's inhibitor, the
// portal's, GNOME's session manager's or the freedesktop power
// management's. Only idle suspend: a suspend asked for, or a closed lid,
// stays the person's. Every call is asynchronous, none starts a service,
// and whatever is got is given back: on release(), or by the service
// itself when the program's bus name goes.
class SessionPower : public QObject
{
    Q_OBJECT

public:
    enum class Got { Nothing, WakeUp, Inhibitor };
    Q_ENUM(Got)

    using QObject::QObject;

    // Asks for a wake-up at instant (seconds since the epoch), else for an
    // inhibitor with reason; settled() tells which was got.
    void hold(std::int64_t instant, const QString &reason);
    // Moves a scheduled wake-up to instant; an inhibitor stays as it is.
    void move(std::int64_t instant);
    // Gives back what is held, and what is still being asked for as it
    // comes. At the program's end (waitForAnswer) each call waits a
    // little for its answer: the event loop that would send it is gone.
    void release(bool waitForAnswer = false);
    // Whether anything is held or asked for.
    bool engaged() const { return m_engaged; }

signals:
    void settled(SessionPower::Got got);

private:
    void ask(int backend);
    void answered(int backend, const QDBusPendingCall &answer);
    void giveBack(int backend, const QVariant &handle, bool waitForAnswer);

    std::int64_t m_instant = 0;
    QString m_reason;
    // Counts holds, so an answer that comes after a release belongs to none.
    quint64 m_hold = 0;
    bool m_engaged = false;
    int m_backend = -1; // what is held, an index into the backends
    QVariant m_handle;  // its cookie, or the portal's request
};
