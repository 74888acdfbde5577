// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

// The alert told to the session over D-Bus: its screen saver is told of
// activity, and where it reports itself active (the screen locked, the
// window unseen) the message goes to the notification service, withdrawn
// when the alert is acknowledged. An unlocked session gets the window
// alone. All of it is best effort: no bus, no service or an error leaves
// the alert as it is, and says nothing. Each showing has a notice of its
// own, whatever became of an earlier one's calls.
class LockNotice : public QObject
{
    Q_OBJECT

public:
    static LockNotice &instance();

    void alertShown(const QString &message);
    void alertAcknowledged();

private:
    using QObject::QObject;

    void askActive(const QString &service, const QString &path, const QString &interface);
    void post();
    void notify(bool markup);
    void withdraw(uint id);
    bool current(quint64 showing) const { return showing == m_showing && m_shown; }

    QString m_message;
    // Counts showings, so an answer that comes after the alert went
    // belongs to no showing.
    quint64 m_showing = 0;
    bool m_shown = false;
    // The showing whose notice is posted, or on its way.
    quint64 m_posted = 0;
    uint m_notification = 0;
};
