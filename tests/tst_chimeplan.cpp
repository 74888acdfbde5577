// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The plan of attempts and the sound's length as the watchdog reads it, with
// no process: each in a table, in milliseconds.
#include "chimeplan.h"
#include "soundlength.h"
#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <optional>

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

struct Wav
{
    quint32 rate = 8000;
    quint16 channels = 1;
    quint16 bits = 16;
    quint32 dataBytes = 16000; // as there are
    std::optional<quint32> declared; // as the header says, where it lies
    std::optional<quint32> byteRateField;
    QByteArray before; // chunks between fmt and data
    bool fmt = true;
    bool data = true;

    QByteArray bytes() const
    {
        const quint16 align = quint16(channels * bits / 8);
        QByteArray body = "WAVE";
        if (fmt)
            body += "fmt " + le32(16) + le16(1) + le16(channels) + le32(rate)
                + le32(byteRateField.value_or(rate * align)) + le16(align) + le16(bits);
        body += before;
        if (data)
            body += "data" + le32(declared.value_or(dataBytes)) + QByteArray(qsizetype(dataBytes), '\x11');
        return "RIFF" + le32(quint32(body.size())) + body;
    }
};

// One Ogg page: no checksum, which the length reader does not check.
QByteArray oggPage(qint64 granule, const QByteArray &packet)
{
    QByteArray page = "OggS";
    page += '\0';
    page += '\0';
    QByteArray position(8, '\0');
    qToLittleEndian(granule, position.data());
    page += position + le32(1) + le32(0) + le32(0);
    const qsizetype segments = packet.size() / 255 + 1;
    page += char(segments);
    for (qsizetype i = 0; i + 1 < segments; ++i)
        page += '\xff';
    page += char(packet.size() % 255);
    return page + packet;
}

QByteArray vorbisHeader(quint32 rate)
{
    return "\x01vorbis" + le32(0) + QByteArray(1, '\x02') + le32(rate) + QByteArray(13, '\0');
}

// The identification page, audio pages of these sizes, the last ending at
// these frames.
QByteArray ogg(quint32 rate, const QList<QPair<qint64, qsizetype>> &pages)
{
    QByteArray file = oggPage(0, vorbisHeader(rate));
    for (const auto &[granule, size] : pages)
        file += oggPage(granule, QByteArray(size, '\x22'));
    return file;
}

} // namespace

class TestChimePlan : public QObject
{
    Q_OBJECT

private slots:
    void lengthFromTheHeadersOnly_data();
    void lengthFromTheHeadersOnly();
    void attemptsAndTheLine_data();
    void attemptsAndTheLine();

private:
    QTemporaryDir folder;
};

