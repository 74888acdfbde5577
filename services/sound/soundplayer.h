// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "chimeplan.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <utility>

class QProcess;

// Plays sounds, each in a process of its own: budilnik-chime plays one file
// through libcanberra and exits, so that a sound library that blocks,
// crashes or aborts takes only that process with it. The program itself
// never loads libcanberra. A watchdog ends a child that does not start
// playing, or does not finish, in time. A request walks a ChimePlan of
// attempts (the chime, then the theme's alarm sound, each with
// libcanberra's own choice of driver and then through ALSA) until one
// plays, and says one line on standard error where it ends in a fault or
// plays something else than was asked for. Every request starts from the
// top: nothing is kept from one to the next.
class SoundPlayer : public QObject
{
    Q_OBJECT

public:
    // The desktop theme's sound for a name that is not in the sound folder,
    // or cannot be played from it.
    static constexpr const char *FallbackEvent = ChimePlan::FallbackEvent;

    // The program's one player: one sound at a time.
    static SoundPlayer &instance();

    // share/budilnik/sounds beside the program's bin folder, installed or
    // in the build tree, which is laid out the same way.
    static QString soundFolder();
    // The file a sound name plays from the sound folder, or empty. The
    // working folder is never searched.
    static QString resolve(const QString &name);
    // libexec/budilnik/budilnik-chime, found the same way.
    static QString chimeProgram();

    // How long a child may take to start playing, and how much longer than
    // its sound's length to finish.
    static constexpr int StartBoundMs = 4000;
    static constexpr int FinishMarginMs = 4000;
    // A sound whose length cannot be read from its file.
    static constexpr int UnknownLengthMs = 60000;
    // The longest line the helper may write; a longer one is a fault.
    static constexpr int MaxLineBytes = 4096;

    // Plays once, replacing a sound of this player's still playing.
    void play(const QString &name);

signals:
    // The request ended: whether anything was heard. A request replaced
    // by the next ends unheard.
    void finished(bool heard);

private:
    SoundPlayer();
    ~SoundPlayer() override;
    Q_DISABLE_COPY_MOVE(SoundPlayer)

    void startAttempt();
    void readChild();
    void protocolFault();
    void childEnded(int exitCode, bool crashed);
    void endRequest();
    void finish(bool heard);
    void dropChild();

    std::unique_ptr<ChimePlan> m_plan;
    QProcess *m_child = nullptr;
    QTimer m_watchdog;
    qint64 m_soundMs = 0;     // the attempt's sound's length, or UnknownLengthMs
    qint64 m_pid = 0;         // the child's, and its process group's
    bool m_playing = false;   // it said "playing"
    int m_timedOutAfter = 0;  // the bound the child overran, in ms; 0 while in time
    QString m_protocolFault;  // how it broke the protocol, if it did
    QString m_driver;         // the driver the child said it opened
    bool m_throughServer = false; // its ALSA device led into a sound server
    std::pair<ChimePlan::Silence, QString> m_silence; // the silent output it found
    QString m_last;           // the child's last line
};
