// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>

#include <optional>

// The attempts one sound request makes, walked in order until one plays:
// the chime with libcanberra's own choice of driver, the chime through ALSA,
// the theme's alarm sound likewise. Attempts that cannot help are left out:
// a second ALSA attempt where ALSA was the driver (unless its device was a
// sound server's), a device retry for a fault of the file. Any failure of the chime moves on to the theme's
// sound. At the end it makes the request's one line from what was tried.
class ChimePlan
{
public:
    enum class Sound { Chime, Theme };
    struct Attempt
    {
        Sound sound;
        bool alsa; // ALSA asked for; else libcanberra's own choice
        QString file;
        bool operator==(const Attempt &) const = default;
    };

    enum class Outcome {
        Played,
        FileFault,   // the file cannot be played, on any device
        DeviceFault, // the sound system failed, hung or crashed
        LibraryFault // libcanberra cannot be loaded: no attempt can help
    };
    // What kept a sound that played from being heard.
    enum class Silence { None, Muted, Zero };
    struct Result
    {
        Outcome outcome = Outcome::DeviceFault;
        QString driver; // the driver that was used, where known
        // ALSA was the driver, but its device led into a sound server: the
        // card itself is still to be tried.
        bool throughServer = false;
        QString reason; // in words, for the line
        Silence silence = Silence::None;
        QString output; // the output that is silent
    };

    // chime: the file, or empty when it is not in the sound folder, or is
    // there but not a file (notAFile). theme: the theme's alarm sound, or
    // empty when the theme has none.
    ChimePlan(const QString &name, const QString &chime, const QString &folder, const QString &theme,
              bool notAFile = false);

    // The attempt to make now, or none: the request has ended.
    std::optional<Attempt> next() const;
    // How the attempt next() gave ended.
    void record(const Result &result);

    bool heard() const { return m_heard; }
    // The sound that was heard, once one was.
    std::optional<Sound> heardSound() const { return m_heardSound; }
    // The request's one line (without "budilnik: "), once it has ended;
    // empty when there is nothing to say.
    QString line() const;

    static constexpr const char *FallbackEvent = "alarm-clock-elapsed";

private:
    QString m_name;
    QString m_folder;
    QString m_themeFile;
    bool m_chimeMissing;
    QList<Attempt> m_attempts;
    bool m_heard = false;
    std::optional<Sound> m_heardSound;
    std::optional<QString> m_libraryFault;
    QString m_chimeFault;
    QString m_themeFault;
    Silence m_silence = Silence::None;
    QString m_silentOutput;
};
