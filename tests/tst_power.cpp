// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tclock.h"
#include "testmain.h"
#include "tpower.h"
#include "wakeinstant.h"
#include "zonewatch.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <ctime>

namespace {
QDateTime fakeNow;

QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

void setZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}
} // namespace

class TestPower : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void instant_data();
    void instant();
    void recomputedWhileArmed_data();
    void recomputedWhileArmed();
    void zoneWatchSeesANewLocaltime();
    void nothingIsSetBeforeArmingOrAfterTheAlarm();
};

void TestPower::initTestCase()
{
    // Without CAP_WAKE_ALARM the session's services are asked: there are none.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    TClock::setSourceForTesting([] { return fakeNow; });
}

void TestPower::cleanupTestCase()
{
    TClock::setSourceForTesting(nullptr);
}

void TestPower::cleanup()
{
    TPower::instance().rings();
    TPower::instance().acknowledged();
}

// Instants in UTC; "now" is when OK arms, the zone's wall clock is what
// the alarm's hour and minute mean.
void TestPower::instant_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QDateTime>("expected");

    const QByteArray berlin = "Europe/Berlin";
    // Winter in Berlin: local time is UTC+1.
    QTest::newRow("before the minute: today")
        << berlin << utc("2026-12-18T13:29:59Z") << 14 << 30 << utc("2026-12-18T13:30:00Z");
    QTest::newRow("inside the minute: its start, today")
        << berlin << utc("2026-12-18T13:30:59Z") << 14 << 30 << utc("2026-12-18T13:30:00Z");
    QTest::newRow("after the minute: tomorrow")
        << berlin << utc("2026-12-18T13:31:00Z") << 14 << 30 << utc("2026-12-19T13:30:00Z");
    QTest::newRow("midnight, armed at noon")
        << berlin << utc("2026-12-17T11:00:00Z") << 0 << 0 << utc("2026-12-17T23:00:00Z");
    QTest::newRow("midnight, armed a second before")
        << berlin << utc("2026-12-17T22:59:59Z") << 0 << 0 << utc("2026-12-17T23:00:00Z");
    QTest::newRow("midnight, armed a minute after")
        << berlin << utc("2026-12-17T23:01:00Z") << 0 << 0 << utc("2026-12-18T23:00:00Z");
    QTest::newRow("across the year")
        << berlin << utc("2026-12-31T22:30:00Z") << 7 << 0 << utc("2027-01-01T06:00:00Z");
    // 29 March 2026: 2:00 CET is 3:00 CEST; 2:00-2:59 never shows.
    QTest::newRow("spring: a minute in the gap is the gap's end")
        << berlin << utc("2026-03-28T21:00:00Z") << 2 << 30 << utc("2026-03-29T01:00:00Z");
    QTest::newRow("spring: the gap's first minute")
        << berlin << utc("2026-03-28T21:00:00Z") << 2 << 0 << utc("2026-03-29T01:00:00Z");
    QTest::newRow("spring: the minute before the gap")
        << berlin << utc("2026-03-28T21:00:00Z") << 1 << 59 << utc("2026-03-29T00:59:00Z");
    QTest::newRow("spring: the minute after the gap")
        << berlin << utc("2026-03-28T21:00:00Z") << 3 << 0 << utc("2026-03-29T01:00:00Z");
    QTest::newRow("spring: armed after the gap, the next day's")
        << berlin << utc("2026-03-29T01:00:30Z") << 2 << 30 << utc("2026-03-30T00:30:00Z");
    // 25 October 2026: 3:00 CEST is 2:00 CET; 2:00-2:59 shows twice.
    QTest::newRow("autumn: the first of a repeated minute")
        << berlin << utc("2026-10-24T20:00:00Z") << 2 << 30 << utc("2026-10-25T00:30:00Z");
    QTest::newRow("autumn: armed between the two, the second")
        << berlin << utc("2026-10-25T00:45:00Z") << 2 << 30 << utc("2026-10-25T01:30:00Z");
    QTest::newRow("autumn: armed after both, the next day's")
        << berlin << utc("2026-10-25T01:45:00Z") << 2 << 30 << utc("2026-10-26T01:30:00Z");
    QTest::newRow("autumn: the minute after the repeat")
        << berlin << utc("2026-10-24T20:00:00Z") << 3 << 0 << utc("2026-10-25T02:00:00Z");
    // Half an hour off UTC, and east of it: the day turns at 18:30 UTC.
    QTest::newRow("Kolkata: tomorrow in the zone, today in UTC")
        << QByteArray("Asia/Kolkata") << utc("2026-12-18T18:35:00Z") << 0 << 10
        << utc("2026-12-18T18:40:00Z");
    QTest::newRow("UTC") << QByteArray("UTC") << utc("2026-12-18T23:59:00Z") << 0 << 0
                         << utc("2026-12-19T00:00:00Z");
}

