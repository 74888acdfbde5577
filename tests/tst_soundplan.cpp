// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The player in this process, running a stand-in for budilnik-chime
// (fake_chime.sh) through the real QProcess and watchdog: each case says how
// each attempt ends, and checks which attempts were made, what was heard and
// the one line on standard error.
#include "soundplayer.h"
#include "soundtesting.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

// The watchdog's bounds here, shorter than the program's so a hang costs
// the suite little, long enough for a shell to start on a loaded machine.
constexpr int StartMs = 2000;
constexpr int MarginMs = 1000;

} // namespace

class TestSoundPlan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void eachRequestWalksThePlan_data();
    void eachRequestWalksThePlan();
    void everyRequestStartsFromTheTop();
    void aNewRequestEndsTheChildBefore();
    void noHelperIsOneLine();

private:
    // The stand-in's runs so far: "DRIVER FILE", DRIVER "default" or "alsa",
    // FILE "chime" or "theme".
    QStringList runs() const;
    QList<qint64> pids() const;
    bool play(const QString &name, const QStringList &outcomes, int timeoutMs = 30000);

    QTemporaryDir folder;
    QString log;
    QString theme;
    QString withTheme;
    QString withoutTheme;
};

void TestSoundPlan::initTestCase()
{
    QVERIFY(folder.isValid());
    log = folder.filePath("runs.log");
    withTheme = folder.filePath("with");
    withoutTheme = folder.filePath("without");
    theme = withTheme + "/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";
    QVERIFY(QDir().mkpath(QFileInfo(theme).path()) && QDir().mkpath(withoutTheme));
    QString why;
    QVERIFY2(writeFile(theme, "OggS", &why), qPrintable(why));
    setChimeProgramForTests(QStringLiteral(FAKE_CHIME));
    setWatchdogBoundsForTests(StartMs, MarginMs);
    qputenv("FAKE_CHIME_LOG", QFile::encodeName(log));
}

void TestSoundPlan::init()
{
    QString why;
    QVERIFY2(writeFile(log, {}, &why), qPrintable(why));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(withTheme));
    qputenv("FAKE_CHIME_CHOOSES", "pulse");
}

void TestSoundPlan::cleanupTestCase()
{
    setChimeProgramForTests({});
    setWatchdogBoundsForTests(0, 0);
}

QStringList TestSoundPlan::runs() const
{
    QStringList result;
    const QString chime = SoundPlayer::resolve("tada.wav");
    for (const QString &line : QString::fromLocal8Bit(readIfThere(log)).split('\n', Qt::SkipEmptyParts)) {
        QString run = line.section(' ', 1);
        run.replace(chime, "chime").replace(theme, "theme");
        result.append(run);
    }
    return result;
}

QList<qint64> TestSoundPlan::pids() const
{
    QList<qint64> result;
    for (const QByteArray &line : readIfThere(log).split('\n'))
        if (!line.isEmpty())
            result.append(line.split(' ').first().toLongLong());
    return result;
}

// One request, until it ends: whether it was heard.
bool TestSoundPlan::play(const QString &name, const QStringList &outcomes, int timeoutMs)
{
    qputenv("FAKE_CHIME_OUTCOMES", outcomes.join(' ').toLocal8Bit());
    QSignalSpy finished(&SoundPlayer::instance(), &SoundPlayer::finished);
    SoundPlayer::instance().play(name);
    if (finished.isEmpty() && !finished.wait(timeoutMs))
        return false;
    return finished.first().first().toBool();
}

