// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "soundplayer.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QtEndian>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <climits>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <type_traits>

// Only SoundPlayer::instance() makes one.
static_assert(!std::is_default_constructible_v<SoundPlayer>);
static_assert(!std::is_copy_constructible_v<SoundPlayer>);

namespace {

const QString Chime = QStringLiteral(BUDILNIK_SOURCE_DATA_DIR "/tada.wav");
const QString CannotPlay = QStringLiteral("budilnik: cannot play \"tada.wav\": ");

// The folders a user's session gives a program, relative to the test's
// folder: the home with its XDG folders, and the runtime folder.
const QStringList SessionFolders{"home", "home/.config", "home/.cache", "home/.local/share", "home/.local/state",
                                 "run"};

// What libpulse, loaded by libcanberra's PulseAudio driver, makes for itself
// when it looks for a server; the program adds nothing of its own.
const QStringList PulseOwnFiles{"run/pulse"};

// The sound request helper as installed: bin/, libexec/budilnik/ with the
// sound helper, share/budilnik/sounds/ (empty until given the chime), lib/
// for a stand-in libcanberra.so.0 and lib/modules/ for its drivers, themes/
// as the only system data folder for the fake, and a session of its own:
// HOME, the XDG folders and the runtime folder, and a PulseAudio client that
// finds no server and starts none. Every request runs in that one process,
// so a test sees what a later request of the same program does after a
// fault. A step that fails says why in failure; start() refuses after one.
class Installed
{
public:
    Installed()
    {
        for (const char *folder : {"bin", "libexec/budilnik", "share/budilnik/sounds", "lib/modules", "themes"})
            QDir(root.path()).mkpath(QLatin1String(folder));
        for (const QString &folder : SessionFolders)
            QDir(root.path()).mkpath(folder);
        QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        copy(SOUND_REQUEST, path("bin/sound_request"));
        copy(CHIME_HELPER, path("libexec/budilnik/budilnik-chime"));
        write(path("pulse-client.conf"), "autospawn = no\n");
        environment = QProcessEnvironment::systemEnvironment();
        environment.remove("LD_LIBRARY_PATH");
        // libpulse also finds a desktop's server through the X display.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("HOME", path("home"));
        environment.insert("XDG_CONFIG_HOME", path("home/.config"));
        environment.insert("XDG_CACHE_HOME", path("home/.cache"));
        environment.insert("XDG_DATA_HOME", path("home/.local/share"));
        environment.insert("XDG_STATE_HOME", path("home/.local/state"));
        environment.insert("XDG_RUNTIME_DIR", path("run"));
        environment.insert("PULSE_CLIENTCONFIG", path("pulse-client.conf"));
        environment.insert("PULSE_SERVER", "unix:" + path("no-server/native"));
        environment.insert("CANBERRA_DRIVER", "alsa");
    }

    ~Installed()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QString path(const QString &relative) const { return root.filePath(relative); }
    QString sounds() const { return path("share/budilnik/sounds"); }
    QString log() const { return path("calls.log"); }
    QString themeSound() const { return path("themes/sounds/freedesktop/stereo/alarm-clock-elapsed.oga"); }
    QString chime() const { return sounds() + "/tada.wav"; }

    bool installChime() { return copy(Chime, chime()); }
    // A tada.wav that is there but cannot be played.
    bool installChime(const QByteArray &kind)
    {
        if (kind == "folder")
            return QDir().mkdir(chime()) || fail("cannot make the folder " + chime());
        QFile ours(Chime);
        if (!ours.open(QIODevice::ReadOnly))
            return fail(Chime + ": " + ours.errorString());
        const QByteArray wav = ours.readAll();
        QByteArray bytes;
        if (kind == "corrupt") {
            bytes = "RIFF\x10\0\0\0not a wave at all";
        } else if (kind == "truncated header") {
            bytes = wav.left(30);
        } else if (kind == "chunk larger than the file") {
            bytes = wav;
            qToLittleEndian<quint32>(1 << 20, bytes.data() + 16); // the fmt chunk's size
        } else if (kind == "huge data size") {
            bytes = wav;
            qToLittleEndian<quint32>(0x7ffffff0, bytes.data() + 40);
        } else if (kind == "empty data chunk") {
            bytes = wav.left(44);
            qToLittleEndian<quint32>(0, bytes.data() + 40);
        } else if (kind == "random bytes") {
            // The same bytes each run, none of them a header.
            quint32 state = 12345;
            for (int i = 0; i < 4096; ++i) {
                state = state * 1103515245 + 12345;
                bytes.append(char(state >> 24));
            }
        } else if (kind == "float") {
            // 32-bit float samples, as sox writes by default.
            bytes = wav;
            qToLittleEndian<quint16>(3, bytes.data() + 20);
            qToLittleEndian<quint16>(32, bytes.data() + 34);
        } else if (kind != "empty") {
            return fail("no such kind of chime: " + QString::fromLatin1(kind));
        }
        return write(chime(), bytes);
    }

