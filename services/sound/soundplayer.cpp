// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "soundplayer.h"

#include "soundtesting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

namespace {

QString testProgram;
int testStartMs = 0;
int testMarginMs = 0;

// One whole line a call: stderr's lock keeps it apart from Qt's own
// messages. Not qWarning: a message pattern would reword it, and
// QT_FATAL_WARNINGS would end the program over a missing sound.
void warn(const QString &text)
{
    const std::string line = "budilnik: " + text.toLocal8Bit().toStdString() + '\n';
    std::fputs(line.c_str(), stderr);
}

// The theme's fallback as a file, looked up as libcanberra does for the
// default theme (each data folder in XDG order, the stereo profile). Left to
// libcanberra, that lookup writes a cache file into ~/.cache, which no
// property turns off; played by file name, nothing is stored.
QString themeSound()
{
    const QString base = QStringLiteral("/sounds/freedesktop/stereo/") + QLatin1String(SoundPlayer::FallbackEvent);
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const char *extension : {".oga", ".ogg", ".wav"}) {
            const QFileInfo file(folder + base + QLatin1String(extension));
            if (file.isFile())
                return file.absoluteFilePath();
        }
    }
    return {};
}

// How long a WAV or Ogg Vorbis file plays, in ms, as far as its headers
// and its size tell; 0 where they do not. A header may declare more data
// than there is: the file's size bounds it.
qint64 soundLengthMs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (64 << 20))
        return 0;
    const QByteArray data = file.readAll();
    auto u32 = [&data](qsizetype at) { return qFromLittleEndian<quint32>(data.constData() + at); };
    if (data.startsWith("RIFF") && data.size() >= 12 && data.mid(8, 4) == "WAVE") {
        quint32 byteRate = 0;
        for (qsizetype at = 12; at + 8 <= data.size();) {
            const QByteArray id = data.mid(at, 4);
            const qint64 size = u32(at + 4);
            if (id == "fmt " && size >= 16 && at + 20 <= data.size())
                byteRate = u32(at + 16);
            if (id == "data") {
                const qint64 bytes = std::min<qint64>(size, data.size() - at - 8);
                return byteRate ? bytes * 1000 / byteRate : 0;
            }
            at += 8 + size + (size & 1);
        }
        return 0;
    }
    if (data.startsWith("OggS")) {
        // The first page holds the identification header ("\x01vorbis",
        // version, channels, rate); the last page's granule position is the
        // length in frames.
        const qsizetype header = data.indexOf("\x01vorbis");
        const qsizetype last = data.lastIndexOf("OggS");
        if (header < 0 || header + 16 > data.size() || last + 14 > data.size())
            return 0;
        const quint32 rate = u32(header + 12);
        const qint64 frames = qFromLittleEndian<qint64>(data.constData() + last + 6);
        return rate && frames > 0 ? frames * 1000 / rate : 0;
    }
    return 0;
}

QString signalName(int number)
{
    const char *abbreviation = sigabbrev_np(number);
    // Not strsignal(): the line is in English whatever the locale.
    const char *description = sigdescr_np(number);
    return (abbreviation ? QStringLiteral("SIG") + QLatin1String(abbreviation) : QStringLiteral("signal %1").arg(number))
        + (description ? QStringLiteral(" (%1)").arg(QLatin1String(description)) : QString());
}

QString seconds(int ms)
{
    return QString::number((ms + 999) / 1000);
}

} // namespace

void setChimeProgramForTests(const QString &program)
{
    testProgram = program;
}

void setWatchdogBoundsForTests(int startMs, int finishMarginMs)
{
    testStartMs = startMs;
    testMarginMs = finishMarginMs;
}

SoundPlayer::SoundPlayer()
{
    m_watchdog.setSingleShot(true);
    // A coarse timer may fire 5 % early, and the line names the bound.
    m_watchdog.setTimerType(Qt::PreciseTimer);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        if (!m_child)
            return;
        m_timedOutAfter = m_watchdog.interval();
        m_child->kill();
    });
}

SoundPlayer::~SoundPlayer() = default;

SoundPlayer &SoundPlayer::instance()
{
    // Never destroyed: a child may still be playing as the program ends, and
    // QProcess's destructor would wait for it.
    static auto *player = new SoundPlayer;
    return *player;
}

QString SoundPlayer::soundFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/" BUDILNIK_DATADIR_FROM_BINDIR "/budilnik/sounds"));
}

QString SoundPlayer::resolve(const QString &name)
{
    // A sound's name, not a path: it cannot reach out of the folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QFileInfo file(QDir(soundFolder()), name);
    return file.isFile() ? file.absoluteFilePath() : QString();
}

QString SoundPlayer::chimeProgram()
{
    if (!testProgram.isEmpty())
        return testProgram;
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/" BUDILNIK_LIBEXECDIR_FROM_BINDIR "/budilnik-chime"));
}

void SoundPlayer::play(const QString &name)
{
    if (m_plan) {
        dropChild();
        m_plan.reset();
        finish(false);
    }
    const QString chime = resolve(name);
    const bool notAFile = chime.isEmpty() && !name.isEmpty() && !name.contains(QLatin1Char('/'))
        && QFileInfo::exists(QDir(soundFolder()).filePath(name));
    m_plan = std::make_unique<ChimePlan>(name, chime, soundFolder(), themeSound(), notAFile);
    startAttempt();
}

