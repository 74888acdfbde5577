// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "zonewatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <climits>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

ZoneWatch::~ZoneWatch()
{
    stop();
}

bool ZoneWatch::start(const QString &folder, const QByteArray &name)
{
    stop();
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    if (inotify_add_watch(fd, QFile::encodeName(folder).constData(),
                          IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_ATTRIB) < 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_name = name;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ZoneWatch::readable);
    return true;
}

void ZoneWatch::stop()
{
    if (m_fd < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    close(m_fd);
    m_fd = -1;
}

void ZoneWatch::readable()
{
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool ours = false;
    ssize_t got;
    while ((got = read(m_fd, buffer, sizeof buffer)) > 0) {
        for (char *at = buffer; at < buffer + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            if (event->len && m_name == event->name)
                ours = true;
            at += sizeof(inotify_event) + event->len;
        }
    }
    if (ours)
        emit changed();
}
