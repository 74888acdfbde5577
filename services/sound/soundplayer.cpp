// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "soundplayer.h"

#include "soundlength.h"
#include "soundtesting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString testProgram;
QString testSoundFolder;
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

// Why the helper cannot be run, or empty. Found before QProcess is asked:
// Qt 6.4's QProcess leaks a pipe on every start that fails.
QString cannotRun(const QString &program)
{
    const QByteArray path = QFile::encodeName(program);
    struct stat info = {};
    int error = 0;
    if (stat(path.constData(), &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode) || access(path.constData(), X_OK) != 0)
        error = EACCES;
    if (!error)
        return {};
    // Not strerror(): the line is in English whatever the locale.
    const char *text = strerrordesc_np(error);
    return text ? QLatin1String(text) : QStringLiteral("error %1").arg(error);
}

// The helper and whatever it started, and the helper itself should it not
// have made its group yet.
void killGroup(QProcess *child, qint64 pid)
{
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    child->kill();
}

int startBoundMs()
{
    return testStartMs ? testStartMs : SoundPlayer::StartBoundMs;
}

int finishMarginMs()
{
    return testMarginMs ? testMarginMs : SoundPlayer::FinishMarginMs;
}

} // namespace

void setChimeProgramForTests(const QString &program)
{
    testProgram = program;
}

void setSoundFolderForTests(const QString &folder)
{
    testSoundFolder = folder;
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
        killGroup(m_child, m_pid);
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
    if (!testSoundFolder.isEmpty())
        return testSoundFolder;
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
    m_soundMs = soundLengthMs(attempt->file).value_or(UnknownLengthMs);
    m_timedOutAfter = 0;
    m_playing = false;
    m_pid = 0;
    m_protocolFault.clear();
    m_driver.clear();
    m_throughServer = false;
    m_silence = {};
    m_last.clear();

    const QString program = chimeProgram();
    if (const QString why = cannotRun(program); !why.isEmpty()) {
        // Nothing else would start either.
        ChimePlan::Result result;
        result.outcome = ChimePlan::Outcome::LibraryFault;
        result.reason = QStringLiteral("cannot run %1: %2").arg(program, why);
        m_plan->record(result);
        endRequest();
        return;
    }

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
    // The helper bounds its own life a second beyond the watchdog's, and
    // dies with the program: neither a program that is killed nor one too
    // busy to watch leaves it behind. In its own process group, so that the
    // watchdog ends what it started too.
    const qint64 lifeMs = startBoundMs() + m_soundMs + finishMarginMs();
    const auto lifeSeconds = unsigned(std::min<qint64>((lifeMs + 999) / 1000 + 1, UINT_MAX));
    const pid_t parent = getpid();
    m_child->setChildProcessModifier([parent, lifeSeconds] {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program died before that took hold.
        if (getppid() != parent)
            _exit(127);
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigaction(SIGALRM, &action, nullptr);
        sigset_t alarmOnly;
        sigemptyset(&alarmOnly);
        sigaddset(&alarmOnly, SIGALRM);
        sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
        alarm(lifeSeconds);
    });
    m_watchdog.start(startBoundMs());
    m_child->start(program, arguments);
    if (m_child && m_child->state() != QProcess::NotRunning)
        m_pid = m_child->processId();
}

void SoundPlayer::readChild()
{
    if (!m_child || !m_protocolFault.isEmpty())
        return;
    while (m_child->canReadLine()) {
        const QByteArray bytes = m_child->readLine(MaxLineBytes);
        if (!bytes.endsWith('\n'))
            return protocolFault();
        const QString line = QString::fromLocal8Bit(bytes).trimmed();
        if (line.startsWith(QLatin1String("driver "))) {
            m_driver = line.mid(7);
        } else if (line.startsWith(QLatin1String("server "))) {
            m_throughServer = true;
        } else if (line.startsWith(QLatin1String("output muted "))) {
            m_silence = {ChimePlan::Silence::Muted, line.mid(13)};
        } else if (line.startsWith(QLatin1String("output zero "))) {
            m_silence = {ChimePlan::Silence::Zero, line.mid(12)};
        } else if (line == QLatin1String("playing")) {
            // Once: a helper that says it again is not given more time.
            if (!m_playing)
                m_watchdog.start(int(std::min<qint64>(m_soundMs + finishMarginMs(), INT_MAX)));
            m_playing = true;
        } else {
            m_last = line;
        }
    }
    // No line is that long: not one to wait for the end of.
    if (m_child->bytesAvailable() >= MaxLineBytes)
        protocolFault();
}

void SoundPlayer::protocolFault()
{
    m_protocolFault = QStringLiteral("the sound player wrote a line of over %1 bytes").arg(MaxLineBytes);
    m_watchdog.stop();
    killGroup(m_child, m_pid);
}

void SoundPlayer::childEnded(int exitCode, bool crashed)
{
    readChild();
    if (m_protocolFault.isEmpty() && m_child->bytesAvailable() > 0)
        m_last = QString::fromLocal8Bit(m_child->readAll()).trimmed();
    ChimePlan::Result result;
    result.driver = m_driver;
    result.throughServer = m_throughServer;
    std::tie(result.silence, result.output) = m_silence;
    auto outcome = [this](const char *word) {
        const QString prefix = QLatin1String(word);
        return m_last == prefix || m_last.startsWith(prefix + QLatin1Char(' '));
    };
    if (!m_protocolFault.isEmpty()) {
        result.reason = m_protocolFault;
    } else if (m_timedOutAfter) {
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
    // What it started goes with it, unless it played: ALSA's output to a
    // pipe may still be writing the end of the sound. The helper is reaped
    // by now, so a process of its PID would be another's, leading a group
    // of that number: left alone.
    if (result.outcome != ChimePlan::Outcome::Played && m_pid > 0 && ::kill(pid_t(m_pid), 0) != 0 && errno == ESRCH)
        ::kill(-pid_t(m_pid), SIGKILL);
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
    killGroup(child, std::exchange(m_pid, 0));
}