    // The stand-in libcanberra, failing as FAKE_CANBERRA_FAILS says (see
    // fake_canberra.cpp) until setFails() mends it.
    void useFake(const QByteArray &fails = {})
    {
        environment.insert("LD_LIBRARY_PATH", path("lib"));
        environment.insert("XDG_DATA_DIRS", path("themes"));
        environment.insert("FAKE_CANBERRA_LOG", log());
        environment.insert("FAKE_CANBERRA_FAILS_FILE", path("fails"));
        setFails(fails);
    }
    bool setFails(const QByteArray &fails) { return write(path("fails"), fails); }
    // The fake, and its drivers as modules it loads for a context.
    bool installFake()
    {
        environment.insert("FAKE_CANBERRA_MODULES", path("lib/modules"));
        for (const char *file : {"lib/libcanberra.so.0", "lib/modules/libcanberra-pulse.so",
                                    "lib/modules/libcanberra-alsa.so"}) {
            QFile::remove(path(file));
            if (!copy(FAKE_CANBERRA, path(file)))
                return false;
        }
        return true;
    }
    bool installBrokenLibrary() { return write(path("lib/libcanberra.so.0"), "not a library\n"); }
    bool installThemeSound()
    {
        QDir().mkpath(QFileInfo(themeSound()).path());
        return write(themeSound(), "OggS");
    }

    bool start()
    {
        if (!failure.isEmpty())
            return false;
        process.setProcessEnvironment(environment);
        process.start(path("bin/sound_request"));
        return process.waitForStarted() || fail(process.errorString());
    }

    // Makes one request and waits for it to end: 1 heard, 0 not, or
    // INT_MIN when no answer came.
    int request(const QByteArray &name)
    {
        process.write(name + '\n');
        QDeadlineTimer deadline(40000);
        while (!process.canReadLine()) {
            if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime())))
                return INT_MIN;
        }
        const QByteArray line = process.readLine().trimmed();
        return line == "heard" ? 1 : line == "unheard" ? 0 : INT_MIN;
    }

    // Ends the program at the end of its input: its exit code, which under
    // the sanitizers also tells of leaks.
    int stop()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(20000))
            return INT_MIN;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : INT_MIN;
    }

    // What the program wrote to standard error so far, line by line.
    QStringList errors()
    {
        stderrText += QString::fromLocal8Bit(process.readAllStandardError());
        return stderrText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The fake's calls so far: name and arguments, key=value for properties.
    QList<QStringList> calls() const
    {
        QList<QStringList> result;
        for (const QString &line : QString::fromUtf8(readIfThere(log())).split('\n', Qt::SkipEmptyParts))
            result.append(line.split('\t'));
        return result;
    }
    QStringList callNames() const
    {
        QStringList names;
        for (const QStringList &call : calls())
            names.append(call.first());
        return names;
    }
    QList<QStringList> plays() const
    {
        QList<QStringList> result;
        for (const QStringList &call : calls())
            if (call.first().startsWith("play "))
                result.append(call.mid(1));
        return result;
    }

    // Every file and folder in the session's folders, relative to the
    // test's folder.
    QStringList sessionFiles() const
    {
        QStringList found;
        for (const QString &folder : {QStringLiteral("home"), QStringLiteral("run")}) {
            QDirIterator it(path(folder), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                found.append(QDir(root.path()).relativeFilePath(it.next()));
        }
        found.sort();
        return found;
    }

    qint64 pid() const { return process.processId(); }

    QProcessEnvironment environment;
    // Why the first step that failed did.
    QString failure;

private:
    bool fail(const QString &why)
    {
        if (failure.isEmpty())
            failure = why;
        return false;
    }
    bool copy(const QString &from, const QString &to)
    {
        QFile file(from);
        return file.copy(to) || fail("cannot copy " + from + " to " + to + ": " + file.errorString());
    }
    bool write(const QString &file, const QByteArray &bytes)
    {
        QString why;
        return writeFile(file, bytes, &why) || fail(why);
    }

    QTemporaryDir root;
    QProcess process;
    QString stderrText;
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The real player through ALSA, which writes what is played to a file; with
// BUDILNIK_TEST_AUDIO=none it points at a sound card that does not exist.
// The cases that read standard error or stand in for libcanberra run the
// player in a process of its own.
class TestSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nameResolvesInTheSoundFolderOnly_data();
    void nameResolvesInTheSoundFolderOnly();
    void ourChimeIs16BitPcm();
    void playback_data();
    void playback();

    void faultIsReportedAndTheNextRequestTriesAgain_data();
    void faultIsReportedAndTheNextRequestTriesAgain();
    void missingChimeIsReportedAndLookedForAgain();
    void eachFaultGivesOneTrueLine_data();
    void eachFaultGivesOneTrueLine();
    void damagedChimeGivesTheThemesSound_data();
    void damagedChimeGivesTheThemesSound();
    void crashesAndHangsOfTheRealLibrary_data();
    void crashesAndHangsOfTheRealLibrary();
    void noSoundServerPlaysThroughAlsa();
    void playsAsAnAlarmReplacingTheSoundBefore();
    void fallbackStoresNothing();

private:
    QTemporaryDir config;
    QString startDir;
    QString captured;
    QString silentAlsa;
    QString capturingAlsa;
    bool noDevice = false;
};

void TestSound::initTestCase()
{
    QVERIFY(config.isValid());
    noDevice = qgetenv("BUDILNIK_TEST_AUDIO") == "none";
    captured = config.filePath("captured.raw");
    // ALSA's whole configuration: the system's (alsa.conf) would pull in its
    // conf.d, where a sound server's hook can make "default" its own device.
    silentAlsa = config.filePath("silent.conf");
    capturingAlsa = config.filePath("capturing.conf");
    QString why;
    QVERIFY2(writeFile(silentAlsa, "pcm.!default { type hw card 63 }\nctl.!default { type hw card 63 }\n", &why),
             qPrintable(why));
    QVERIFY2(writeFile(capturingAlsa,
                       "pcm.!default { type file slave.pcm { type null } format \"raw\" file \""
                           + QFile::encodeName(captured) + "\" }\n",
                       &why),
             qPrintable(why));
    qputenv("CANBERRA_DRIVER", "alsa");
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(noDevice ? silentAlsa : capturingAlsa));
    startDir = QDir::currentPath();
}

