// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// Tells of a change of the system's time zone: a new /etc/localtime, as
// timedatectl and dpkg-reconfigure tzdata write it (a link replaced, or a
// file rewritten). Watched through inotify on the folder, since the file
// itself is replaced rather than written.
class ZoneWatch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ZoneWatch() override;

    // Whether the watch could be set; the folder and file name are for tests.
    bool start(const QString &folder = QStringLiteral("/etc"),
               const QByteArray &name = QByteArrayLiteral("localtime"));
    void stop();

signals:
    void changed();

private:
    void readable();

    int m_fd = -1;
    QByteArray m_name;
    QSocketNotifier *m_notifier = nullptr;
};
