// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "programforms.h"
#include "testmain.h"

#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {
// One PlaySoundA call as the test hook saw it. The name is converted to a QString at once, so an
// entry stays readable whatever becomes of the caller's buffer.
struct SoundRequest
{
    QString name;
    void *module;
    unsigned flags;
};
// Requests since the last init(), oldest first. It lives at file scope so that the hook, a lambda
// without captures, can append to it. Its size tells a test how many times the alarm has sounded.
QList<SoundRequest> sounds;
} // namespace

// Qt Test calls the private slots by itself: init() and cleanup() run around each test function
// and each data row, so a row starts with new forms in clock mode at 14:30:10. The helpers below
// the slots drive the forms through their own controls and timer handler.
class TestAlarm : public ProgramForms
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void upDownEcho_data();
    void upDownEcho();
    void okWithNoPressArmsMidnight();
    void firesOnTheFirstArmedTickOfTheMinute();
    void firesOnlyAtTheAlarmMinute();
    void rearmingInTheSameMinuteFiresAgain();
    void clockJumps_data();
    void clockJumps();
    void clockRunsOnWithinATick_data();
    void clockRunsOnWithinATick();
    void impossibleTimeIsRefused_data();
    void impossibleTimeIsRefused();
    void alertShowsTheMessageOfTheMoment_data();
    void alertShowsTheMessageOfTheMoment();
    void activationRunsOncePerShowing();
    void okBringsTheClockBack();
    void closingTheAlertBringsTheClockBack();
    void keyboardAcknowledges_data();
    void keyboardAcknowledges();
    void alertLayout();

private:
    void press(TUpDown *upDown, bool up, int times = 1);
    void arm(int hour, int minute);
    void tickAt(QTime time);
    bool readFirst(TForm *form);
};

// Runs once, before the first init(), so the forms are built with the fake clocks and the sound
// hook already in place. The hook answers true without playing anything.
void TestAlarm::initTestCase()
{
    installClocks([](const char *name, void *module, unsigned flags) {
        sounds.append({QString::fromLatin1(name), module, flags});
        return true;
    });
}

void TestAlarm::cleanupTestCase()
{
    restoreClocks();
}

// AlarmHour and AlarmMinute are globals that outlive the forms, so they are put back to 0 here
// along with the list of sounds. The wait for exposure comes last, so that the clicks of a test go
// to a window that is on the screen.
void TestAlarm::init()
{
    sounds.clear();
    AlarmHour = AlarmMinute = 0;
    makeForms();
    QVERIFY(QTest::qWaitForWindowExposed(form1.get()));
}

void TestAlarm::cleanup()
{
    dropForms();
}

// Clicks the real arrow button, found by its object name, so the control's own press handling runs
// and writes the echo label. With times 0 nothing is clicked, which the rows without presses rely
// on.
void TestAlarm::press(TUpDown *upDown, bool up, int times)
{
    auto *arrow = upDown->findChild<QToolButton *>(up ? "up" : "down");
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(arrow, Qt::LeftButton);
}

// Sets both positions directly, then clicks OK, so the form itself decides whether to arm. The
// values are not checked here: impossibleTimeIsRefused() passes 24, 60 and 100 through it. The
// click needs form1 visible with its input guard run out, hence readFirst() before arming a second
// time.
void TestAlarm::arm(int hour, int minute)
{
    form1->UpDown1->setPosition(hour);
    form1->UpDown2->setPosition(minute);
    QTest::mouseClick(form1->Button1, Qt::LeftButton);
}

// Runs one timer tick by hand, with no waiting for the real interval. Only the time of day changes
// and the date stays, so a smaller time than the last is a step back within the same day, not the
// next day.
void TestAlarm::tickAt(QTime time)
{
    fakeNow.setTime(time);
    form1->Timer1Timer();
}

// A window that came up on its own takes presses once the person can have
// seen it: wait until it is on the screen with the keyboard, then let the
// input guard's time pass.
bool TestAlarm::readFirst(TForm *form)
{
    if (!QTest::qWaitForWindowExposed(form) || !QTest::qWaitForWindowActive(form))
        return false;
    // The guard's clock stands still by itself, so without this step a press would come 0 ms after
    // the window showed. It must follow the waits, because the guard counts from the showing.
    GuardClock::advance(TInputGuard::KeyGuardMs);
    return true;
}