void TestSound::nameResolvesInTheSoundFolderOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("our chime") << "tada.wav" << true;
    QTest::newRow("only in the working folder") << "decoy.wav" << false;
    QTest::newRow("a path out of the folder") << "../data/tada.wav" << false;
    QTest::newRow("an absolute path") << QString(BUDILNIK_SOURCE_DATA_DIR "/tada.wav") << false;
    QTest::newRow("empty") << "" << false;
}

void TestSound::nameResolvesInTheSoundFolderOnly()
{
    QFETCH(QString, name);
    QFETCH(bool, found);

    // A decoy beside the program's working folder must never be picked up.
    QTemporaryDir work;
    QString why;
    QVERIFY2(writeFile(work.filePath("decoy.wav"), {}, &why), qPrintable(why));
    QVERIFY(QDir::setCurrent(work.path()));

    // The build tree's share/budilnik/sounds, found as an installed program finds its own.
    const QString sounds = QFileInfo(BUDILNIK_SOUND_DIR).canonicalFilePath();
    QCOMPARE(SoundPlayer::soundFolder(), sounds);
    const QString file = SoundPlayer::resolve(name);
    QDir::setCurrent(startDir);
    QCOMPARE(file, found ? QDir(sounds).filePath(name) : QString());
}

void TestSound::ourChimeIs16BitPcm()
{
    // libcanberra reads 8- and 16-bit PCM only.
    QFile wav(SoundPlayer::resolve("tada.wav"));
    QVERIFY2(wav.open(QIODevice::ReadOnly), qPrintable(wav.fileName() + ": " + wav.errorString()));
    const QByteArray header = wav.read(44);
    QCOMPARE(header.mid(0, 4), "RIFF");
    QCOMPARE(header.mid(8, 8), "WAVEfmt ");
    QCOMPARE(qFromLittleEndian<quint16>(header.constData() + 20), 1);  // PCM
    QCOMPARE(qFromLittleEndian<quint16>(header.constData() + 34), 16); // bits
    const quint32 data = qFromLittleEndian<quint32>(header.constData() + 40);
    const quint32 rate = qFromLittleEndian<quint32>(header.constData() + 24);
    const double seconds = double(data) / (rate * 2);
    QVERIFY2(seconds > 0.5 && seconds < 3, qPrintable(QString::number(seconds)));
}

