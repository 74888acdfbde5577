// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "soundplayer.h"
#include "testmain.h"

#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <type_traits>

// Only SoundPlayer::instance() makes one.
static_assert(!std::is_default_constructible_v<SoundPlayer>);
static_assert(!std::is_copy_constructible_v<SoundPlayer>);

namespace {

const QString Chime = QStringLiteral(BUDILNIK_SOURCE_DATA_DIR "/tada.wav");
const QString CannotPlay = QStringLiteral("budilnik: cannot play \"tada.wav\": ");

// The sound request helper as installed: bin/, share/budilnik/sounds/
// (empty until given the chime), lib/ for a stand-in libcanberra.so.0,
// themes/ as the only system data folder for the fake, and home/ as HOME
// and XDG_CACHE_HOME. Every request runs in that one process, so a test
// sees what a later request of the same program does after a fault.
class Installed
{
public:
    Installed()
    {
        for (const char *folder : {"bin", "share/budilnik/sounds", "lib", "themes", "home"})
            QDir(root.path()).mkpath(QLatin1String(folder));
        QFile::copy(SOUND_REQUEST, path("bin/sound_request"));
        environment = QProcessEnvironment::systemEnvironment();
        environment.remove("LD_LIBRARY_PATH");
        environment.insert("HOME", path("home"));
        environment.insert("XDG_CACHE_HOME", path("home"));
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

    bool installChime() { return QFile::copy(Chime, sounds() + "/tada.wav"); }

    void useFake(const QByteArray &failOnce = {})
    {
        environment.insert("LD_LIBRARY_PATH", path("lib"));
        environment.insert("XDG_DATA_DIRS", path("themes"));
        environment.insert("FAKE_CANBERRA_LOG", log());
        if (!failOnce.isEmpty())
            environment.insert("FAKE_CANBERRA_FAIL_ONCE", failOnce);
    }
    bool installFake()
    {
        QFile::remove(path("lib/libcanberra.so.0"));
        return QFile::copy(FAKE_CANBERRA, path("lib/libcanberra.so.0"));
    }
    bool installBrokenLibrary()
    {
        QFile broken(path("lib/libcanberra.so.0"));
        return broken.open(QIODevice::WriteOnly) && broken.write("not a library\n") > 0;
    }
    bool installThemeSound()
    {
        QDir().mkpath(QFileInfo(themeSound()).path());
        QFile sound(themeSound());
        return sound.open(QIODevice::WriteOnly);
    }

    bool start()
    {
        process.setProcessEnvironment(environment);
        process.start(path("bin/sound_request"));
        return process.waitForStarted();
    }

    // Makes one request and waits for its sound to end: libcanberra's
    // error code, or INT_MIN when no answer came.
    int request(const QByteArray &name)
    {
        process.write(name + '\n');
        QDeadlineTimer deadline(20000);
        while (!process.canReadLine()) {
            if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime())))
                return INT_MIN;
        }
        const QByteArray line = process.readLine().trimmed();
        if (!line.startsWith("finished "))
            return INT_MIN;
        return line.mid(9).toInt();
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
        QFile file(log());
        QList<QStringList> result;
        if (file.open(QIODevice::ReadOnly))
            for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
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

    QProcessEnvironment environment;

private:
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
    void playsAsAnAlarmReplacingTheSoundBefore();
    void fallbackStoresNothing();

private:
    QString alsaConfig(const QString &file, const QByteArray &text);

    QTemporaryDir config;
    QString startDir;
    QString captured;
    QString silentAlsa;
    QString capturingAlsa;
    bool noDevice = false;
};

QString TestSound::alsaConfig(const QString &file, const QByteArray &text)
{
    QFile alsa(config.filePath(file));
    if (!alsa.open(QIODevice::WriteOnly) || alsa.write(text) != text.size())
        return {};
    return "/usr/share/alsa/alsa.conf:" + alsa.fileName();
}

void TestSound::initTestCase()
{
    QVERIFY(config.isValid());
    noDevice = qgetenv("BUDILNIK_TEST_AUDIO") == "none";
    captured = config.filePath("captured.raw");
    silentAlsa = alsaConfig("silent.conf", "pcm.!default { type hw card 63 }\nctl.!default { type hw card 63 }\n");
    capturingAlsa = alsaConfig("capturing.conf", "pcm.!default { type file slave.pcm \"null\" format \"raw\" file \""
                                                     + QFile::encodeName(captured) + "\" }\n");
    QVERIFY(!silentAlsa.isEmpty() && !capturingAlsa.isEmpty());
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
    QFile decoy(work.filePath("decoy.wav"));
    QVERIFY(decoy.open(QIODevice::WriteOnly));
    decoy.close();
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
    QVERIFY(wav.open(QIODevice::ReadOnly));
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
    QVERIFY(finished.wait(20000)); // no hang, with or without a device
    const int error = finished.first().first().toInt();
    if (noDevice) {
        QVERIFY(error < 0);
        return;
    }
    QCOMPARE(error, 0);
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
    QTest::addColumn<QByteArray>("failOnce");
    QTest::addColumn<QString>("reason");  // the rest of the line, a pattern

    QTest::newRow("no sound device") << "system" << QByteArray() << "libcanberra: \\S.*";
    QTest::newRow("no libcanberra") << "broken" << QByteArray()
                                    << "cannot load libcanberra: /\\S+/lib/libcanberra\\.so\\.0: \\S.*";
    QTest::newRow("no sound system") << "fake" << QByteArray("create") << "libcanberra: fake: no driver";
    QTest::newRow("refused at once") << "fake" << QByteArray("play") << "libcanberra: fake: not available";
    QTest::newRow("failed while playing") << "fake" << QByteArray("done")
                                          << "libcanberra: fake: input/output error";
}

