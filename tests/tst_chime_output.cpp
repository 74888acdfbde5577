// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The sound helper, budilnik-chime, with the real libcanberra and alsa-lib,
// on ALSA configurations a desktop has: which device its ALSA play goes to,
// a card another program holds, and a card's mixer that is muted or at 0.
// "Cards" are ALSA's file plugin (what reaches one is the file's bytes), a
// device only one program can have at a time (busy_alsa.cpp) and a mixer
// (fake_mixer.cpp).
#include "testfiles.h"
#include "testmain.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString Chime = QStringLiteral(BUDILNIK_SOURCE_DATA_DIR "/tada.wav");

// pipewire-alsa's PCM, and its default that leads to it whether or not
// PipeWire runs.
const QString PipeWireAlsa = QStringLiteral(R"(
defaults.pipewire.server "pipewire-0"
defaults.pipewire.node "-1"
pcm.pipewire {
    @args [ SERVER NODE ]
    @args.SERVER { type string default { @func refer name defaults.pipewire.server } }
    @args.NODE { type string default { @func refer name defaults.pipewire.node } }
    type pipewire
    server $SERVER
    playback_node $NODE
    capture_node $NODE
}
pcm.!default { @func refer name pcm.pipewire }
)");

} // namespace

class TestChimeOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void alsaPlayGoesWhereTheSoundIsHeard_data();
    void alsaPlayGoesWhereTheSoundIsHeard();

private:
    QTemporaryDir folder;
    qint64 chimeBytes = 0;
};

void TestChimeOutput::initTestCase()
{
    QVERIFY(folder.isValid());
    chimeBytes = QFileInfo(Chime).size() - 44;
}

void TestChimeOutput::alsaPlayGoesWhereTheSoundIsHeard_data()
{
    QTest::addColumn<QString>("config");      // after the sealed one: %1 the test's folder
    QTest::addColumn<bool>("alsaAsked");      // --driver alsa; else libcanberra's choice (ALSA here)
    QTest::addColumn<QString>("device");      // CANBERRA_DEVICE, or empty
    QTest::addColumn<bool>("cardHeld");       // another program has the card
    QTest::addColumn<QStringList>("lines");   // its standard output; "…" at the end: starts so
    QTest::addColumn<QString>("heard");       // "card", "default", "mine" or "" for nothing

    // "default" and the card, each its own file.
    const QString files = QStringLiteral(
        "pcm.!default { type file slave.pcm \"null\" format \"raw\" file \"%1/default.raw\" }\n"
        "pcm.cardfile { type file slave.pcm \"null\" format \"raw\" file \"%1/card.raw\" }\n"
        "pcm.!sysdefault cardfile\n");
    const QString pulse = QStringLiteral("pcm.!default { type pulse }\n");
    const QString busyCard = QStringLiteral(
        "pcm_type.busy { lib \"" BUSY_ALSA "\" }\n"
        "pcm.!sysdefault { type busy lock \"%1/card.lock\" slave \"cardfile\" }\n");
    auto mixer = [](const char *ctl, const char *control, int on, int volume) {
        return QStringLiteral("ctl_type.fake_mixer { lib \"" FAKE_MIXER "\" }\n"
                              "ctl.!%1 { type fake_mixer card \"Test card\" control \"%2\" switch %3 volume %4 "
                              "writes \"%5/writes\" }\n")
            .arg(QLatin1String(ctl), QLatin1String(control))
            .arg(on)
            .arg(volume)
            .arg(QStringLiteral("%1"));
    };
    const QStringList played{"driver alsa", "playing", "played"};
    auto silent = [](const char *output) { return QStringList{"driver alsa", "playing", output, "played"}; };

    QTest::newRow("default a card of its own: kept") << files << true << "" << false << played << "default";
    QTest::newRow("default the PulseAudio plugin: the card")
        << files + pulse << true << "" << false << played << "card";
    QTest::newRow("default pipewire-alsa's, PipeWire not running: the card")
        << files + PipeWireAlsa << true << "" << false << played << "card";
    QTest::newRow("a device the person named: kept")
        << files + pulse + "pcm.mine { type file slave.pcm \"null\" format \"raw\" file \"%1/mine.raw\" }\n"
        << true << "mine" << false << played << "mine";
    QTest::newRow("libcanberra's choice into a server: said, and it tries the server")
        << files + pulse << false << "" << false
        << QStringList{"driver alsa", "server pulse", "device libcanberra: …"} << "";
    QTest::newRow("the card held by another program: at once, with why")
        << files + pulse + busyCard << true << "" << true
        << QStringList{"driver alsa", "device the sound card is in use by another program"} << "";
    QTest::newRow("the card free") << files + pulse + busyCard << true << "" << false << played << "card";
    QTest::newRow("the card's Master muted")
        << files + pulse + mixer("sysdefault", "Master", 0, 80) << true << "" << false
        << silent("output muted Test card: Master") << "card";
    QTest::newRow("the card's Master at 0")
        << files + pulse + mixer("sysdefault", "Master", 1, 0) << true << "" << false
        << silent("output zero Test card: Master") << "card";
    QTest::newRow("no Master, PCM at 0")
        << files + pulse + mixer("sysdefault", "PCM", 1, 0) << true << "" << false
        << silent("output zero Test card: PCM") << "card";
    QTest::newRow("the card's Master up") << files + pulse + mixer("sysdefault", "Master", 1, 1) << true << ""
                                          << false << played << "card";
    QTest::newRow("default a card, its mixer muted")
        << files + mixer("default", "Master", 0, 100) << false << "" << false
        << silent("output muted Test card: Master") << "default";
}