void TestSound::playback_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ours");
    QTest::newRow("our chime") << "tada.wav" << true;
    QTest::newRow("missing: the theme's alarm") << "missing.wav" << false;
}

void TestSound::playback()
{
    QFETCH(QString, name);
    QFETCH(bool, ours);

    QFile::remove(captured);
    SoundPlayer &player = SoundPlayer::instance();
    QSignalSpy finished(&player, &SoundPlayer::finished);
    player.play(name);
    QVERIFY(finished.wait(30000)); // no hang, with or without a device
    const bool heard = finished.first().first().toBool();
    if (noDevice) {
        QVERIFY(!heard);
        return;
    }
    QVERIFY(heard);
    const qint64 wavData = QFileInfo(SoundPlayer::resolve("tada.wav")).size() - 44;
    const qint64 played = QFileInfo(captured).size();
    if (ours)
        QCOMPARE(played, wavData); // once, whole, not looped
    else
        QVERIFY2(played > 44100 && played != wavData, qPrintable(QString::number(played)));
}

void TestSound::faultIsReportedAndTheNextRequestTriesAgain_data()
{
    QTest::addColumn<QString>("library"); // "system", "broken" (then the fake), "fake"
    QTest::addColumn<QByteArray>("fails"); // the fake's faults, until mended
    QTest::addColumn<QString>("rest");    // the line after CannotPlay's name, a pattern

    const QString noTheme = ", and the sound theme has no \"alarm-clock-elapsed\" either";
    QTest::newRow("no sound device") << "system" << QByteArray()
                                     << ", nor the sound theme's \"alarm-clock-elapsed\": libcanberra: \\S.*";
    QTest::newRow("no libcanberra") << "broken" << QByteArray()
                                    << ": cannot load libcanberra: /\\S+/lib/libcanberra\\.so\\.0: \\S.*";
    QTest::newRow("no sound system") << "fake" << QByteArray("create")
                                     << ": libcanberra: fake: no driver, and through ALSA: fake: no driver" + noTheme;
    QTest::newRow("refused at once") << "fake" << QByteArray("alsa=notavailable")
                                     << ": libcanberra: fake: not available" + noTheme;
    QTest::newRow("failed while playing") << "fake" << QByteArray("alsa=io")
                                          << ": libcanberra: fake: input/output error" + noTheme;
}

void TestSound::faultIsReportedAndTheNextRequestTriesAgain()
{
    QFETCH(QString, library);
    QFETCH(QByteArray, fails);
    QFETCH(QString, rest);

    Installed program;
    QVERIFY2(program.installChime(), qPrintable(program.failure));
    program.environment.insert("ALSA_CONFIG_PATH", silentAlsa);
    if (library != "system")
        program.useFake(fails);
    QVERIFY2(library == "broken" ? program.installBrokenLibrary() : library != "fake" || program.installFake(),
             qPrintable(program.failure));
    QVERIFY2(program.start(), qPrintable(program.failure));

    const QString prefix = CannotPlay.chopped(2);
    const QRegularExpression line(QRegularExpression::anchoredPattern(QRegularExpression::escape(prefix) + rest));
    QCOMPARE(program.request("tada.wav"), 0);
    // One line, on its own and whole.
    BUDILNIK_TRY_COMPARE(program.errors().size(), 1);
    QVERIFY2(line.match(program.errors().first()).hasMatch(), qPrintable(program.errors().first()));

    if (library == "system") {
        // Still no device: tried, and reported, again.
        QCOMPARE(program.request("tada.wav"), 0);
        BUDILNIK_TRY_COMPARE(program.errors().size(), 2);
        QVERIFY2(line.match(program.errors().last()).hasMatch(), qPrintable(program.errors().last()));
    } else {
        // The sound system is back: the next alarm is heard, through a
        // library loaded and a context opened afresh.
        if (library == "broken")
            QVERIFY2(program.installFake(), qPrintable(program.failure));
        QVERIFY2(program.setFails({}), qPrintable(program.failure));
        const QStringList before = program.callNames();
        QCOMPARE(program.request("tada.wav"), 1);
        QCOMPARE(program.callNames().mid(before.size()),
                 QStringList({"create", "change_props", "open alsa", "play 1"}));
    }
    QCOMPARE(program.stop(), 0);
    // Nothing more said, nothing else on standard error.
    QCOMPARE(program.errors().size(), library == "system" ? 2 : 1);
}

