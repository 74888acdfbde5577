// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tclock.h"
#include "tform1.h"
#include "testmain.h"

#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The clock the window reads; each test sets it.
static QDateTime fakeNow;

// The tests build their own window with create() and mostly call Timer1Timer() directly, moving
// fakeNow between ticks instead of waiting. ShownHour, ShownMinute, AlarmHour and AlarmCheckedAt
// are not members of the window, so their values outlive it.
class TestTForm1 : public QObject
{
    Q_OBJECT

private slots:
    // The function reads fakeNow at every call, so a test changes the time for a window that
    // already exists by assigning to it.
    void initTestCase() { TClock::setSourceForTesting([] { return fakeNow; }); }
    void cleanupTestCase() { TClock::setSourceForTesting(nullptr); }
    // Runs before every test and every data row. 10:05:30 is why untouched labels read "10" and
    // "05" further down.
    void init() { fakeNow = QDateTime(QDate(2026, 3, 15), QTime(10, 5, 30)); }

    void startTexts_data();
    void startTexts();
    void datePanel_data();
    void datePanel();
    void tickRewritesOnlyWhatChanged();
    void colonBlinks();
    void midnight();
    void armedTickLeavesTheClock();
    void clockRunsWhileHidden();
    void layout_data();
    void layout();
    void windowPlacement();
    void texts();
    void clockDigitsFitTheirLabels();
    void startFocusAndTabOrder();

private:
    // Sets the global Form1 as well, which then points to the newest window. The caller owns the
    // window and it dies with the returned pointer. Set fakeNow first: the start texts and the
    // date panel are filled from it during construction.
    std::unique_ptr<TForm1> create()
    {
        auto form = std::make_unique<TForm1>();
        Form1 = form.get();
        return form;
    }
};

// The hour is written without a leading zero, the minute always with two digits. 0:07:59 must give
// "0" and "07": seconds are dropped, not rounded.
void TestTForm1::startTexts_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");
    QTest::newRow("10:05") << QTime(10, 5) << "10" << "05";
    QTest::newRow("9:00") << QTime(9, 0) << "9" << "00";
    QTest::newRow("0:07") << QTime(0, 7, 59) << "0" << "07";
    QTest::newRow("23:59") << QTime(23, 59) << "23" << "59";
}

void TestTForm1::startTexts()
{
    QFETCH(QTime, time);
    QFETCH(QString, hour);
    QFETCH(QString, minute);

    fakeNow.setTime(time);
    const auto form = create();
    QCOMPARE(form->Label1->caption(), hour);
    QCOMPARE(form->Label2->caption(), minute);
    QCOMPARE(form->Label3->caption(), ":");
    QVERIFY(form->Label3->visible());
    // Later ticks compare the time with these two, so they must match the labels from the start.
    QCOMPARE(ShownHour, time.hour());
    QCOMPARE(ShownMinute, time.minute());
    // Tag 0 is the state in which ticks drive the clock; armedTickLeavesTheClock() shows what 1
    // changes.
    QCOMPARE(form->Timer1->tag(), 0);
    QCOMPARE(form->Timer1->interval(), 1000);
    QVERIFY(form->Timer1->enabled());
}

// Tabs count from 0, months from 1: May is month 5 and tab 4. January and December cover both
// ends.
void TestTForm1::datePanel_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("tabText");
    QTest::newRow("january") << QDate(2027, 1, 1) << 0 << "Янв";
    QTest::newRow("may") << QDate(2026, 5, 9) << 4 << "Май";
    QTest::newRow("december") << QDate(2026, 12, 31) << 11 << "Дек";
}

void TestTForm1::datePanel()
{
    QFETCH(QDate, date);
    QFETCH(int, tab);
    QFETCH(QString, tabText);

    fakeNow.setDate(date);
    const auto form = create();
    QCOMPARE(form->Calendar1->date(), date);
    QCOMPARE(form->TabControl1->tabIndex(), tab);
    QCOMPARE(form->TabControl1->tabText(tab), tabText);
    QCOMPARE(form->SpinEdit1->value(), date.year());
    QCOMPARE(form->SpinEdit1->text(), QString::number(date.year()));
}