void TestAlarm::upDownEcho_data()
{
    QTest::addColumn<int>("ups");
    QTest::addColumn<int>("downs");
    QTest::addColumn<QString>("echo");
    QTest::newRow("unpressed") << 0 << 0 << "";
    // A press that cannot move the position leaves the label empty. The next row ends at 0 as
    // well, but through 1, and so shows "00".
    QTest::newRow("refused at 0 writes nothing") << 0 << 1 << "";
    QTest::newRow("back to 0") << 1 << 1 << "00";
    QTest::newRow("9") << 9 << 0 << "09";
    QTest::newRow("10") << 10 << 0 << "10";
    QTest::newRow("24") << 24 << 0 << "24";
    QTest::newRow("100") << 100 << 0 << "100";
    // The range ends at 100: the 101st press changes nothing and the label keeps "100".
    QTest::newRow("refused at 100") << 101 << 0 << "100";
}

void TestAlarm::upDownEcho()
{
    QFETCH(int, ups);
    QFETCH(int, downs);
    QFETCH(QString, echo);

    press(form1->UpDown1, true, ups);
    press(form1->UpDown1, false, downs);
    QCOMPARE(form1->Label4->caption(), echo);
    press(form1->UpDown2, true, ups);
    press(form1->UpDown2, false, downs);
    QCOMPARE(form1->Label5->caption(), echo);
}

void TestAlarm::okWithNoPressArmsMidnight()
{
    // 7 differs from the 0 that init() leaves, so the checks below prove that OK wrote both
    // values.
    AlarmHour = AlarmMinute = 7;
    QTest::mouseClick(form1->Button1, Qt::LeftButton);
    QCOMPARE(AlarmHour, 0);
    QCOMPARE(AlarmMinute, 0);
    QCOMPARE(form1->Timer1->tag(), 1);
    tickAt(QTime(23, 59, 59));
    QVERIFY(form2->isHidden());
    // The date is still the 18th, so this tick goes back from 23:59:59 to 00:00:02 of the same
    // day. It must ring because it falls inside the alarm minute 00:00.
    tickAt(QTime(0, 0, 2));
    QVERIFY(form2->isVisible());
}

void TestAlarm::firesOnTheFirstArmedTickOfTheMinute()
{
    arm(14, 30);
    // Tag 1 means armed, with a tick every 3000 ms; tag 0 means clock mode, with a tick every 1000
    // ms. The form hides on arming, and the alert and its sound wait for a tick, even though 14:30
    // is already the current minute.
    QCOMPARE(form1->Timer1->tag(), 1);
    QCOMPARE(form1->Timer1->interval(), 3000);
    QVERIFY(form1->isHidden());
    QVERIFY(form2->isHidden());
    QVERIFY(sounds.isEmpty());

    tickAt(QTime(14, 30, 13));
    QVERIFY(form2->isVisible());
    QCOMPARE(form1->Timer1->tag(), 0);
    QCOMPARE(form1->Timer1->interval(), 1000);
    QVERIFY(form1->isHidden());
    QCOMPARE(sounds.size(), 1);
    QCOMPARE(sounds[0].name, "tada.wav");
    QCOMPARE(sounds[0].module, nullptr);
    QCOMPARE(sounds[0].flags, SND_ASYNC);

    // Back in clock mode, the hidden clock catches up.
    tickAt(QTime(14, 31, 0));
    QCOMPARE(form1->Label2->caption(), "31");
    QCOMPARE(sounds.size(), 1);
}

void TestAlarm::firesOnlyAtTheAlarmMinute()
{
    arm(14, 29); // a minute ago: tomorrow
    const QDate today = fakeNow.date();
    const QDate tomorrow = today.addDays(1);
    for (const QDateTime &time :
         {QDateTime(today, QTime(14, 30, 13)), QDateTime(today, QTime(14, 31)),
          QDateTime(today, QTime(23, 59, 58)), QDateTime(tomorrow, QTime(0, 0, 1)),
          QDateTime(tomorrow, QTime(13, 29)), QDateTime(tomorrow, QTime(14, 28, 59))}) {
        fakeNow = time;
        form1->Timer1Timer();
        QVERIFY2(form2->isHidden(), qPrintable(time.toString()));
        QCOMPARE(form1->Timer1->tag(), 1);
        // An armed tick neither writes the clock nor blinks the colon.
        QCOMPARE(form1->Label2->caption(), "30");
        QVERIFY(form1->Label3->visible());
    }
    // The loop left the date at tomorrow, so this is 14:29:02 of the next day, three seconds after
    // the last silent tick.
    tickAt(QTime(14, 29, 2));
    QVERIFY(form2->isVisible());
    QCOMPARE(sounds.size(), 1);
}