void TestSound::missingChimeIsReportedAndLookedForAgain()
{
    Installed program;
    program.useFake();
    QVERIFY2(program.installFake(), qPrintable(program.failure));
    QVERIFY2(program.start(), qPrintable(program.failure));

    // No chime, no theme either: one line, and nothing asked of libcanberra.
    QCOMPARE(program.request("tada.wav"), 0);
    BUDILNIK_TRY_COMPARE(program.errors().size(), 1);
    QCOMPARE(program.errors().last(), CannotPlay + "it is not in " + program.sounds()
                                          + ", and the sound theme has no \"alarm-clock-elapsed\" either");
    QCOMPARE(program.plays().size(), 0);

    // The theme's sound plays, by its file name: libcanberra is left no
    // theme lookup to do.
    QVERIFY2(program.installThemeSound(), qPrintable(program.failure));
    QCOMPARE(program.request("tada.wav"), 1);
    BUDILNIK_TRY_COMPARE(program.errors().size(), 2);
    QCOMPARE(program.errors().last(), "budilnik: no \"tada.wav\" in " + program.sounds()
                                          + ", playing the sound theme's \"alarm-clock-elapsed\" instead");
    QCOMPARE(program.plays().size(), 1);
    QVERIFY2(program.plays().last().contains("media.filename=" + program.themeSound()),
             qPrintable(program.plays().last().join(' ')));
    QVERIFY(!program.plays().last().join('\t').contains("event.id="));

    // The chime is back: it plays, and nothing more is said.
    QVERIFY2(program.installChime(), qPrintable(program.failure));
    QCOMPARE(program.request("tada.wav"), 1);
    QVERIFY(program.plays().last().contains("media.filename=" + program.chime()));
    QCOMPARE(program.stop(), 0);
    QCOMPARE(program.errors().size(), 2);
}

void TestSound::eachFaultGivesOneTrueLine_data()
{
    QTest::addColumn<QByteArray>("chime");   // "ours", "none", or a kind installChime() makes
    QTest::addColumn<bool>("theme");         // the theme has its alarm sound
    QTest::addColumn<QByteArray>("asked");   // CANBERRA_DRIVER, or empty for libcanberra's choice
    QTest::addColumn<QByteArray>("chooses"); // the driver libcanberra chooses by itself, after any
                                             // before a comma, tried and left loaded
    QTest::addColumn<QByteArray>("fails");   // drivers that fail every play, and how
    QTest::addColumn<QString>("line");       // the one line, %1 the sound folder; empty for none
    QTest::addColumn<QString>("heard");      // "chime", "theme", or empty for a failure
    QTest::addColumn<QStringList>("drivers"); // the contexts' drivers, as they were opened

    const QString cannot = CannotPlay.chopped(2);
    const QString themeInstead = "playing the sound theme's \"alarm-clock-elapsed\" instead";
    const QString noTheme = ", and the sound theme has no \"alarm-clock-elapsed\" either";
    const QString nor = ", nor the sound theme's \"alarm-clock-elapsed\": ";
    const QStringList chosen{"open pulse"};
    const QStringList thenAlsa{"open pulse", "set_driver alsa", "open alsa"};
    const QStringList alsa{"open alsa"};
    const QByteArray ours("ours");
    const QByteArray pulse("pulse");

    QTest::newRow("the driver chosen plays") << ours << true << QByteArray() << pulse << QByteArray() << ""
                                             << "chime" << chosen;
    QTest::newRow("no sound server: ALSA plays") << ours << true << QByteArray() << pulse
                                                 << QByteArray("pulse=notavailable") << "" << "chime" << thenAlsa;
    // The helper names the driver that opened, not one merely loaded.
    QTest::newRow("ALSA tried first, then the server, which fails: ALSA plays")
        << ours << true << QByteArray() << QByteArray("alsa,pulse") << QByteArray("pulse=notavailable") << ""
        << "chime" << thenAlsa;
    QTest::newRow("PulseAudio asked for, no server: ALSA plays")
        << ours << true << pulse << pulse << QByteArray("pulse=notavailable") << "" << "chime" << thenAlsa;
    QTest::newRow("the sound server hangs: ALSA plays")
        << ours << true << QByteArray() << pulse << QByteArray("pulse=hang") << "" << "chime" << thenAlsa;
    QTest::newRow("PulseAudio's driver crashes: ALSA plays")
        << ours << true << QByteArray() << pulse << QByteArray("pulse=segv") << "" << "chime" << thenAlsa;
    QTest::newRow("no sound server, no ALSA device")
        << ours << true << QByteArray() << pulse << QByteArray("pulse=notavailable alsa=invalid")
        << cannot + nor + "libcanberra: fake: not available, and through ALSA: fake: invalid argument" << ""
        << thenAlsa + thenAlsa;
    QTest::newRow("ALSA chosen, no device") << ours << true << QByteArray() << QByteArray("alsa")
                                            << QByteArray("alsa=invalid")
                                            << cannot + nor + "libcanberra: fake: invalid argument" << ""
                                            << alsa + alsa;
    QTest::newRow("ALSA asked for, no device") << ours << true << QByteArray("alsa") << pulse
                                               << QByteArray("alsa=invalid")
                                               << cannot + nor + "libcanberra: fake: invalid argument" << ""
                                               << alsa + alsa;
    QTest::newRow("ALSA asked for, it aborts")
        << ours << true << QByteArray("alsa") << pulse << QByteArray("alsa=abort")
        << cannot + nor + "the sound player died of SIGABRT (Aborted)" << "" << alsa + alsa;
    QTest::newRow("missing chime") << QByteArray("none") << true << QByteArray() << pulse << QByteArray()
                                   << "budilnik: no \"tada.wav\" in %1, " + themeInstead << "theme" << chosen;
    QTest::newRow("missing chime, no theme sound") << QByteArray("none") << false << QByteArray() << pulse
                                                   << QByteArray() << CannotPlay + "it is not in %1" + noTheme << ""
                                                   << QStringList();
    QTest::newRow("missing chime, no device")
        << QByteArray("none") << true << QByteArray("alsa") << pulse << QByteArray("alsa=invalid")
        << cannot + " (it is not in %1)" + nor + "libcanberra: fake: invalid argument" << "" << alsa;
    QTest::newRow("empty chime") << QByteArray("empty") << true << QByteArray() << pulse << QByteArray()
                                 << CannotPlay + "libcanberra: fake: file or data corrupt; " + themeInstead << "theme"
                                 << chosen + chosen;
    QTest::newRow("corrupt chime") << QByteArray("corrupt") << true << QByteArray() << pulse << QByteArray()
                                   << CannotPlay + "libcanberra: fake: file or data corrupt; " + themeInstead
                                   << "theme" << chosen + chosen;
    QTest::newRow("32-bit float chime") << QByteArray("float") << true << QByteArray() << pulse << QByteArray()
                                        << CannotPlay + "libcanberra: fake: operation not supported; " + themeInstead
                                        << "theme" << chosen + chosen;
    QTest::newRow("32-bit float chime, no theme sound")
        << QByteArray("float") << false << QByteArray() << pulse << QByteArray()
        << CannotPlay + "libcanberra: fake: operation not supported" + noTheme << "" << chosen;
    QTest::newRow("empty chime, no sound server")
        << QByteArray("empty") << true << QByteArray() << pulse << QByteArray("pulse=notavailable")
        << CannotPlay + "libcanberra: fake: not available, and through ALSA: fake: file or data corrupt; " + themeInstead
        << "theme" << thenAlsa + thenAlsa;
}