void TestChimePlan::lengthFromTheHeadersOnly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparse"); // the file's size, with a hole after the bytes; 0 for none
    QTest::addColumn<std::optional<qint64>>("length");

    const std::optional<qint64> none;
    Wav wav;
    QTest::newRow("WAV, 1 s") << wav.bytes() << qint64(0) << std::optional<qint64>(1000);
    Wav stereo;
    stereo.rate = 44100;
    stereo.channels = 2;
    stereo.dataBytes = 44100 * 4 * 5 / 2;
    QTest::newRow("WAV, stereo, 2.5 s") << stereo.bytes() << qint64(0) << std::optional<qint64>(2500);
    Wav lying = wav;
    lying.byteRateField = 1;
    QTest::newRow("WAV, the byte-rate field lies") << lying.bytes() << qint64(0) << std::optional<qint64>(1000);
    Wav listed = wav;
    listed.before = "LIST" + le32(5) + "INFOx" + '\0'; // odd-sized, padded
    QTest::newRow("WAV, an odd-sized chunk before the data") << listed.bytes() << qint64(0)
                                                             << std::optional<qint64>(1000);
    Wav overstated = wav;
    overstated.declared = 0x7ffffff0;
    QTest::newRow("WAV, more data declared than there is") << overstated.bytes() << qint64(0)
                                                           << std::optional<qint64>(1000);
    Wav long90;
    long90.bits = 8;
    long90.dataBytes = 8000 * 90;
    QTest::newRow("WAV, 90 s: not capped") << long90.bytes() << qint64(0) << std::optional<qint64>(90000);
    // The header says 10 s; 1000 bytes a second bound it to the file's size.
    Wav slow = wav;
    slow.rate = 100;
    slow.bits = 8;
    slow.dataBytes = 1000;
    QTest::newRow("WAV, slower than any sound: the file's size bounds it")
        << slow.bytes() << qint64(0) << std::optional<qint64>(slow.bytes().size());
    // 1 GiB, nearly all a hole: known from its headers, never read whole.
    Wav huge = wav;
    huge.dataBytes = 0;
    huge.declared = 1u << 30;
    QTest::newRow("WAV, a 1 GiB file") << huge.bytes() << qint64(huge.bytes().size()) + (1 << 30)
                                       << std::optional<qint64>(qint64(1 << 30) * 1000 / 16000);
    Wav noData = wav;
    noData.data = false;
    QTest::newRow("WAV, no data chunk") << noData.bytes() << qint64(0) << none;
    Wav noFormat = wav;
    noFormat.fmt = false;
    QTest::newRow("WAV, no format chunk") << noFormat.bytes() << qint64(0) << none;
    QTest::newRow("WAV, truncated header") << wav.bytes().left(30) << qint64(0) << none;
    QTest::newRow("empty") << QByteArray() << qint64(0) << none;
    QTest::newRow("not a sound") << QByteArray("just text, of some length\n").repeated(40) << qint64(0) << none;

    QTest::newRow("Ogg, 3 s") << ogg(44100, {{44100, 4000}, {3 * 44100, 4000}}) << qint64(0)
                              << std::optional<qint64>(3000);
    QTest::newRow("Ogg, the last page ends no packet: the one before")
        << ogg(48000, {{48000 * 2, 4000}, {-1, 3000}}) << qint64(0) << std::optional<qint64>(2000);
    QTest::newRow("Ogg, a last page of 20 KB") << ogg(8000, {{8000, 4000}, {8000 * 12, 20000}}) << qint64(0)
                                               << std::optional<qint64>(12000);
    // frames * 1000 would overflow; no more frames than the file can hold.
    const QByteArray crafted = ogg(1, {{Q_INT64_C(0x7fffffffffffffff), 4000}});
    QTest::newRow("Ogg, a granule position that overflows")
        << crafted << qint64(0) << std::optional<qint64>(qint64(crafted.size()) * 4096 * 1000);
    const QByteArray beyond = ogg(44100, {{Q_INT64_C(1) << 40, 4000}});
    QTest::newRow("Ogg, more frames than its bytes can hold")
        << beyond << qint64(0) << std::optional<qint64>(qint64(beyond.size()) * 4096 * 1000 / 44100);
    // As oggenc makes a chime every 10 s: 130 bytes a second.
    QTest::newRow("Ogg, 90 s mostly of silence in 12 KB")
        << ogg(44100, {{44100 * 30, 4000}, {44100 * 60, 4000}, {44100 * 90, 4000}}) << qint64(0)
        << std::optional<qint64>(90000);
    QTest::newRow("Ogg, rate 0") << ogg(0, {{44100, 4000}}) << qint64(0) << none;
    QTest::newRow("Ogg, no Vorbis header") << oggPage(0, "\x01opus-ish").append(oggPage(44100, "x")) << qint64(0)
                                           << none;
}