void TestAlarm::rearmingInTheSameMinuteFiresAgain()
{
    arm(14, 30);
    tickAt(QTime(14, 30, 13));
    QVERIFY(readFirst(form2.get()));
    QTest::mouseClick(form2->Button1, Qt::LeftButton);
    QVERIFY(form1->isVisible());

    // The clock has just come up again and has a guard of its own to wait out. The positions still
    // hold 14 and 30, so OK alone arms the same minute.
    QVERIFY(readFirst(form1.get()));
    QTest::mouseClick(form1->Button1, Qt::LeftButton);
    QCOMPARE(form1->Timer1->tag(), 1);
    tickAt(QTime(14, 30, 16));
    QVERIFY(form2->isVisible());
    QCOMPARE(sounds.size(), 2);
}

// Armed at one moment, then ticks at the given local times, with whatever
// gaps a suspend or a clock change leaves between them. The alarm comes on
// the tick numbered `rings`, or never (-1), and once only.
void TestAlarm::clockJumps_data()
{
    QTest::addColumn<QDateTime>("armedAt");
    QTest::addColumn<QTime>("alarm");
    QTest::addColumn<QList<QDateTime>>("ticks");
    QTest::addColumn<int>("rings");

    const QDate day(2026, 12, 18);
    const auto at = [day](int h, int m, int s, int days = 0) {
        return QDateTime(day.addDays(days), QTime(h, m, s));
    };
    // Europe/Berlin skips 02:00-03:00 on 29 March 2026 and repeats it on
    // 25 October; the ticks are instants shown in that zone's wall-clock time.
    const QTimeZone berlin("Europe/Berlin");
    const auto spring = [berlin](int h, int m, int s) {
        return QDateTime(QDate(2026, 3, 29), QTime(h, m, s), berlin);
    };
    // The step is built from 01:00 UTC because the wall-clock times around it occur twice and
    // would be ambiguous.
    const QDateTime autumnStep = QDateTime(QDate(2026, 10, 25), QTime(1, 0), QTimeZone::utc()).toTimeZone(berlin);
    // Seconds count real time from the step: -1200 is the first 02:40, 1 is 02:00:01 after the
    // clock went back, and 1802 is the second 02:30:02.
    const auto autumn = [autumnStep](int secondsFromStep) { return autumnStep.addSecs(secondsFromStep); };

    // Ticks 0 and 1 come before 7:02, tick 2 at 7:02:01 rings, and tick 3 in the same minute must
    // not ring again.
    QTest::newRow("normal") << at(7, 0, 10) << QTime(7, 2)
                            << QList{at(7, 0, 13), at(7, 1, 58), at(7, 2, 1), at(7, 2, 4)} << 2;
    // No tick falls inside 7:02, but it lies between 7:01:40 and 8:30:00, so the first tick after
    // the gap rings.
    QTest::newRow("jump over the minute") << at(7, 0, 10) << QTime(7, 2)
                                          << QList{at(7, 1, 40), at(8, 30, 0), at(8, 30, 3)} << 1;
    // The first stretch to be checked begins at the moment of arming: 7:02 lies between 7:01:59
    // and 7:05:00, so tick 0 rings.
    QTest::newRow("jump over it before the first tick") << at(7, 1, 59) << QTime(7, 2)
                                                        << QList{at(7, 5, 0)} << 0;
    // Armed inside the alarm minute, and no tick comes in the rest of it.
    QTest::newRow("armed in the minute, then a suspend") << at(7, 2, 10) << QTime(7, 2)
                                                         << QList{at(8, 0, 0), at(8, 0, 3)} << 0;
    QTest::newRow("armed in the last 3 s of the minute")
        << QDateTime(day, QTime(0, 0, 58, 600)) << QTime(0, 0)
        << QList{QDateTime(day, QTime(0, 1, 1, 600)), QDateTime(day, QTime(0, 1, 4, 600))} << 0;
    QTest::newRow("jump into the minute") << at(6, 0, 10) << QTime(7, 2)
                                          << QList{at(6, 0, 13), at(7, 2, 30)} << 1;
    QTest::newRow("jump short of the minute") << at(6, 0, 10) << QTime(7, 2)
                                              << QList{at(6, 0, 13), at(7, 1, 59), at(7, 2, 2)} << 2;
    // Armed for tomorrow's 7:02; the clock steps back to before it today.
    QTest::newRow("jump back over the minute") << at(7, 5, 10) << QTime(7, 2)
                                               << QList{at(7, 5, 13), at(6, 59, 0), at(7, 1, 59)} << -1;
    // Armed for tomorrow, but the step back to 6:59 puts today's 7:02 ahead again, and it rings
    // there.
    QTest::newRow("jump back, then the minute comes") << at(7, 5, 10) << QTime(7, 2)
                                                      << QList{at(6, 59, 0), at(7, 2, 1), at(7, 2, 4)} << 1;
    // The gap passes 7:02 on three later days, yet the alarm rings once.
    QTest::newRow("gap of days") << at(7, 0, 10) << QTime(7, 2)
                                 << QList{at(7, 0, 13), at(9, 0, 0, 3), at(9, 0, 3, 3)} << 1;
    QTest::newRow("gap of days, armed for tomorrow") << at(7, 5, 10) << QTime(7, 2)
                                                     << QList{at(6, 0, 0, 2), at(6, 0, 3, 2)} << 0;
    QTest::newRow("gap just short of tomorrow") << at(7, 5, 10) << QTime(7, 2)
                                                << QList{at(7, 1, 0, 1), at(7, 1, 3, 1)} << -1;
    // The ticks are three real seconds apart, but the wall clock goes from 01:59:58 to 03:00:01
    // and 02:30 is not shown that day. The alarm rings on the first tick past the gap.
    QTest::newRow("DST spring, alarm in the skipped hour")
        << spring(1, 50, 0) << QTime(2, 30) << QList{spring(1, 59, 58), spring(3, 0, 1)} << 1;
    QTest::newRow("DST spring, alarm after the skipped hour")
        << spring(1, 50, 0) << QTime(3, 1) << QList{spring(1, 59, 58), spring(3, 0, 1), spring(3, 1, 1)} << 2;
    // 02:30 comes twice; the armed alarm rings at the first, once.
    QTest::newRow("DST autumn, alarm in the repeated hour")
        << autumn(-3600 + 600) << QTime(2, 30)
        << QList{autumn(-1800 + 1), autumn(-2), autumn(1), autumn(1800 + 1)} << 0;
    // Armed in the first 02:40 for 02:30: the clock steps back to 02:00,
    // and the wall clock shows 02:30 once more before tomorrow.
    QTest::newRow("DST autumn, step back before the alarm")
        << autumn(-1200) << QTime(2, 30) << QList{autumn(-2), autumn(1), autumn(1799), autumn(1802)} << 3;
}