void TestSound::eachFaultGivesOneTrueLine()
{
    QFETCH(QByteArray, chime);
    QFETCH(bool, theme);
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, chooses);
    QFETCH(QByteArray, fails);
    QFETCH(QString, line);
    QFETCH(QString, heard);
    QFETCH(QStringList, drivers);

    Installed program;
    program.useFake(fails);
    QVERIFY2(program.installFake(), qPrintable(program.failure));
    if (chime == "ours")
        QVERIFY2(program.installChime(), qPrintable(program.failure));
    else if (chime != "none")
        QVERIFY2(program.installChime(chime), qPrintable(program.failure));
    if (theme)
        QVERIFY2(program.installThemeSound(), qPrintable(program.failure));
    if (asked.isEmpty())
        program.environment.remove("CANBERRA_DRIVER");
    else
        program.environment.insert("CANBERRA_DRIVER", asked);
    if (const qsizetype comma = chooses.lastIndexOf(','); comma >= 0) {
        program.environment.insert("FAKE_CANBERRA_TRIED", chooses.left(comma));
        chooses = chooses.mid(comma + 1);
    }
    program.environment.insert("FAKE_CANBERRA_CHOOSES", chooses);
    QVERIFY2(program.start(), qPrintable(program.failure));

    const int result = program.request("tada.wav");
    QCOMPARE(program.stop(), 0);
    const QStringList expected = line.isEmpty() ? QStringList() : QStringList{QString(line).replace("%1", program.sounds())};
    QCOMPARE(program.errors(), expected);

    QStringList opened;
    for (const QString &call : program.callNames())
        if (call.startsWith("open ") || call.startsWith("set_driver "))
            opened.append(call);
    QCOMPARE(opened, drivers);
    QCOMPARE(result, heard.isEmpty() ? 0 : 1);
    if (!heard.isEmpty()) {
        const QString file = heard == "chime" ? program.chime() : program.themeSound();
        QVERIFY2(program.plays().last().contains("media.filename=" + file),
                 qPrintable(program.plays().last().join(' ')));
    }
}

