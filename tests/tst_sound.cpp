#include "soundplayer.h"
#include "testmain.h"

#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The real player through ALSA, which writes what is played to a file; with
// BUDILNIK_TEST_AUDIO=none it points at a sound card that does not exist.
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

private:
    QTemporaryDir config;
    QString startDir;
    QString captured;
    bool noDevice = false;
};

void TestSound::initTestCase()
{
    QVERIFY(config.isValid());
    noDevice = qgetenv("BUDILNIK_TEST_AUDIO") == "none";
    captured = config.filePath("captured.raw");
    QFile alsa(config.filePath("asound.conf"));
    QVERIFY(alsa.open(QIODevice::WriteOnly));
    if (noDevice)
        alsa.write("pcm.!default { type hw card 63 }\nctl.!default { type hw card 63 }\n");
    else
        alsa.write("pcm.!default { type file slave.pcm \"null\" format \"raw\" file \""
                   + QFile::encodeName(captured) + "\" }\n");
    alsa.close();
    qputenv("CANBERRA_DRIVER", "alsa");
    qputenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + QFile::encodeName(alsa.fileName()));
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
    SoundPlayer player;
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

BUDILNIK_TEST_MAIN(TestSound)
#include "tst_sound.moc"