void TestSoundPlan::eachRequestWalksThePlan_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasTheme");
    QTest::addColumn<QByteArray>("chooses");     // the driver libcanberra picks by itself
    QTest::addColumn<QStringList>("outcomes");   // how each attempt ends
    QTest::addColumn<QStringList>("attempts");   // the attempts made
    QTest::addColumn<QString>("heard");          // "chime", "theme" or "" for nothing
    QTest::addColumn<QString>("line");           // the one line, "" for none; %1 the sound folder

    const QString cannot = "budilnik: cannot play \"tada.wav\"";
    const QString instead = "; playing the sound theme's \"alarm-clock-elapsed\" instead";
    const QString nor = ", nor the sound theme's \"alarm-clock-elapsed\": ";
    const QString noTheme = ", and the sound theme has no \"alarm-clock-elapsed\" either";
    const QString hang = "the sound player did not answer in 2 s";
    const QString segv = "the sound player died of SIGSEGV (Segmentation fault)";
    const QString abrt = "the sound player died of SIGABRT (Aborted)";
    const QStringList chimeOnly{"default chime"};
    const QStringList thenAlsa{"default chime", "alsa chime"};
    const QStringList chimeThenTheme{"default chime", "default theme"};
    const QStringList all{"default chime", "alsa chime", "default theme", "alsa theme"};
    const QString tada = "tada.wav";

    QTest::newRow("the chime plays") << tada << true << QByteArray("pulse") << QStringList{"played"} << chimeOnly
                                     << "chime" << "";
    QTest::newRow("no sound server: ALSA plays, nothing said")
        << tada << true << QByteArray("pulse") << QStringList{"device", "played"} << thenAlsa << "chime" << "";
    QTest::newRow("the server hangs: ALSA plays")
        << tada << true << QByteArray("pulse") << QStringList{"hang", "played"} << thenAlsa << "chime" << "";
    QTest::newRow("the server stalls mid-chime: ALSA plays")
        << tada << true << QByteArray("pulse") << QStringList{"stall", "played"} << thenAlsa << "chime" << "";
    QTest::newRow("the sound library crashes: ALSA plays")
        << tada << true << QByteArray("pulse") << QStringList{"crash", "played"} << thenAlsa << "chime" << "";
    QTest::newRow("odd end: ALSA plays")
        << tada << true << QByteArray("pulse") << QStringList{"odd", "played"} << thenAlsa << "chime" << "";
    QTest::newRow("libraries' messages are not passed on")
        << tada << true << QByteArray("pulse") << QStringList{"noisy"} << chimeOnly << "chime" << "";
    QTest::newRow("ALSA chosen, no device: no second ALSA attempt")
        << tada << true << QByteArray("alsa") << QStringList{"device", "device"} << chimeThenTheme << ""
        << cannot + nor + "libcanberra: Invalid argument";
    QTest::newRow("ALSA chosen, into a hung server: the card through ALSA")
        << tada << true << QByteArray("alsa:pulse") << QStringList{"stuck", "played"} << thenAlsa << "chime" << "";
    QTest::newRow("ALSA chosen, into a server, no card: no third ALSA attempt")
        << tada << true << QByteArray("alsa:pulse") << QStringList{"device", "device", "device", "device"} << all
        << "" << cannot + nor + "libcanberra: Invalid argument, and through ALSA: Invalid argument";
    QTest::newRow("the chime played, muted")
        << tada << true << QByteArray("pulse") << QStringList{"muted"} << chimeOnly << "chime"
        << "budilnik: the chime played, but the sound output \"Alarm sink\" is muted";
    QTest::newRow("the chime played through ALSA, at volume 0")
        << tada << true << QByteArray("pulse") << QStringList{"hang", "zero"} << thenAlsa << "chime"
        << "budilnik: the chime played, but the sound output \"Alarm sink\" is at volume 0";
    QTest::newRow("the theme's sound played, muted: one line")
        << tada << true << QByteArray("pulse") << QStringList{"file", "muted"} << chimeThenTheme << "theme"
        << cannot + ": libcanberra: File or data corrupt" + instead + ", but the sound output \"Alarm sink\" is muted";
    QTest::newRow("ALSA chosen, it crashes: the theme's sound")
        << tada << true << QByteArray("alsa") << QStringList{"crash", "played"} << chimeThenTheme << "theme"
        << cannot + ": " + segv + instead;
    QTest::newRow("no device at all: four attempts, one line")
        << tada << true << QByteArray("pulse") << QStringList{"device", "device", "device", "device"} << all << ""
        << cannot + nor + "libcanberra: Not available, and through ALSA: Invalid argument";
    QTest::newRow("hang, no ALSA device: the theme through ALSA")
        << tada << true << QByteArray("pulse") << QStringList{"hang", "device", "hang", "played"} << all << "theme"
        << cannot + ": " + hang + ", and through ALSA: Invalid argument" + instead;
    QTest::newRow("aborts everywhere")
        << tada << true << QByteArray("pulse") << QStringList{"abort", "abort", "abort", "abort"} << all << ""
        << cannot + nor + abrt + ", and through ALSA: " + abrt;
    QTest::newRow("stalls mid-chime everywhere")
        << tada << false << QByteArray("alsa") << QStringList{"stall"} << chimeOnly << ""
        << cannot + ": the sound player did not answer in 3 s" + noTheme;
    QTest::newRow("a damaged chime: the theme's sound, no device retry")
        << tada << true << QByteArray("pulse") << QStringList{"file", "played"} << chimeThenTheme << "theme"
        << cannot + ": libcanberra: File or data corrupt" + instead;
    QTest::newRow("a damaged chime, no theme sound")
        << tada << false << QByteArray("pulse") << QStringList{"file"} << chimeOnly << ""
        << cannot + ": libcanberra: File or data corrupt" + noTheme;
    QTest::newRow("no server, the chime damaged as ALSA reads it")
        << tada << true << QByteArray("pulse") << QStringList{"device", "file", "played"}
        << QStringList{"default chime", "alsa chime", "default theme"} << "theme"
        << cannot + ": libcanberra: Not available, and through ALSA: File or data corrupt" + instead;
    QTest::newRow("the chime missing: the theme's sound")
        << "missing.wav" << true << QByteArray("pulse") << QStringList{"played"} << QStringList{"default theme"}
        << "theme" << "budilnik: no \"missing.wav\" in %1, playing the sound theme's \"alarm-clock-elapsed\" instead";
    QTest::newRow("the chime missing, no theme sound")
        << "missing.wav" << false << QByteArray("pulse") << QStringList() << QStringList() << ""
        << "budilnik: cannot play \"missing.wav\": it is not in %1" + noTheme;
    QTest::newRow("the chime missing, the theme fails")
        << "missing.wav" << true << QByteArray("pulse") << QStringList{"device", "crash"}
        << QStringList{"default theme", "alsa theme"} << ""
        << "budilnik: cannot play \"missing.wav\" (it is not in %1)" + nor
               + "libcanberra: Not available, and through ALSA: " + segv;
    QTest::newRow("no libcanberra: one attempt")
        << tada << true << QByteArray("pulse") << QStringList{"library"} << chimeOnly << ""
        << cannot + ": cannot load libcanberra: libcanberra.so.0: cannot open shared object file: "
                    "No such file or directory";
}