void TestSound::faultIsReportedAndTheNextRequestTriesAgain()
{
    QFETCH(QString, library);
    QFETCH(QByteArray, failOnce);
    QFETCH(QString, reason);

    Installed program;
    QVERIFY(program.installChime());
    program.environment.insert("ALSA_CONFIG_PATH", silentAlsa);
    if (library != "system")
        program.useFake(failOnce);
    QVERIFY(library == "broken" ? program.installBrokenLibrary() : library != "fake" || program.installFake());
    QVERIFY(program.start());

    const QRegularExpression line(QRegularExpression::anchoredPattern(QRegularExpression::escape(CannotPlay) + reason));
    QVERIFY(program.request("tada.wav") < 0);
    // One line, on its own and whole.
    QTRY_COMPARE(program.errors().size(), 1);
    QVERIFY2(line.match(program.errors().first()).hasMatch(), qPrintable(program.errors().first()));

    if (library == "system") {
        // Still no device: tried, and reported, again.
        QVERIFY(program.request("tada.wav") < 0);
        QTRY_COMPARE(program.errors().size(), 2);
        QVERIFY2(line.match(program.errors().last()).hasMatch(), qPrintable(program.errors().last()));
    } else {
        // The sound system is back: the next alarm is heard, through a
        // library loaded and a context opened afresh.
        if (library == "broken")
            QVERIFY(program.installFake());
        const QStringList before = program.callNames();
        QCOMPARE(program.request("tada.wav"), 0);
        QStringList after = program.callNames().mid(before.size());
        if (!after.isEmpty() && after.first() == "destroy")
            after.removeFirst(); // the context that failed
        QCOMPARE(after, QStringList({"create", "change_props", "cancel 1", "play 1"}));
        QCOMPARE(program.plays().size(), failOnce == "create" || library == "broken" ? 1 : 2);
    }
    QCOMPARE(program.stop(), 0);
    // Nothing more said, nothing else on standard error.
    QCOMPARE(program.errors().size(), library == "system" ? 2 : 1);
}

void TestSound::missingChimeIsReportedAndLookedForAgain()
{
    Installed program;
    program.useFake();
    QVERIFY(program.installFake());
    QVERIFY(program.start());
    const QString missing = "budilnik: no \"tada.wav\" in " + program.sounds()
        + ", playing the sound theme's \"alarm-clock-elapsed\" instead";

    // No chime, no theme either: said so, and nothing asked of libcanberra.
    QVERIFY(program.request("tada.wav") < 0);
    QTRY_COMPARE(program.errors().size(), 2);
    QCOMPARE(program.errors(), QStringList({missing, CannotPlay + "the sound theme has no \"alarm-clock-elapsed\" either"}));
    QCOMPARE(program.plays().size(), 0);

    // The theme's sound plays, by its file name: libcanberra is left no
    // theme lookup to do.
    QVERIFY(program.installThemeSound());
    QCOMPARE(program.request("tada.wav"), 0);
    QTRY_COMPARE(program.errors().size(), 3);
    QCOMPARE(program.errors().last(), missing);
    QCOMPARE(program.plays().size(), 1);
    QVERIFY2(program.plays().last().contains("media.filename=" + program.themeSound()),
             qPrintable(program.plays().last().join(' ')));
    QVERIFY(!program.plays().last().join('\t').contains("event.id="));

    // The chime is back: it plays, and nothing more is said.
    QVERIFY(program.installChime());
    QCOMPARE(program.request("tada.wav"), 0);
    QVERIFY(program.plays().last().contains("media.filename=" + program.sounds() + "/tada.wav"));
    QCOMPARE(program.stop(), 0);
    QCOMPARE(program.errors().size(), 3);
}

void TestSound::playsAsAnAlarmReplacingTheSoundBefore()
{
    Installed program;
    program.useFake();
    QVERIFY(program.installFake());
    QVERIFY(program.installChime());
    QVERIFY(program.start());
    QCOMPARE(program.request("tada.wav"), 0);
    QCOMPARE(program.request("tada.wav"), 0);
    QCOMPARE(program.stop(), 0);

    // Opened once; each play cancels the sound before it first.
    QCOMPARE(program.callNames(), QStringList({"create", "change_props", "cancel 1", "play 1", "cancel 1", "play 1"}));
    QCOMPARE(sorted(program.calls().at(1).mid(1)),
             QStringList({"application.id=io.github.budilnik.budilnik", "application.name=budilnik"}));
    const QStringList expected{"canberra.cache-control=never", "media.filename=" + program.sounds() + "/tada.wav",
                               "media.role=alarm"};
    for (const QStringList &play : program.plays())
        QCOMPARE(sorted(play), expected);
    QCOMPARE(program.errors(), QStringList());
}

void TestSound::fallbackStoresNothing()
{
    // The real libcanberra, heard through ALSA, with an empty home.
    Installed program;
    program.environment.insert("ALSA_CONFIG_PATH", capturingAlsa);
    QVERIFY(program.start());
    QFile::remove(captured);
    QCOMPARE(program.request("tada.wav"), 0);
    QCOMPARE(program.stop(), 0);
    QVERIFY2(QFileInfo(captured).size() > 44100, qPrintable(QString::number(QFileInfo(captured).size())));
    QCOMPARE(program.errors().size(), 1); // the missing chime, nothing else

    const QStringList left = QDir(program.path("home")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                  | QDir::NoDotAndDotDot);
    QCOMPARE(left, QStringList());
}

BUDILNIK_TEST_MAIN(TestSound)
#include "tst_sound.moc"