void TestChimeOutput::alsaPlayGoesWhereTheSoundIsHeard()
{
    QFETCH(QString, config);
    QFETCH(bool, alsaAsked);
    QFETCH(QString, device);
    QFETCH(bool, cardHeld);
    QFETCH(QStringList, lines);
    QFETCH(QString, heard);

    const QString dir = folder.path();
    for (const char *name : {"default.raw", "card.raw", "mine.raw", "writes"})
        QFile::remove(dir + QLatin1Char('/') + QLatin1String(name));
    const QString path = dir + QStringLiteral("/asound.conf");
    QString why;
    QVERIFY2(writeFile(path, config.arg(dir).toUtf8(), &why), qPrintable(why));

    // The card is this process's: the helper is another program.
    const int lock = open(QFile::encodeName(dir + QStringLiteral("/card.lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY2(lock >= 0, strerror(errno));
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (cardHeld)
        QVERIFY2(fcntl(lock, F_SETLK, &whole) == 0, strerror(errno));
    const auto release = qScopeGuard([lock] { close(lock); });

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ALSA_CONFIG_PATH", environment.value("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf")
                                               + QLatin1Char(':') + path);
    environment.insert("CANBERRA_DRIVER", "alsa");
    environment.remove("CANBERRA_DEVICE");
    if (!device.isEmpty())
        environment.insert("CANBERRA_DEVICE", device);
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments;
    if (alsaAsked)
        arguments << "--driver" << "alsa";
    helper.start(QStringLiteral(CHIME_HELPER), arguments << Chime);
    // A card's open waits while another program has it: a helper that
    // waited would be ended here, with nothing said of why.
    if (!helper.waitForFinished(30000)) {
        helper.kill();
        helper.waitForFinished();
        QFAIL("the helper did not end");
    }
    const QStringList said = QString::fromLocal8Bit(helper.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(said.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].endsWith(QStringLiteral("…")))
            QVERIFY2(said[i].startsWith(lines[i].chopped(1)), qPrintable(said[i]));
        else
            QCOMPARE(said[i], lines[i]);
    }
    QCOMPARE(helper.exitCode(), lines.last() == QLatin1String("played") ? 0 : 2);

    // The whole chime reached the one device it was to reach, and nothing
    // else did.
    for (const QString &name : {QStringLiteral("default"), QStringLiteral("card"), QStringLiteral("mine")}) {
        const QFileInfo captured(dir + QLatin1Char('/') + name + QStringLiteral(".raw"));
        QCOMPARE(captured.exists() ? captured.size() : -1, name == heard ? chimeBytes : -1);
    }
    // Said, never changed: the mixer was only read.
    QVERIFY2(!QFileInfo::exists(dir + QStringLiteral("/writes")), "the helper changed the mixer");
}

BUDILNIK_TEST_MAIN(TestChimeOutput)
#include "tst_chime_output.moc"