void TestSoundPlan::eachRequestWalksThePlan()
{
    QFETCH(QString, name);
    QFETCH(bool, hasTheme);
    QFETCH(QByteArray, chooses);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, attempts);
    QFETCH(QString, heard);
    QFETCH(QString, line);

    if (!hasTheme)
        qputenv("XDG_DATA_DIRS", QFile::encodeName(withoutTheme));
    qputenv("FAKE_CHIME_CHOOSES", chooses);
    StderrCapture errors;
    QVERIFY2(errors.isCapturing(), qPrintable(errors.errorString()));
    // Each hang costs a bound: the start's, or the chime's length and the margin.
    QCOMPARE(play(name, outcomes, 4 * (StartMs + 1600 + MarginMs) + 10000), !heard.isEmpty());
    const QStringList said = errors.lines();
    QCOMPARE(runs(), attempts);
    if (!heard.isEmpty())
        QVERIFY(runs().last().endsWith(heard));
    QCOMPARE(said, line.isEmpty() ? QStringList() : QStringList{line.arg(SoundPlayer::soundFolder())});
    // Every child is gone, the hung ones killed.
    for (const qint64 pid : pids())
        BUDILNIK_TRY_VERIFY2(kill(pid_t(pid), 0) != 0, qPrintable(QString::number(pid)));
}

void TestSoundPlan::everyRequestStartsFromTheTop()
{
    // The server failed once; the next alarm tries it again first.
    StderrCapture errors;
    QVERIFY2(errors.isCapturing(), qPrintable(errors.errorString()));
    QVERIFY(play("tada.wav", {"device", "played"}));
    QVERIFY(play("tada.wav", {"device", "played", "played"}));
    QCOMPARE(runs(), QStringList({"default chime", "alsa chime", "default chime"}));
    QCOMPARE(errors.lines(), QStringList());
}

void TestSoundPlan::aNewRequestEndsTheChildBefore()
{
    StderrCapture errors;
    QVERIFY2(errors.isCapturing(), qPrintable(errors.errorString()));
    qputenv("FAKE_CHIME_OUTCOMES", "stall played");
    QSignalSpy finished(&SoundPlayer::instance(), &SoundPlayer::finished);
    SoundPlayer::instance().play("tada.wav");
    BUDILNIK_TRY_COMPARE(pids().size(), 1);
    const qint64 first = pids().first();
    SoundPlayer::instance().play("tada.wav");
    // The first request ends unheard and says nothing; its child is killed.
    BUDILNIK_TRY_COMPARE(finished.size(), 2);
    QCOMPARE(finished.at(0).first().toBool(), false);
    QCOMPARE(finished.at(1).first().toBool(), true);
    BUDILNIK_TRY_VERIFY(kill(pid_t(first), 0) != 0);
    QCOMPARE(runs(), QStringList({"default chime", "default chime"}));
    QCOMPARE(errors.lines(), QStringList());
}

void TestSoundPlan::noHelperIsOneLine()
{
    const QString missing = folder.filePath("no-such/budilnik-chime");
    setChimeProgramForTests(missing);
    StderrCapture errors;
    QVERIFY2(errors.isCapturing(), qPrintable(errors.errorString()));
    const bool heard = play("tada.wav", {});
    setChimeProgramForTests(QStringLiteral(FAKE_CHIME));
    QVERIFY(!heard);
    const QStringList said = errors.lines();
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith("budilnik: cannot play \"tada.wav\": cannot run " + missing + ": "),
             qPrintable(said.first()));
}

BUDILNIK_TEST_MAIN(TestSoundPlan)
#include "tst_soundplan.moc"