void TestPower::instant()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, now);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(QDateTime, expected);
    setZone(zone);
    const std::int64_t got = WakeInstant::next(now.toSecsSinceEpoch(), hour, minute);
    QCOMPARE(QDateTime::fromSecsSinceEpoch(got, QTimeZone::utc()), expected);
}

// What the timer's clock-change notice and the zone watch set off: the
// instant worked out again from the clock and zone of the moment.
void TestPower::recomputedWhileArmed_data()
{
    QTest::addColumn<QDateTime>("armedAt");
    QTest::addColumn<QDateTime>("clockThen");
    QTest::addColumn<QByteArray>("zoneThen");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime noon = utc("2026-12-17T11:00:00Z"); // armed for 0:00 in Berlin
    QTest::newRow("clock set forward, before the alarm")
        << noon << utc("2026-12-17T20:00:00Z") << QByteArray("Europe/Berlin")
        << utc("2026-12-17T23:00:00Z");
    QTest::newRow("clock set forward past the alarm")
        << noon << utc("2026-12-18T02:00:00Z") << QByteArray("Europe/Berlin")
        << utc("2026-12-18T23:00:00Z");
    QTest::newRow("clock set back a day")
        << noon << utc("2026-12-16T11:00:00Z") << QByteArray("Europe/Berlin")
        << utc("2026-12-16T23:00:00Z");
    QTest::newRow("clock set back an hour")
        << noon << utc("2026-12-17T10:00:00Z") << QByteArray("Europe/Berlin")
        << utc("2026-12-17T23:00:00Z");
    QTest::newRow("zone moved west") << noon << noon << QByteArray("America/New_York")
                                     << utc("2026-12-18T05:00:00Z");
    QTest::newRow("zone moved east") << noon << noon << QByteArray("Asia/Tokyo")
                                     << utc("2026-12-17T15:00:00Z");
}

void TestPower::recomputedWhileArmed()
{
    QFETCH(QDateTime, armedAt);
    QFETCH(QDateTime, clockThen);
    QFETCH(QByteArray, zoneThen);
    QFETCH(QDateTime, expected);
    setZone("Europe/Berlin");
    fakeNow = armedAt;
    TPower &power = TPower::instance();
    power.armed(0, 0);
    QVERIFY(power.wakeUpAt());
    QCOMPARE(QDateTime::fromSecsSinceEpoch(*power.wakeUpAt(), QTimeZone::utc()),
             utc("2026-12-17T23:00:00Z"));
    fakeNow = clockThen;
    setZone(zoneThen);
    power.recompute();
    QVERIFY(power.wakeUpAt());
    QCOMPARE(QDateTime::fromSecsSinceEpoch(*power.wakeUpAt(), QTimeZone::utc()), expected);
}

// A new /etc/localtime, as timedatectl writes it (a link renamed into
// place) and as dpkg-reconfigure does (written over); other files in the
// folder are not the zone.
void TestPower::zoneWatchSeesANewLocaltime()
{
    QTemporaryDir etc;
    QVERIFY(etc.isValid());
    ZoneWatch watch;
    QVERIFY(watch.start(etc.path()));
    QSignalSpy changed(&watch, &ZoneWatch::changed);

    QVERIFY(QFile::link(QStringLiteral("/usr/share/zoneinfo/Asia/Tokyo"),
                        etc.filePath(QStringLiteral(".localtime.new"))));
    QVERIFY(QFile::rename(etc.filePath(QStringLiteral(".localtime.new")),
                          etc.filePath(QStringLiteral("localtime"))));
    QVERIFY(changed.wait());

    changed.clear();
    QFile other(etc.filePath(QStringLiteral("hostname")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("host\n");
    other.close();
    QVERIFY(!changed.wait(300));

    QVERIFY(QFile::remove(etc.filePath(QStringLiteral("localtime"))));
    QFile written(etc.filePath(QStringLiteral("localtime")));
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.write("TZif");
    written.close();
    QVERIFY(changed.wait());

    watch.stop();
    changed.clear();
    QVERIFY(QFile::remove(etc.filePath(QStringLiteral("localtime"))));
    QVERIFY(!changed.wait(300));
}

void TestPower::nothingIsSetBeforeArmingOrAfterTheAlarm()
{
    setZone("Europe/Berlin");
    fakeNow = utc("2026-12-17T11:00:00Z");
    TPower &power = TPower::instance();
    QVERIFY(!power.wakeUpAt());
    power.armed(7, 30);
    QVERIFY(power.wakeUpAt());
    power.rings();
    QVERIFY(!power.wakeUpAt());
    // A clock step after the alarm sets nothing again.
    power.recompute();
    QVERIFY(!power.wakeUpAt());
}

BUDILNIK_TEST_MAIN(TestPower)
#include "tst_power.moc"
