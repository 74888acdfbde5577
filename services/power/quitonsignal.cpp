// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "quitonsignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t receivedSignal = 0;
int writeEnd = -1;

void handler(int number)
{
    receivedSignal = number;
    const char byte = 1;
    // Async-signal-safe; a full pipe already has a wake-up in it.
    [[maybe_unused]] const ssize_t ignored = write(writeEnd, &byte, 1);
}
} // namespace

QuitOnSignal::~QuitOnSignal()
{
    disengage();
}

void QuitOnSignal::engage()
{
    if (m_notifier)
        return;
    if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignal::readable);
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        sigaction(Signals[i], &action, &m_previous[i]);
}

void QuitOnSignal::disengage()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(Signals[i], &m_previous[i], nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    writeEnd = -1;
    close(m_pipe[0]);
    close(m_pipe[1]);
    m_pipe[0] = m_pipe[1] = -1;
}

int QuitOnSignal::received() const
{
    return receivedSignal;
}

void QuitOnSignal::readable()
{
    char bytes[16];
    while (read(m_pipe[0], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
}