// Never inside play(): a caller that answers with the next request would
// recurse.
void SoundPlayer::finish(bool heard)
{
    QMetaObject::invokeMethod(this, [this, heard] { emit finished(heard); }, Qt::QueuedConnection);
}

void SoundPlayer::startAttempt()
{
    const std::optional<ChimePlan::Attempt> attempt = m_plan->next();
    if (!attempt) {
        endRequest();
        return;
    }
    const qint64 length = soundLengthMs(attempt->file);
    m_soundMs = length > 0 ? int(std::min<qint64>(length, UnknownLengthMs)) : UnknownLengthMs;
    m_timedOutAfter = 0;
    m_driver.clear();
    m_throughServer = false;
    m_silence = {};
    m_last.clear();

    m_child = new QProcess(this);
    QStringList arguments;
    if (attempt->alsa)
        arguments << QStringLiteral("--driver") << QStringLiteral("alsa");
    arguments << attempt->file;
    // Its standard error is the sound libraries' ("ALSA lib ..."): read, and
    // dropped, so that a fault is our one line only.
    connect(m_child, &QProcess::readyReadStandardError, m_child, [child = m_child] { child->readAllStandardError(); });
    connect(m_child, &QProcess::readyReadStandardOutput, this, &SoundPlayer::readChild);
    connect(m_child, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        childEnded(exitCode, status == QProcess::CrashExit);
    });
    connect(m_child, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        // Nothing else would start either.
        ChimePlan::Result result;
        result.outcome = ChimePlan::Outcome::LibraryFault;
        result.reason = QStringLiteral("cannot run %1: %2").arg(m_child->program(), m_child->errorString());
        dropChild();
        m_plan->record(result);
        endRequest();
    });
    m_child->setStandardInputFile(QProcess::nullDevice());
    // Nothing of it left in the program's working folder, a core file
    // included.
    m_child->setWorkingDirectory(QStringLiteral("/"));
    m_watchdog.start(testStartMs ? testStartMs : StartBoundMs);
    m_child->start(chimeProgram(), arguments);
}

void SoundPlayer::readChild()
{
    while (m_child && m_child->canReadLine()) {
        const QString line = QString::fromLocal8Bit(m_child->readLine()).trimmed();
        if (line.startsWith(QLatin1String("driver ")))
            m_driver = line.mid(7);
        else if (line.startsWith(QLatin1String("server ")))
            m_throughServer = true;
        else if (line.startsWith(QLatin1String("output muted ")))
            m_silence = {ChimePlan::Silence::Muted, line.mid(13)};
        else if (line.startsWith(QLatin1String("output zero ")))
            m_silence = {ChimePlan::Silence::Zero, line.mid(12)};
        else if (line == QLatin1String("playing"))
            m_watchdog.start(m_soundMs + (testMarginMs ? testMarginMs : FinishMarginMs));
        else
            m_last = line;
    }
}

void SoundPlayer::childEnded(int exitCode, bool crashed)
{
    readChild();
    if (m_child->bytesAvailable() > 0)
        m_last = QString::fromLocal8Bit(m_child->readAll()).trimmed();
    ChimePlan::Result result;
    result.driver = m_driver;
    result.throughServer = m_throughServer;
    std::tie(result.silence, result.output) = m_silence;
    auto outcome = [this](const char *word) {
        const QString prefix = QLatin1String(word);
        return m_last == prefix || m_last.startsWith(prefix + QLatin1Char(' '));
    };
    if (m_timedOutAfter) {
        result.reason = QStringLiteral("the sound player did not answer in %1 s").arg(seconds(m_timedOutAfter));
    } else if (crashed) {
        // QProcess gives the signal as the exit code of a crash.
        result.reason = QStringLiteral("the sound player died of ") + signalName(exitCode);
    } else if (exitCode == 0 && outcome("played")) {
        result.outcome = ChimePlan::Outcome::Played;
    } else if (exitCode == 1 && outcome("file")) {
        result.outcome = ChimePlan::Outcome::FileFault;
        result.reason = m_last.mid(5);
    } else if (exitCode == 2 && outcome("device")) {
        result.reason = m_last.mid(7);
    } else if (exitCode == 3 && outcome("library")) {
        result.outcome = ChimePlan::Outcome::LibraryFault;
        result.reason = QStringLiteral("cannot load libcanberra: ") + m_last.mid(8);
    } else {
        result.reason = QStringLiteral("the sound player ended with exit code %1").arg(exitCode);
    }
    dropChild();
    m_plan->record(result);
    startAttempt();
}

void SoundPlayer::endRequest()
{
    if (const QString line = m_plan->line(); !line.isEmpty())
        warn(line);
    const bool heard = m_plan->heard();
    m_plan.reset();
    finish(heard);
}

// The child is no longer listened to; one still running is killed, and
// reaped as it goes.
void SoundPlayer::dropChild()
{
    m_watchdog.stop();
    if (!m_child)
        return;
    QProcess *child = std::exchange(m_child, nullptr);
    child->disconnect(this);
    if (child->state() == QProcess::NotRunning) {
        child->deleteLater();
        return;
    }
    connect(child, &QProcess::finished, child, &QObject::deleteLater);
    child->kill();
}
