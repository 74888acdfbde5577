// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Plays sounds through libcanberra (PulseAudio or PipeWire where one runs,
// ALSA otherwise) on a thread of its own, so nothing here waits on the
// sound system. libcanberra is loaded at the first request, not before.
// Where the driver libcanberra chose fails, the sound is tried once more
// through ALSA; a sound missing or not playable gives way to the theme's
// alarm sound. Each fault is one line on standard error, and after a
// failure the next request opens the sound system afresh.
class SoundPlayer : public QObject
{
    Q_OBJECT

public:
    // The desktop theme's sound for a name that is not in the sound folder,
    // or cannot be played from it.
    static constexpr const char *FallbackEvent = "alarm-clock-elapsed";

    // The program's one player: one thread, one sound at a time.
    static SoundPlayer &instance();

    // share/budilnik/sounds beside the program's bin folder, installed or
    // in the build tree, which is laid out the same way.
    static QString soundFolder();
    // The file a sound name plays from the sound folder, or empty. The
    // working folder is never searched.
    static QString resolve(const QString &name);

    // Plays once, replacing a sound of this player's still playing.
    void play(const QString &name);

signals:
    // The sound ended or could not be played: 0, or libcanberra's error code.
    void finished(int error);

private:
    SoundPlayer();
    ~SoundPlayer() override;
    Q_DISABLE_COPY_MOVE(SoundPlayer)

    struct Worker;
    std::shared_ptr<Worker> m_worker;
};