void TestChimePlan::lengthFromTheHeadersOnly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparse);
    QFETCH(std::optional<qint64>, length);

    QFile file(folder.filePath(QStringLiteral("sound")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    if (sparse)
        QVERIFY(file.resize(sparse));
    file.close();
    // -1 for none, so that a failure shows both.
    QCOMPARE(soundLengthMs(file.fileName()).value_or(-1), length.value_or(-1));
}

void TestChimePlan::attemptsAndTheLine_data()
{
    using O = ChimePlan::Outcome;
    QTest::addColumn<bool>("chime");    // in the folder
    QTest::addColumn<bool>("theme");    // the theme has its sound
    QTest::addColumn<QList<ChimePlan::Result>>("results"); // how each attempt ends, in turn
    QTest::addColumn<QStringList>("attempts");              // "chime", "chime alsa", "theme", "theme alsa"
    QTest::addColumn<QString>("line");

    const auto result = [](O outcome, const QString &driver, const QString &reason) {
        ChimePlan::Result made;
        made.outcome = outcome;
        made.driver = driver;
        made.reason = reason;
        return made;
    };
    const ChimePlan::Result played = result(O::Played, "pulse", {});
    const ChimePlan::Result noServer = result(O::DeviceFault, "pulse", "libcanberra: Not available");
    const ChimePlan::Result noCard = result(O::DeviceFault, "alsa", "libcanberra: Invalid argument");
    const ChimePlan::Result hung = result(O::DeviceFault, {}, "the sound player did not answer in 4 s");
    const ChimePlan::Result damaged = result(O::FileFault, "pulse", "libcanberra: File or data corrupt");
    const ChimePlan::Result noLibrary =
        result(O::LibraryFault, {}, "cannot run /x/budilnik-chime: No such file or directory");
    const QString cannot = "cannot play \"tada.wav\"";
    const QString instead = "; playing the sound theme's \"alarm-clock-elapsed\" instead";
    const QString nor = ", nor the sound theme's \"alarm-clock-elapsed\": ";

    QTest::newRow("played at once") << true << true << QList{played} << QStringList{"chime"} << "";
    QTest::newRow("no server: ALSA plays") << true << true << QList{noServer, played}
                                           << QStringList{"chime", "chime alsa"} << "";
    // The first attempt reported another driver: ALSA is still tried.
    QTest::newRow("hung, no driver said: ALSA plays")
        << true << true << QList{hung, played} << QStringList{"chime", "chime alsa"} << "";
    QTest::newRow("ALSA was the driver: no second ALSA attempt")
        << true << true << QList{noCard, noCard} << QStringList{"chime", "theme"}
        << cannot + nor + "libcanberra: Invalid argument";
    QTest::newRow("damaged: no device retry") << true << true << QList{damaged, played}
                                              << QStringList{"chime", "theme"}
                                              << cannot + ": libcanberra: File or data corrupt" + instead;
    QTest::newRow("the helper cannot run: one attempt")
        << true << true << QList{noLibrary} << QStringList{"chime"}
        << cannot + ": cannot run /x/budilnik-chime: No such file or directory";
    QTest::newRow("missing, no theme: no attempt")
        << false << false << QList<ChimePlan::Result>() << QStringList()
        << cannot + ": it is not in /s, and the sound theme has no \"alarm-clock-elapsed\" either";
    QTest::newRow("missing: the theme plays") << false << true << QList{played} << QStringList{"theme"}
                                              << "no \"tada.wav\" in /s," + instead.mid(1);
}

void TestChimePlan::attemptsAndTheLine()
{
    QFETCH(bool, chime);
    QFETCH(bool, theme);
    QFETCH(QList<ChimePlan::Result>, results);
    QFETCH(QStringList, attempts);
    QFETCH(QString, line);

    ChimePlan plan("tada.wav", chime ? "/s/tada.wav" : "", "/s", theme ? "/t/alarm.oga" : "");
    QStringList made;
    for (const ChimePlan::Result &result : results) {
        const std::optional<ChimePlan::Attempt> attempt = plan.next();
        QVERIFY(attempt);
        QCOMPARE(attempt->file, attempt->sound == ChimePlan::Sound::Chime ? "/s/tada.wav" : "/t/alarm.oga");
        made << QString(attempt->sound == ChimePlan::Sound::Chime ? "chime" : "theme")
                    + (attempt->alsa ? " alsa" : "");
        plan.record(result);
    }
    QVERIFY(!plan.next());
    QCOMPARE(made, attempts);
    QCOMPARE(plan.heard(), !results.isEmpty() && results.last().outcome == ChimePlan::Outcome::Played);
    QCOMPARE(plan.line(), line);
}

BUDILNIK_TEST_MAIN(TestChimePlan)
#include "tst_chimeplan.moc"