void TestSound::damagedChimeGivesTheThemesSound_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("fault"); // why, in the line; %1 the chime's path

    QTest::newRow("truncated header") << QByteArray("truncated header") << "libcanberra: File or data corrupt";
    QTest::newRow("a chunk larger than the file")
        << QByteArray("chunk larger than the file") << "libcanberra: Operation not supported";
    QTest::newRow("huge declared data size") << QByteArray("huge data size") << "libcanberra: File or data too large";
    QTest::newRow("empty data chunk") << QByteArray("empty data chunk") << "libcanberra: File or data too large";
    QTest::newRow("random bytes") << QByteArray("random bytes") << "libcanberra: File or data corrupt";
    QTest::newRow("32-bit float") << QByteArray("float") << "libcanberra: Operation not supported";
    QTest::newRow("a folder named tada.wav") << QByteArray("folder") << "%1 is not a file";
}

void TestSound::damagedChimeGivesTheThemesSound()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, fault);

    // The real libcanberra, heard through ALSA, the theme's sound as the
    // system has it.
    Installed program;
    QVERIFY2(program.installChime(kind), qPrintable(program.failure));
    program.environment.insert("ALSA_CONFIG_PATH", capturingAlsa);
    QVERIFY2(program.start(), qPrintable(program.failure));
    QFile::remove(captured);
    QCOMPARE(program.request("tada.wav"), 1);
    QCOMPARE(program.stop(), 0);
    QCOMPARE(program.errors(), QStringList{CannotPlay + QString(fault).replace("%1", program.chime())
                                           + "; playing the sound theme's \"alarm-clock-elapsed\" instead"});
    const qint64 played = QFileInfo(captured).size();
    QVERIFY2(played > 44100 && played != QFileInfo(Chime).size() - 44, qPrintable(QString::number(played)));
}

void TestSound::crashesAndHangsOfTheRealLibrary_data()
{
    QTest::addColumn<QString>("alsa");   // ALSA's default device
    QTest::addColumn<bool>("silentServer"); // a PulseAudio socket that never answers
    QTest::addColumn<QString>("line");   // a pattern
    QTest::addColumn<bool>("heard");

    // A reader that leaves mid-chime: the helper dies of SIGPIPE, the theme's
    // sound as well.
    QTest::newRow("SIGPIPE") << "pcm.!default { type file slave.pcm { type null } format \"raw\" "
                                "file \"|head -c 16384 >/dev/null\" }\n"
                             << false
                             << QRegularExpression::escape(CannotPlay.chopped(2)
                                                           + ", nor the sound theme's \"alarm-clock-elapsed\": "
                                                             "the sound player died of SIGPIPE (Broken pipe)")
                             << false;
    // libpulse waits for the server's answer with no end: the watchdog ends
    // it, and ALSA plays, with nothing said.
    QTest::newRow("a sound server that never answers") << "capture" << true << "" << true;
}

void TestSound::crashesAndHangsOfTheRealLibrary()
{
    QFETCH(QString, alsa);
    QFETCH(bool, silentServer);
    QFETCH(QString, line);
    QFETCH(bool, heard);

    Installed program;
    QVERIFY2(program.installChime(), qPrintable(program.failure));
    // Listening, so libpulse connects, and never reading.
    const int server = silentServer ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    const auto closeServer = qScopeGuard([server] {
        if (server >= 0)
            close(server);
    });
    if (silentServer) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(program.path("silent-server"));
        QVERIFY(socketPath.size() < qsizetype(sizeof address.sun_path));
        std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
        QVERIFY(bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        QVERIFY(listen(server, 16) == 0);
        program.environment.insert("PULSE_SERVER", "unix:" + program.path("silent-server"));
        program.environment.remove("CANBERRA_DRIVER");
    }
    QString alsaConfig = capturingAlsa;
    if (alsa != "capture") {
        alsaConfig = config.filePath("pipe.conf");
        QString why;
        QVERIFY2(writeFile(alsaConfig, alsa.toUtf8(), &why), qPrintable(why));
    }
    program.environment.insert("ALSA_CONFIG_PATH", alsaConfig);
    QVERIFY2(program.start(), qPrintable(program.failure));
    QFile::remove(captured);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(program.request("tada.wav"), heard ? 1 : 0);
    if (silentServer) {
        QVERIFY2(timer.elapsed() >= SoundPlayer::StartBoundMs, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(QFileInfo(captured).size(), QFileInfo(Chime).size() - 44);
    }
    // The program lives, says one line at most, and plays the next alarm.
    QCOMPARE(program.request("tada.wav"), heard ? 1 : 0);
    QCOMPARE(program.stop(), 0);
    if (!line.isEmpty())
        for (const QString &said : program.errors())
            QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(line)).match(said).hasMatch(),
                     qPrintable(said));
    QCOMPARE(program.errors().size(), line.isEmpty() ? 0 : 2);
}

