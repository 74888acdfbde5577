#include "mmsystem.h"
#include "tclock.h"
#include "tform1.h"
#include "tform2.h"
#include "testmain.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {
QDateTime fakeNow;

struct SoundRequest
{
    QString name;
    void *module;
    unsigned flags;
};
QList<SoundRequest> sounds;
} // namespace

class TestAlarm : public QObject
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

    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};

void TestAlarm::initTestCase()
{
    TClock::setSource([] { return fakeNow; });
    setPlaySoundHook([](const char *name, void *module, unsigned flags) {
        sounds.append({QString::fromLatin1(name), module, flags});
        return true;
    });
}

void TestAlarm::cleanupTestCase()
{
    TClock::setSource(nullptr);
    setPlaySoundHook({});
}

void TestAlarm::init()
{
    fakeNow = QDateTime(QDate(2026, 12, 18), QTime(14, 30, 10));
    sounds.clear();
    AlarmHour = AlarmMinute = 0;
    form1 = std::make_unique<TForm1>();
    Form1 = form1.get();
    form2 = std::make_unique<TForm2>();
    Form2 = form2.get();
    form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(form1.get()));
}

void TestAlarm::cleanup()
{
    form2.reset();
    form1.reset();
    Form1 = nullptr;
    Form2 = nullptr;
}

void TestAlarm::press(TUpDown *upDown, bool up, int times)
{
    auto *arrow = upDown->findChild<QToolButton *>(up ? "up" : "down");
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(arrow, Qt::LeftButton);
}

void TestAlarm::arm(int hour, int minute)
{
    form1->UpDown1->setPosition(hour);
    form1->UpDown2->setPosition(minute);
    QTest::mouseClick(form1->Button1, Qt::LeftButton);
}

void TestAlarm::tickAt(QTime time)
{
    fakeNow.setTime(time);
    form1->Timer1Timer();
}

void TestAlarm::upDownEcho_data()
{
    QTest::addColumn<int>("ups");
    QTest::addColumn<int>("downs");
    QTest::addColumn<QString>("echo");
    QTest::newRow("unpressed") << 0 << 0 << "";
    QTest::newRow("refused at 0 writes nothing") << 0 << 1 << "";
    QTest::newRow("back to 0") << 1 << 1 << "00";
    QTest::newRow("9") << 9 << 0 << "09";
    QTest::newRow("10") << 10 << 0 << "10";
    QTest::newRow("24") << 24 << 0 << "24";
    QTest::newRow("100") << 100 << 0 << "100";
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
    AlarmHour = AlarmMinute = 7;
    QTest::mouseClick(form1->Button1, Qt::LeftButton);
    QCOMPARE(AlarmHour, 0);
    QCOMPARE(AlarmMinute, 0);
    QCOMPARE(form1->Timer1->tag(), 1);
    tickAt(QTime(23, 59, 59));
    QVERIFY(form2->isHidden());
    tickAt(QTime(0, 0, 2));
    QVERIFY(form2->isVisible());
}

void TestAlarm::firesOnTheFirstArmedTickOfTheMinute()
{
    arm(14, 30);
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
    for (const QTime time : {QTime(14, 30, 13), QTime(14, 31), QTime(23, 59, 58), QTime(0, 0, 1),
                             QTime(14, 28, 59), QTime(13, 29), QTime(15, 29)}) {
        tickAt(time);
        QVERIFY2(form2->isHidden(), qPrintable(time.toString()));
        QCOMPARE(form1->Timer1->tag(), 1);
        // An armed tick neither writes the clock nor blinks the colon.
        QCOMPARE(form1->Label2->caption(), "30");
        QVERIFY(form1->Label3->visible());
    }
    fakeNow = fakeNow.addDays(1);
    tickAt(QTime(14, 29, 2));
    QVERIFY(form2->isVisible());
    QCOMPARE(sounds.size(), 1);
}

void TestAlarm::rearmingInTheSameMinuteFiresAgain()
{
    arm(14, 30);
    tickAt(QTime(14, 30, 13));
    QTest::mouseClick(form2->Button1, Qt::LeftButton);
    QVERIFY(form1->isVisible());

    QTest::mouseClick(form1->Button1, Qt::LeftButton);
    QCOMPARE(form1->Timer1->tag(), 1);
    tickAt(QTime(14, 30, 16));
    QVERIFY(form2->isVisible());
    QCOMPARE(sounds.size(), 2);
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
    QTest::newRow("markup") << "<b>Чай</b> <img src=\"/etc/x.png\"> <a href=\"x\">ссылка</a>";
    QTest::newRow("long") << QString("Очень длинное сообщение ").repeated(8);
}

void TestAlarm::alertShowsTheMessageOfTheMoment()
{
    QFETCH(QString, message);

    form1->Edit1->setText("Прочитано при нажатии OK");
    arm(14, 30);
    form1->Edit1->setText(message); // read when the alert comes, not when armed
    tickAt(QTime(14, 30, 13));

    QCOMPARE(form2->Label1->caption(), message);
    QCOMPARE(form2->Label1->textFormat(), Qt::PlainText);
    QCOMPARE(sounds.size(), 1);
    // One line, growing to the right from its place.
    QCOMPARE(form2->Label1->pos(), QPoint(103, 15));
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
        QEvent event(type);
        QApplication::sendEvent(form2.get(), &event);
    }
    QCOMPARE(sounds.size(), 1);

    QTest::mouseClick(form2->Button1, Qt::LeftButton);
    arm(14, 30);
    tickAt(QTime(14, 30, 16));
    QCOMPARE(sounds.size(), 2);
}

void TestAlarm::okBringsTheClockBack()
{
    press(form1->UpDown1, true, 14);
    press(form1->UpDown2, true, 30);
    QTest::mouseClick(form1->Button1, Qt::LeftButton);
    tickAt(QTime(14, 30, 13));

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
    QVERIFY(QTest::qWaitForWindowActive(form2.get()));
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
    QCOMPARE(QFontInfo(form2->Label1->font()).pixelSize(), 16);

    arm(14, 30);
    tickAt(QTime(14, 30, 13));
    QVERIFY(QTest::qWaitForWindowExposed(form2.get()));
    QCOMPARE(form2->frameGeometry(), QRect(735, 155, 308, 137));
}

BUDILNIK_TEST_MAIN(TestAlarm)
#include "tst_alarm.moc"