void TestAlarm::clockJumps()
{
    QFETCH(QDateTime, armedAt);
    QFETCH(QTime, alarm);
    QFETCH(QList<QDateTime>, ticks);
    QFETCH(int, rings);

    // The clock must be set before arming, since the moment of arming bounds what the first tick
    // checks.
    fakeNow = armedAt;
    arm(alarm.hour(), alarm.minute());
    for (int i = 0; i < ticks.size(); ++i) {
        fakeNow = ticks[i];
        form1->Timer1Timer();
        const QString when = ticks[i].toString(Qt::ISODate);
        // Nothing acknowledges the alert here, so it stays visible from the ringing tick to the
        // last. With rings at -1 it must stay hidden throughout.
        QCOMPARE(form2->isVisible(), rings >= 0 && i >= rings);
        QVERIFY2(sounds.size() == (rings >= 0 && i >= rings ? 1 : 0), qPrintable(when));
        QCOMPARE(form1->Timer1->tag(), rings >= 0 && i >= rings ? 0 : 1);
    }
}

// The clock runs on while a tick reads it: each read takes the next of the
// tick's instants, the last one again once they are used up. Whatever the
// tick reads, it must act on one moment.
void TestAlarm::clockRunsOnWithinATick_data()
{
    QTest::addColumn<QDateTime>("armedAt");
    QTest::addColumn<QTime>("alarm");
    QTest::addColumn<QList<QList<QDateTime>>>("ticks");
    QTest::addColumn<int>("rings");

    const QDate day(2026, 12, 18);
    const auto at = [day](int h, int m, int s, int ms = 0, int days = 0) {
        return QDateTime(day.addDays(days), QTime(h, m, s, ms));
    };
    // A tick that starts just before the alarm's minute is checked as the
    // minute before it; a suspend right after passes over the alarm.
    QTest::newRow("the minute starts within a tick, then a suspend")
        << at(7, 1, 50) << QTime(7, 2)
        << QList<QList<QDateTime>>{{at(7, 1, 59, 990), at(7, 2, 0, 10)}, {at(9, 0, 0)}} << 1;
    QTest::newRow("the day starts within a tick, then a suspend")
        << at(23, 59, 50) << QTime(0, 0)
        << QList<QList<QDateTime>>{{at(23, 59, 59, 990), at(0, 0, 0, 10, 1)}, {at(0, 30, 0, 0, 1)}} << 1;
    QTest::newRow("the minute starts within a tick, the next tick in it")
        << at(7, 1, 50) << QTime(7, 2)
        << QList<QList<QDateTime>>{{at(7, 1, 59, 990), at(7, 2, 0, 10)}, {at(7, 2, 2, 990)}} << 1;
    QTest::newRow("the minute ends within a tick")
        << at(7, 1, 50) << QTime(7, 2)
        << QList<QList<QDateTime>>{{at(7, 2, 59, 990), at(7, 3, 0, 10)}, {at(7, 3, 2, 990)}} << 0;
}