void TestSound::playsAsAnAlarmReplacingTheSoundBefore()
{
    Installed program;
    program.useFake();
    QVERIFY2(program.installFake(), qPrintable(program.failure));
    QVERIFY2(program.installChime(), qPrintable(program.failure));
    QVERIFY2(program.start(), qPrintable(program.failure));
    QCOMPARE(program.request("tada.wav"), 1);
    QCOMPARE(program.request("tada.wav"), 1);
    QCOMPARE(program.stop(), 0);

    // Each request opens the sound system afresh, in a process of its own.
    const QStringList once{"create", "change_props", "open alsa", "play 1"};
    QCOMPARE(program.callNames(), once + once);
    QCOMPARE(sorted(program.calls().at(1).mid(1)),
             QStringList({"application.id=io.github.budilnik.budilnik", "application.name=budilnik"}));
    const QStringList expected{"canberra.cache-control=never", "media.filename=" + program.chime(),
                               "media.role=alarm"};
    for (const QStringList &play : program.plays())
        QCOMPARE(sorted(play), expected);
    QCOMPARE(program.errors(), QStringList());
}

void TestSound::noSoundServerPlaysThroughAlsa()
{
    // The real libcanberra with its PulseAudio driver, as a desktop without
    // a running server has it: the driver is chosen, fails, and ALSA plays.
    QVERIFY2(QFileInfo::exists(CANBERRA_PULSE_MODULE), "libcanberra-pulse is not installed: " CANBERRA_PULSE_MODULE);
    Installed program;
    QVERIFY2(program.installChime(), qPrintable(program.failure));
    program.environment.remove("CANBERRA_DRIVER");
    program.environment.insert("ALSA_CONFIG_PATH", capturingAlsa);
    QVERIFY2(program.start(), qPrintable(program.failure));
    QFile::remove(captured);
    QCOMPARE(program.request("tada.wav"), 1);

    // It played in a process of its own: the program has loaded nothing of
    // the sound stack.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.pid()));
    QVERIFY2(maps.open(QIODevice::ReadOnly), qPrintable(maps.fileName() + ": " + maps.errorString()));
    const QByteArray mapped = maps.readAll();
    for (const char *library : {"/libcanberra", "/libpulse", "/libasound"})
        QVERIFY2(!mapped.contains(library), library);
    QCOMPARE(program.stop(), 0);

    // The whole chime, once, and nothing said.
    const qint64 wavData = QFileInfo(Chime).size() - 44;
    QCOMPARE(QFileInfo(captured).size(), wavData);
    QCOMPARE(program.errors(), QStringList());
}

void TestSound::fallbackStoresNothing()
{
    // The real libcanberra, heard through ALSA, in a session of its own;
    // libcanberra's PulseAudio driver is tried first and finds no server.
    Installed program;
    program.environment.remove("CANBERRA_DRIVER");
    program.environment.insert("ALSA_CONFIG_PATH", capturingAlsa);
    // Without PULSE_SERVER libpulse looks in the runtime folder.
    program.environment.remove("PULSE_SERVER");
    const QStringList before = program.sessionFiles();
    QVERIFY2(program.start(), qPrintable(program.failure));
    QFile::remove(captured);
    QCOMPARE(program.request("tada.wav"), 1);
    QCOMPARE(program.stop(), 0);
    QVERIFY2(QFileInfo(captured).size() > 44100, qPrintable(QString::number(QFileInfo(captured).size())));
    QCOMPARE(program.errors().size(), 1); // the missing chime, nothing else

    // Nothing new but what libpulse keeps for itself.
    QStringList added;
    for (const QString &file : program.sessionFiles())
        if (!before.contains(file) && !PulseOwnFiles.contains(file))
            added.append(file);
    QCOMPARE(added, QStringList());
}

BUDILNIK_TEST_MAIN(TestSound)
#include "tst_sound.moc"
