// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Makes the program's sound request for each name read from standard input,
// one a line, and writes "heard" or "unheard" to standard output as each
// request ends. Ends at the end of its input. The sound tests run it as a
// process of its own, to read what the player writes to standard error.
#include "mmsystem.h"
#include "soundplayer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QByteArray input;
    bool waiting = false;
    bool ended = false;
    // One request at a time, so each gets its own answer.
    auto next = [&] {
        const qsizetype end = input.indexOf('\n');
        if (waiting || (end < 0 && !ended))
            return;
        if (end < 0) {
            application.quit();
            return;
        }
        waiting = true;
        PlaySoundA(input.left(end).constData(), nullptr, SND_ASYNC);
        input.remove(0, end + 1);
    };
    QObject::connect(&SoundPlayer::instance(), &SoundPlayer::finished, &application, [&](bool heard) {
        std::puts(heard ? "heard" : "unheard");
        std::fflush(stdout);
        waiting = false;
        next();
    });
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &application, [&] {
        char chunk[512];
        const ssize_t size = read(STDIN_FILENO, chunk, sizeof chunk);
        if (size > 0) {
            input.append(chunk, size);
        } else {
            notifier.setEnabled(false);
            ended = true;
        }
        next();
    });
    return application.exec();
}