// A tick compares the time with ShownHour and ShownMinute, not with the captions. That is why "h"
// survives while the hour stays 10, although the label does not say "10".
void TestTForm1::tickRewritesOnlyWhatChanged()
{
    const auto form = create();
    // Marks that a tick would overwrite if it wrote the label.
    form->Label1->setCaption("h");
    form->Label2->setCaption("m");

    fakeNow = fakeNow.addSecs(1); // 10:05:31
    form->Timer1Timer();
    QCOMPARE(form->Label1->caption(), "h");
    QCOMPARE(form->Label2->caption(), "m");

    fakeNow.setTime(QTime(10, 6)); // only the minute changed
    form->Timer1Timer();
    QCOMPARE(form->Label1->caption(), "h");
    QCOMPARE(form->Label2->caption(), "06");
    // The tick must store the new minute too, or the next one would write the label again.
    QCOMPARE(ShownMinute, 6);

    // From 10:06 to 11:06 the minute still equals ShownMinute, so the hour has to be noticed on
    // its own.
    fakeNow.setTime(QTime(11, 6)); // only the hour changed
    form->Timer1Timer();
    QCOMPARE(form->Label1->caption(), "11");
    QCOMPARE(form->Label2->caption(), "06");
}

// A tick turns the colon over. The window is not shown here, so visible() stands for the label's
// own setting, not for what is on screen.
void TestTForm1::colonBlinks()
{
    const auto form = create();
    QVERIFY(form->Label3->visible());
    form->Timer1Timer();
    QVERIFY(!form->Label3->visible());
    form->Timer1Timer();
    QVERIFY(form->Label3->visible());

    // The real timer: the first tick comes about a second after creation,
    // later on a loaded machine.
    const auto fresh = create();
    // Nothing calls the handler here; the signal must come from the running timer. The check that
    // follows counts on one tick having passed, as a second would bring the colon back.
    QSignalSpy ticks(fresh->Timer1, &TTimer::timer);
    QVERIFY(ticks.wait(30000));
    QVERIFY(!fresh->Label3->visible());
}

// One second after 23:59:59 it is 1 January 2027, 0:00, so hour, minute, month and year change in
// the same tick. Midnight reads "0", not "00".
void TestTForm1::midnight()
{
    fakeNow = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    const auto form = create();
    QCOMPARE(form->Label1->caption(), "23");
    fakeNow = fakeNow.addSecs(1);
    form->Timer1Timer();
    QCOMPARE(form->Label1->caption(), "0");
    QCOMPARE(form->Label2->caption(), "00");
    // The date panel keeps the start date.
    QCOMPARE(form->Calendar1->date(), QDate(2026, 12, 31));
    QCOMPARE(form->TabControl1->tabIndex(), 11);
}

// With tag 1 a tick leaves labels and colon alone, even though the time has jumped from 10:05 to
// 12:34.
void TestTForm1::armedTickLeavesTheClock()
{
    const auto form = create();
    form->Timer1->setTag(1);
    AlarmHour = 6; // not due
    // Taken while the clock still says 10:05, so it has to come before the jump. Hour 6 lies
    // outside the stretch from there to 12:34.
    AlarmCheckedAt = TClock::wallMinute(TClock::read());
    fakeNow.setTime(QTime(12, 34));
    form->Timer1Timer();
    form->Timer1Timer();
    QCOMPARE(form->Label1->caption(), "10");
    QCOMPARE(form->Label2->caption(), "05");
    QVERIFY(form->Label3->visible());
    // The stored hour must stay behind as well. Were it moved to 12 now, the first tick with tag 0
    // would see no difference and leave "10" standing.
    QCOMPARE(ShownHour, 10);

    form->Timer1->setTag(0);
    form->Timer1Timer();
    QCOMPARE(form->Label1->caption(), "12");
    QCOMPARE(form->Label2->caption(), "34");
    QVERIFY(!form->Label3->visible());
}