void TestAlarm::clockRunsOnWithinATick()
{
    QFETCH(QDateTime, armedAt);
    QFETCH(QTime, alarm);
    QFETCH(QList<QList<QDateTime>>, ticks);
    QFETCH(int, rings);

    fakeNow = armedAt;
    arm(alarm.hour(), alarm.minute());
    // Static, so that the clock source can use it without a capture. A row must give each tick at
    // least one instant, because the source reads first() when one is left.
    static QList<QDateTime> reads;
    TClock::setSourceForTesting([] { return reads.size() > 1 ? reads.takeFirst() : reads.first(); });
    // A failed check returns from the function at once, so the usual source is restored by a scope
    // guard; otherwise later tests would go on reading this list.
    const auto back = qScopeGuard([] { TClock::setSourceForTesting([] { return fakeNow; }); });
    for (int i = 0; i < ticks.size(); ++i) {
        reads = ticks[i];
        form1->Timer1Timer();
        const QString when = ticks[i].first().toString(Qt::ISODateWithMs);
        QVERIFY2(form2->isVisible() == (i >= rings), qPrintable(when));
        QCOMPARE(sounds.size(), i >= rings ? 1 : 0);
    }
}

void TestAlarm::impossibleTimeIsRefused_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::newRow("hour 24") << 24 << 0;
    QTest::newRow("minute 60") << 12 << 60;
    QTest::newRow("both 100") << 100 << 100;
}

void TestAlarm::impossibleTimeIsRefused()
{
    QFETCH(int, hour);
    QFETCH(int, minute);

    QString shown;
    // Queued before arm(), because the message box holds up the click in its own event loop. The
    // timer fires inside that loop, notes the text and accepts the box, which lets arm() return.
    // If no box is up, the text stays empty and the check after arm() fails.
    QTimer::singleShot(0, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    arm(hour, minute);
    QVERIFY2(shown.contains("0 до 23") && shown.contains("0 до 59"), qPrintable(shown));
    QCOMPARE(form1->Timer1->tag(), 0);
    QCOMPARE(form1->Timer1->interval(), 1000);
    QVERIFY(form1->isVisible());
    QCOMPARE(AlarmHour, 0);

    // The last valid time still arms.
    arm(23, 59);
    QCOMPARE(form1->Timer1->tag(), 1);
}

void TestAlarm::alertShowsTheMessageOfTheMoment_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("default") << "Введите сообщение";
    QTest::newRow("empty") << "";
    // Must appear letter for letter: no bold text, image or link.
    QTest::newRow("markup") << "<b>Чай</b> <img src=\"/etc/x.png\"> <a href=\"x\">ссылка</a>";
    // 24 characters repeated 8 times make 192, enough to show whether the label wraps.
    QTest::newRow("long") << QString("Очень длинное сообщение ").repeated(8);
}

void TestAlarm::alertShowsTheMessageOfTheMoment()
{
    QFETCH(QString, message);

    // A different text while arming, so that a message read too early would show up in the
    // comparison.
    form1->Edit1->setText("Прочитано при нажатии OK");
    arm(14, 30);
    form1->Edit1->setText(message); // read when the alert comes, not when armed
    tickAt(QTime(14, 30, 13));

    QCOMPARE(form2->Label1->caption(), message);
    QCOMPARE(form2->Label1->textFormat(), Qt::PlainText);
    QCOMPARE(sounds.size(), 1);
    // One line, growing to the right from its place.
    QCOMPARE(form2->Label1->pos(), QPoint(103, 15));
    // Less than two line heights means that the text has not wrapped.
    QVERIFY(form2->Label1->height() < 2 * form2->Label1->fontMetrics().height());
    if (!message.isEmpty())
        QVERIFY(form2->Label1->width() >= form2->Label1->fontMetrics().horizontalAdvance(message));
}

