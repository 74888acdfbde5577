// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "chimeplan.h"

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The quotes are already part of the text, so line() inserts it as it stands.
const QString Fallback = quoted(QLatin1String(ChimePlan::FallbackEvent));
const QString Canberra = QStringLiteral("libcanberra: ");

// One sound's faults, the first attempt's and then ALSA's, in one phrase.
void addFault(QString &faults, const QString &reason, bool alsa)
{
    // A first fault replaces what was there; ALSA's is added to it without the repeated prefix.
    // "libcanberra: A" and then "libcanberra: B" become "libcanberra: A, and through ALSA: B".
    if (!alsa || faults.isEmpty()) {
        faults = reason;
        return;
    }
    faults += QStringLiteral(", and through ALSA: ") + (reason.startsWith(Canberra) ? reason.mid(Canberra.size()) : reason);
}

} // namespace

ChimePlan::ChimePlan(const QString &name, const QString &chime, const QString &folder, const QString &theme,
                     bool notAFile)
    : m_name(name)
    , m_folder(folder)
    , m_themeFile(theme)
    , m_chimeMissing(chime.isEmpty() && !notAFile)
{
    // libcanberra would call a folder a "System error".
    if (notAFile)
        m_chimeFault = folder + QLatin1Char('/') + name + QStringLiteral(" is not a file");
    else if (m_chimeMissing)
        m_chimeFault = QStringLiteral("it is not in ") + folder;
    // Order matters, since next() takes from the front. With both files empty nothing is queued:
    // the request ends at once, and line() has only m_chimeFault to tell.
    if (!chime.isEmpty())
        m_attempts << Attempt{Sound::Chime, false, chime} << Attempt{Sound::Chime, true, chime};
    if (!theme.isEmpty())
        m_attempts << Attempt{Sound::Theme, false, theme} << Attempt{Sound::Theme, true, theme};
}

std::optional<ChimePlan::Attempt> ChimePlan::next() const
{
    // Only looks: the attempt stays first in the list until record() takes it, so asking twice
    // gives the same one.
    if (m_heard || m_libraryFault || m_attempts.isEmpty())
        return std::nullopt;
    return m_attempts.first();
}

void ChimePlan::record(const Result &result)
{
    if (m_attempts.isEmpty())
        return;
    // Taken off whatever the outcome, so each record() moves the plan on by one. After Played or
    // LibraryFault the rest stay queued, and the flags set below keep next() from giving them.
    const Attempt attempt = m_attempts.takeFirst();
    switch (result.outcome) {
    case Outcome::Played:
        m_heard = true;
        m_heardSound = attempt.sound;
        return;
    case Outcome::LibraryFault:
        m_libraryFault = result.reason;
        return;
    case Outcome::FileFault:
    case Outcome::DeviceFault:
        break;
    }
    addFault(attempt.sound == Sound::Chime ? m_chimeFault : m_themeFault, result.reason, attempt.alsa);
    // Another device does not mend the file; ALSA once more does not mend
    // ALSA.
    const bool throughAlsa = attempt.alsa || result.driver == QLatin1String("alsa");
    // A device fault through "pulse" leaves the chime's ALSA attempt next; through "alsa" that one
    // goes too, and the theme's sound is next.
    if (result.outcome == Outcome::FileFault || throughAlsa)
        m_attempts.removeIf([&](const Attempt &a) { return a.sound == attempt.sound; });
}

QString ChimePlan::line() const
{
    const QString cannot = QStringLiteral("cannot play ") + quoted(m_name);
    if (m_libraryFault)
        return cannot + QStringLiteral(": ") + *m_libraryFault;
    // Also when only the ALSA attempt played it: the first attempt's fault is then not told.
    if (m_heardSound == Sound::Chime)
        return {};
    if (m_heardSound == Sound::Theme) {
        // One arg() call fills all three places in a single pass, so a "%2" within a sound's name
        // is left alone.
        if (m_chimeMissing)
            return QStringLiteral("no %1 in %2, playing the sound theme's %3 instead")
                .arg(quoted(m_name), m_folder, Fallback);
        return cannot + QStringLiteral(": ") + m_chimeFault + QStringLiteral("; playing the sound theme's ") + Fallback
            + QStringLiteral(" instead");
    }
    if (m_themeFile.isEmpty())
        return cannot + QStringLiteral(": ") + m_chimeFault + QStringLiteral(", and the sound theme has no ") + Fallback
            + QStringLiteral(" either");
    // The same fault for both sounds is told once.
    if (!m_chimeMissing && m_chimeFault == m_themeFault)
        return cannot + QStringLiteral(", nor the sound theme's ") + Fallback + QStringLiteral(": ") + m_themeFault;
    return cannot + QStringLiteral(" (") + m_chimeFault + QStringLiteral("), nor the sound theme's ") + Fallback
        + QStringLiteral(": ") + m_themeFault;
}