// Hiding the window must not stop the clock: a tick still writes the minute and turns the colon
// over.
void TestTForm1::clockRunsWhileHidden()
{
    const auto form = create();
    form->show();
    form->hide();
    fakeNow.setTime(QTime(10, 7));
    form->Timer1Timer();
    QCOMPARE(form->Label2->caption(), "07");
    QVERIFY(!form->Label3->visible());
    form->Timer1Timer();
    QVERIFY(form->Label3->visible());
}

// Rectangles are left, top, width and height in pixels within the parent. A size of 0, 0 marks a
// label whose size is not fixed.
void TestTForm1::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Shape2") << "Shape2" << QRect(182, 33, 117, 54);
    QTest::newRow("Shape1") << "Shape1" << QRect(22, 32, 136, 55);
    QTest::newRow("Label1") << "Label1" << QRect(57, 48, 25, 34);
    QTest::newRow("Label2") << "Label2" << QRect(87, 48, 31, 36);
    QTest::newRow("Label3") << "Label3" << QRect(80, 47, 7, 34);
    QTest::newRow("Label4") << "Label4" << QRect(194, 46, 32, 39);
    QTest::newRow("Label5") << "Label5" << QRect(223, 46, 30, 38);
    QTest::newRow("UpDown1") << "UpDown1" << QRect(256, 40, 17, 33);
    QTest::newRow("UpDown2") << "UpDown2" << QRect(272, 40, 17, 33);
    QTest::newRow("Edit1") << "Edit1" << QRect(64, 264, 185, 21);
    QTest::newRow("Button1") << "Button1" << QRect(115, 296, 81, 25);
    QTest::newRow("TabControl1") << "TabControl1" << QRect(176, 136, 81, 17);
    QTest::newRow("SpinEdit1") << "SpinEdit1" << QRect(176, 152, 49, 22);
    QTest::newRow("Calendar1") << "Calendar1" << QRect(24, 104, 143, 108);
    // Auto-size labels keep their place; their size follows the text.
    QTest::newRow("Label6") << "Label6" << QRect(216, 45, 0, 0);
    QTest::newRow("Label7") << "Label7" << QRect(112, 240, 0, 0);
    QTest::newRow("Label8") << "Label8" << QRect(32, 24, 0, 0);
    QTest::newRow("Label9") << "Label9" << QRect(192, 24, 0, 0);
}

void TestTForm1::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);

    const auto form = create();
    // Finds the widget by its object name, so the names in the table must be the ones set on the
    // widgets.
    const auto *widget = form->findChild<QWidget *>(name);
    QVERIFY(widget);
    // A QRect of width and height 0 counts as empty, which picks out the auto-size rows: only
    // their corner is fixed, and the size must be what the label asks for with its present text
    // and font.
    if (geometry.isEmpty()) {
        QCOMPARE(widget->pos(), geometry.topLeft());
        QCOMPARE(widget->size(), widget->sizeHint());
    } else {
        QCOMPARE(widget->geometry(), geometry);
    }
}

// Shows the window and waits until it is exposed, because its frame geometry is settled only then.
void TestTForm1::windowPlacement()
{
    const auto form = create();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // No frame on this platform: the outer size is all client area.
    QCOMPARE(form->frameGeometry(), QRect(320, 78, 331, 372));
    QCOMPARE(form->caption(), "Form1");
    QCOMPARE(form->palette().color(QPalette::Window), toQColor(clBtnFace));
    QVERIFY(form->autoFillBackground());

    // Resizing moves nothing.
    const QRect button = form->Button1->geometry();
    // Larger than the 331 by 372 it starts with, so a layout or anchor that followed the window
    // would move the button.
    form->resize(500, 500);
    QCOMPARE(form->Button1->geometry(), button);
}