void TestAlarm::activationRunsOncePerShowing()
{
    arm(14, 30);
    tickAt(QTime(14, 30, 13));
    QCOMPARE(sounds.size(), 1);

    // The window system's activation arriving late, or coming back from
    // another program, does not play the sound again.
    for (const auto type : {QEvent::WindowActivate, QEvent::WindowDeactivate, QEvent::WindowActivate}) {
        // Sent straight to the form, so its handlers run at once without the real focus moving.
        // The alert has not been hidden in between, so this is still the same showing.
        QEvent event(type);
        QApplication::sendEvent(form2.get(), &event);
    }
    QCOMPARE(sounds.size(), 1);

    QVERIFY(readFirst(form2.get()));
    QTest::mouseClick(form2->Button1, Qt::LeftButton);
    QVERIFY(readFirst(form1.get()));
    arm(14, 30);
    tickAt(QTime(14, 30, 16));
    QCOMPARE(sounds.size(), 2);
}

void TestAlarm::okBringsTheClockBack()
{
    // Pressed arrow by arrow instead of through arm(), since the test also checks that the echo
    // labels keep "14" and "30" while the form is hidden.
    press(form1->UpDown1, true, 14);
    press(form1->UpDown2, true, 30);
    QTest::mouseClick(form1->Button1, Qt::LeftButton);
    tickAt(QTime(14, 30, 13));

    QVERIFY(readFirst(form2.get()));
    QTest::mouseClick(form2->Button1, Qt::LeftButton);
    QVERIFY(form2->isHidden());
    QVERIFY(form1->isVisible());
    QCOMPARE(form1->Timer1->tag(), 0);
    QCOMPARE(form1->UpDown1->position(), 14);
    QCOMPARE(form1->UpDown2->position(), 30);
    QCOMPARE(form1->Label4->caption(), "14");
    QCOMPARE(form1->Label5->caption(), "30");
}

void TestAlarm::closingTheAlertBringsTheClockBack()
{
    arm(14, 30);
    tickAt(QTime(14, 30, 13));
    QVERIFY(readFirst(form2.get())); // inside the guard a close does nothing
    QVERIFY(form2->close());
    QVERIFY(form2->isHidden());
    QVERIFY(form1->isVisible());
    QCOMPARE(form1->Timer1->tag(), 0);
}

void TestAlarm::keyboardAcknowledges_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("enter") << int(Qt::Key_Return);
    QTest::newRow("space") << int(Qt::Key_Space);
}

void TestAlarm::keyboardAcknowledges()
{
    QFETCH(int, key);

    arm(14, 30);
    tickAt(QTime(14, 30, 13));
    QVERIFY(readFirst(form2.get()));
    // keyClick() below addresses the button directly, so this check is what proves that a real key
    // press would reach it without a click first.
    QCOMPARE(QApplication::focusWidget(), form2->Button1);
    QTest::keyClick(form2->Button1, Qt::Key(key));
    QVERIFY(form2->isHidden());
    QVERIFY(form1->isVisible());
}

void TestAlarm::alertLayout()
{
    QCOMPARE(form2->caption(), "Form2");
    QVERIFY(form2->isHidden());
    QCOMPARE(form2->Button1->geometry(), QRect(96, 56, 89, 25));
    QCOMPARE(form2->Button1->caption(), "OK");
    QCOMPARE(form2->Label1->caption(), "");
    // QFontInfo reports the font actually in use, not merely the one asked for.
    QCOMPARE(QFontInfo(form2->Label1->font()).pixelSize(), 16);

    arm(14, 30);
    tickAt(QTime(14, 30, 13));
    QVERIFY(QTest::qWaitForWindowExposed(form2.get()));
    // frameGeometry() includes the window system's frame, so the expected size holds for the frame
    // the test display gives the window.
    QCOMPARE(form2->frameGeometry(), QRect(735, 155, 308, 137));
}

// The main it makes creates the Program object before the test object, as widgets need an
// application to exist first.
BUDILNIK_TEST_MAIN(TestAlarm)
#include "tst_alarm.moc"