void TestTForm1::texts()
{
    const auto form = create();
    QCOMPARE(form->Label6->caption(), ":");
    QCOMPARE(form->Label7->caption(), "Сообщение");
    QCOMPARE(form->Label8->caption(), "Текущее время");
    QCOMPARE(form->Label9->caption(), "Сигнал");
    // Empty at the start, unlike the current time's labels, which are filled during construction.
    QCOMPARE(form->Label4->caption(), "");
    QCOMPARE(form->Label5->caption(), "");
    QCOMPARE(form->Edit1->text(), "Введите сообщение");
    QCOMPARE(form->Button1->caption(), "OK");
    // Twelve names in calendar order; datePanel() relies on the position being the month less one.
    QCOMPARE(form->TabControl1->tabs(),
             QString("Янв Фев Мар Апр Май Июн Июл Авг Сен Окт Ноя Дек").split(' '));
    for (const TUpDown *upDown : {form->UpDown1, form->UpDown2}) {
        QCOMPARE(upDown->min(), 0);
        QCOMPARE(upDown->max(), 100);
        QCOMPARE(upDown->position(), 0);
    }
    QCOMPARE(form->Calendar1->startOfWeek(), 0);
}

// Both labels need two digits at 23:59. The font is checked before the pixels, since a different
// face would have other widths.
void TestTForm1::clockDigitsFitTheirLabels()
{
    fakeNow.setTime(QTime(23, 59));
    const auto form = create();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    for (TLabel *label : {form->Label1, form->Label2}) {
        // QFontInfo describes the font actually found, not the one asked for, so a substitute for
        // a missing family fails here.
        const QFontInfo face(label->font());
        QCOMPARE(face.family(), "Liberation Sans");
        QCOMPARE(face.pixelSize(), 19);
        QVERIFY(face.bold());
        QVERIFY(label->fontMetrics().inFont(QChar(u'Щ')));

        // Dark pixels in the right-most column would mean clipped digits.
        const QImage image = label->grab().toImage();
        // Two findings are needed: a label that painted nothing would have a clear last column
        // too, so inked shows that the clipped check had digits to look at.
        bool inked = false, clipped = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Grey runs from 0, black, to 255, white. The limit of 100 leaves out a light
                // background and the pale edges of smoothed digits.
                const bool dark = qGray(image.pixel(x, y)) < 100;
                inked |= dark;
                clipped |= dark && x == image.width() - 1;
            }
        }
        QVERIFY2(inked, qPrintable(label->caption()));
        QVERIFY2(!clipped, qPrintable(label->caption()));
    }
}

// The window must be active before focus is checked, as focusWidget() gives null while no window
// of the program has the focus.
void TestTForm1::startFocusAndTabOrder()
{
    const auto form = create();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), form->Edit1);
    QCOMPARE(form->Edit1->selectedText(), form->Edit1->text());

    // Edit1 has the focus at the start, so the list begins with the widget after it and ends with
    // Edit1 itself, which closes the circle.
    const QList<QWidget *> cycle{form->Button1, form->TabControl1, form->SpinEdit1,
                                 form->Calendar1, form->Edit1};
    for (QWidget *next : cycle) {
        // The key goes to whichever widget has the focus at that moment, so one wrong step would
        // carry on into the next.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Coming back by Tab selects the whole text again. The typing below needs this: the "T"
    // replaces the selection, and "ea" is added to it.
    QCOMPARE(form->Edit1->selectedText(), form->Edit1->text());

    // Typing replaces the default message.
    QTest::keyClicks(form->Edit1, "Tea");
    QCOMPARE(form->Edit1->text(), "Tea");
}

BUDILNIK_TEST_MAIN(TestTForm1)
#include "tst_tform1.moc"
