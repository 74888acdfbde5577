#include "tbutton.h"
#include "tcalendar.h"
#include "tedit.h"
#include "tform.h"
#include "tlabel.h"
#include "tshape.h"
#include "tspinedit.h"
#include "ttabcontrol.h"
#include "ttimer.h"
#include "tupdown.h"
#include "testmain.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class TestComponents : public QObject
{
    Q_OBJECT

private slots:
    void everyComponentHasATag();
    void timerRestartsOnlyForANewInterval();
    void timerIsPrecise();
    void labelShowsMarkupAsText();
    void labelAutoSize();
    void labelVisibilityIsItsOwn();
    void shapeOutlineAndFill_data();
    void shapeOutlineAndFill();
    void colorsFollowThePalette_data();
    void colorsFollowThePalette();
    void upDownPress_data();
    void upDownPress();
    void upDownIsNoTabStop();
    void editSelectsAllFromKeyboard_data();
    void editSelectsAllFromKeyboard();
    void buttonKeys_data();
    void buttonKeys();
    void tabControlScrollsItsRow();
    void spinEditBounds_data();
    void spinEditBounds();
    void calendarGrid_data();
    void calendarGrid();
    void calendarKeyboardStaysInMonth();
    void calendarFitsItsDesignedSize();
};

void TestComponents::everyComponentHasATag()
{
    TForm form;
    TTimer timer;
    const QList<TComponent *> components{&form, new TLabel(&form), new TShape(&form),
                                         new TUpDown(&form), new TEdit(&form), new TButton(&form),
                                         new TTabControl(&form), new TSpinEdit(&form),
                                         new TCalendar(&form), &timer};
    for (TComponent *component : components) {
        QCOMPARE(component->tag(), 0);
        component->setTag(-7);
        QCOMPARE(component->tag(), -7);
    }
}

void TestComponents::timerRestartsOnlyForANewInterval()
{
    TTimer timer;
    const auto *inner = timer.findChild<QTimer *>();
    QVERIFY(inner);
    QCOMPARE(timer.interval(), 1000);
    QVERIFY(timer.enabled() && inner->isActive());
    QTest::qWait(150);
    const int before = inner->remainingTime();
    QVERIFY(before <= 900);

    timer.setInterval(1000);
    QVERIFY(inner->remainingTime() <= before);

    timer.setInterval(3000);
    QVERIFY(inner->remainingTime() > 2900);
}

void TestComponents::timerIsPrecise()
{
    TTimer timer;
    const auto *inner = timer.findChild<QTimer *>();
    QVERIFY(inner);
    // A coarse timer may fire up to 5% late, and the colon would drift.
    QCOMPARE(inner->timerType(), Qt::PreciseTimer);
}

void TestComponents::labelShowsMarkupAsText()
{
    TLabel label;
    const QString markup = QStringLiteral("<b>x</b><img src=\"/nonexistent.png\">");
    label.setCaption(markup);
    QCOMPARE(label.caption(), markup);
    // Rendered as rich text this would be one bold "x" wide.
    QVERIFY(label.width() >= label.fontMetrics().horizontalAdvance(markup));
}

void TestComponents::labelAutoSize()
{
    TLabel fitting;
    fitting.setCaption(QStringLiteral("Сигнал"));
    const int width = fitting.width();
    fitting.setCaption(QStringLiteral("Сигнал, длиннее"));
    QVERIFY(fitting.width() > width);

    TLabel fixed;
    fixed.setAutoSize(false);
    fixed.setGeometry(0, 0, 25, 34);
    fixed.setFontHeight(-19);
    fixed.setCaption(QStringLiteral("123456"));
    QCOMPARE(fixed.size(), QSize(25, 34));
}

void TestComponents::labelVisibilityIsItsOwn()
{
    // The colon blinks in a window that may be hidden.
    TForm form;
    auto *label = new TLabel(&form);
    QVERIFY(label->visible());
    label->setVisible(!label->visible());
    QVERIFY(!label->visible());
    label->setVisible(!label->visible());
    QVERIFY(label->visible());

    form.show();
    form.hide();
    QVERIFY(label->visible());
}

void TestComponents::shapeOutlineAndFill_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("cornerDrawn");
    QTest::newRow("round rect") << int(stRoundRect) << false;
    QTest::newRow("rectangle") << int(stRectangle) << true;
}

void TestComponents::shapeOutlineAndFill()
{
    QFETCH(int, shape);
    QFETCH(bool, cornerDrawn);

    TShape widget;
    widget.resize(117, 54);
    widget.setShape(TShapeType(shape));
    widget.setBrushColor(clMenu);
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);

    const QRgb black = qRgb(0, 0, 0);
    QCOMPARE(image.pixel(58, 0), black);
    QCOMPARE(image.pixel(58, 53), black);
    QCOMPARE(image.pixel(0, 27), black);
    QCOMPARE(image.pixel(116, 27), black);
    QCOMPARE(image.pixelColor(58, 27), toQColor(clMenu));
    // A quarter of 54 is 13: the corner pixel lies outside the rounding.
    QCOMPARE(qAlpha(image.pixel(0, 0)) > 128, cornerDrawn);
    QCOMPARE(qAlpha(image.pixel(116, 53)) > 128, cornerDrawn);
    QCOMPARE(qAlpha(image.pixel(6, 6)), 255); // inside the rounding
}

void TestComponents::colorsFollowThePalette_data()
{
    QTest::addColumn<int>("color");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("role");
    QTest::newRow("button face") << int(clBtnFace) << "QPushButton" << int(QPalette::Button);
    QTest::newRow("menu") << int(clMenu) << "QMenu" << int(QPalette::Window);
    QTest::newRow("window text") << int(clWindowText) << "" << int(QPalette::WindowText);
}

void TestComponents::colorsFollowThePalette()
{
    QFETCH(int, color);
    QFETCH(QString, className);
    QFETCH(int, role);

    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Button, QColor(0x11, 0x22, 0x33));
    palette.setColor(QPalette::Window, QColor(0x44, 0x55, 0x66));
    palette.setColor(QPalette::WindowText, QColor(0x77, 0x88, 0x99));
    QApplication::setPalette(palette);

    const QByteArray name = className.toLatin1();
    const QPalette expected = QApplication::palette(name.isEmpty() ? nullptr : name.constData());
    QCOMPARE(toQColor(TColor(color)), expected.color(QPalette::ColorRole(role)));
    QVERIFY(toQColor(TColor(color)) != saved.color(QPalette::ColorRole(role)));
    QCOMPARE(toQColor(clBlack), QColor(Qt::black));

    QApplication::setPalette(saved);
}

void TestComponents::upDownPress_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("raised");

    for (const bool byKey : {false, true}) {
        const char *how = byKey ? "key" : "click";
        QTest::addRow("%s up from 0", how) << 0 << true << byKey << 1 << true;
        QTest::addRow("%s up from 99", how) << 99 << true << byKey << 100 << true;
        QTest::addRow("%s down from 100", how) << 100 << false << byKey << 99 << true;
        QTest::addRow("%s up at 100 refused", how) << 100 << true << byKey << 100 << false;
        QTest::addRow("%s down at 0 refused", how) << 0 << false << byKey << 0 << false;
    }
}

void TestComponents::upDownPress()
{
    QFETCH(int, start);
    QFETCH(bool, up);
    QFETCH(bool, byKey);
    QFETCH(int, position);
    QFETCH(bool, raised);

    TForm form;
    auto *upDown = new TUpDown(&form);
    upDown->setGeometry(0, 0, 17, 33);
    upDown->setPosition(start);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    int seen = -1;
    QList<TUDBtnType> buttons;
    connect(upDown, &TUpDown::click, this, [&](TUDBtnType button) {
        seen = upDown->position();
        buttons << button;
    });
    if (byKey) {
        upDown->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(upDown, up ? Qt::Key_Up : Qt::Key_Down);
    } else {
        auto *arrow = upDown->findChild<QToolButton *>(up ? "up" : "down");
        QVERIFY(arrow);
        QVERIFY(!arrow->accessibleName().isEmpty());
        QTest::mouseClick(arrow, Qt::LeftButton);
    }

    QCOMPARE(upDown->position(), position);
    QCOMPARE(buttons.size(), raised ? 1 : 0);
    if (raised) {
        QCOMPARE(seen, position); // the new position is readable in the event
        QCOMPARE(buttons.first(), up ? btNext : btPrev);
    }
}

void TestComponents::upDownIsNoTabStop()
{
    TUpDown upDown;
    QVERIFY(!(upDown.focusPolicy() & Qt::TabFocus));
    QVERIFY(upDown.focusPolicy() & Qt::ClickFocus);
    for (const QToolButton *arrow : upDown.findChildren<QToolButton *>()) {
        QCOMPARE(arrow->focusPolicy(), Qt::NoFocus);
        QVERIFY(arrow->autoRepeat());
    }
}

void TestComponents::editSelectsAllFromKeyboard_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("selected");
    QTest::newRow("tab") << int(Qt::TabFocusReason) << true;
    QTest::newRow("backtab") << int(Qt::BacktabFocusReason) << true;
    QTest::newRow("mouse") << int(Qt::MouseFocusReason) << false;
    QTest::newRow("back to the window") << int(Qt::ActiveWindowFocusReason) << false;
}

void TestComponents::editSelectsAllFromKeyboard()
{
    QFETCH(int, reason);
    QFETCH(bool, selected);

    TEdit edit;
    edit.setText(QStringLiteral("Введите сообщение"));
    edit.setCursorPosition(3);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::FocusReason(reason));
    QApplication::sendEvent(&edit, &focusIn);
    QCOMPARE(edit.selectedText() == edit.text(), selected);
}

void TestComponents::buttonKeys_data()
{
    QTest::addColumn<bool>("onButton");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks");
    QTest::newRow("enter on the button") << true << int(Qt::Key_Return) << 1;
    QTest::newRow("keypad enter on the button") << true << int(Qt::Key_Enter) << 1;
    QTest::newRow("space on the button") << true << int(Qt::Key_Space) << 1;
    QTest::newRow("enter in a field beside it") << false << int(Qt::Key_Return) << 0;
}

void TestComponents::buttonKeys()
{
    QFETCH(bool, onButton);
    QFETCH(int, key);
    QFETCH(int, clicks);

    TForm form;
    auto *edit = new TEdit(&form);
    auto *button = new TButton(&form);
    button->move(0, 30);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QWidget *target = onButton ? static_cast<QWidget *>(button) : edit;
    target->setFocus(Qt::TabFocusReason);

    QSignalSpy spy(button, &TButton::clicked);
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(spy.count(), clicks);
    QVERIFY(!button->isDefault());
}

void TestComponents::tabControlScrollsItsRow()
{
    TForm form;
    auto *tabs = new TTabControl(&form);
    QStringList months;
    for (int month = 1; month <= 12; ++month)
        months << QLocale(QLocale::Russian).standaloneMonthName(month, QLocale::ShortFormat);
    tabs->setTabs(months);
    tabs->setGeometry(0, 0, 81, 17);
    tabs->setTabIndex(11);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(tabs->tabs().size(), 12);
    QCOMPARE(tabs->tabIndex(), 11);
    int arrows = 0;
    for (const QToolButton *button : tabs->findChildren<QToolButton *>())
        arrows += button->isVisible();
    QCOMPARE(arrows, 2);
}

void TestComponents::spinEditBounds_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("unbounded year") << 0 << 0 << 2026 << 2026;
    QTest::newRow("unbounded negative") << 0 << 0 << -5 << -5;
    QTest::newRow("unbounded large") << 0 << 0 << 1000000000 << 1000000000;
    QTest::newRow("bounded above") << 1 << 10 << 20 << 10;
    QTest::newRow("bounded below") << 1 << 10 << -3 << 1;
}

void TestComponents::spinEditBounds()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(int, expected);

    TSpinEdit spin;
    spin.setMinValue(min);
    spin.setMaxValue(max);
    spin.setValue(value);
    QCOMPARE(spin.value(), expected);
    QCOMPARE(spin.text(), QString::number(expected));
}

void TestComponents::calendarGrid_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("startOfWeek");
    QTest::addColumn<int>("firstDayCell");
    QTest::addColumn<int>("selectedCell");

    // 1 December 2026 is a Tuesday.
    QTest::newRow("sunday first") << QDate(2026, 12, 18) << 0 << 2 << 19;
    QTest::newRow("monday first") << QDate(2026, 12, 18) << 1 << 1 << 18;
    // 1 February 2026 is a Sunday: no leading blanks.
    QTest::newRow("month starts the week") << QDate(2026, 2, 28) << 0 << 0 << 27;
    // 1 August 2026 is a Saturday: the 31st falls in the sixth week.
    QTest::newRow("six weeks") << QDate(2026, 8, 31) << 0 << 6 << 36;
}

void TestComponents::calendarGrid()
{
    QFETCH(QDate, date);
    QFETCH(int, startOfWeek);
    QFETCH(int, firstDayCell);
    QFETCH(int, selectedCell);

    TCalendar calendar;
    calendar.setStartOfWeek(startOfWeek);
    calendar.setDate(date);
    const QAbstractItemModel *model = calendar.model();

    QCOMPARE(model->columnCount(), 7);
    QCOMPARE(model->rowCount(), 6);
    QCOMPARE(calendar.year(), date.year());
    QCOMPARE(calendar.month(), date.month());
    const int firstWeekday = startOfWeek == 0 ? 7 : startOfWeek;
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(),
             QLocale().dayName(firstWeekday, QLocale::ShortFormat));

    auto cell = [&](int n) { return model->index(n / 7, n % 7); };
    QCOMPARE(model->data(cell(firstDayCell)).toInt(), 1);
    if (firstDayCell > 0)
        QVERIFY(!model->data(cell(firstDayCell - 1)).isValid());
    QCOMPARE(model->data(cell(firstDayCell + date.daysInMonth() - 1)).toInt(), date.daysInMonth());
    QVERIFY(!model->data(cell(firstDayCell + date.daysInMonth())).isValid());

    const QModelIndexList selected = calendar.selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first(), cell(selectedCell));
    QCOMPARE(model->data(selected.first()).toInt(), date.day());
}

void TestComponents::calendarKeyboardStaysInMonth()
{
    TCalendar calendar;
    calendar.setDate(QDate(2026, 12, 30));
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    calendar.setFocus();

    QTest::keyClick(&calendar, Qt::Key_Right);
    QCOMPARE(calendar.date(), QDate(2026, 12, 31));
    QTest::keyClick(&calendar, Qt::Key_Right); // past the last day: blanks are skipped
    QCOMPARE(calendar.date().month(), 12);
    QTest::keyClick(&calendar, Qt::Key_Up);
    QCOMPARE(calendar.date().month(), 12);
    QCOMPARE(calendar.selectionModel()->selectedIndexes().size(), 1);
}

void TestComponents::calendarFitsItsDesignedSize()
{
    TForm form;
    auto *calendar = new TCalendar(&form);
    calendar->setFontHeight(-11);
    calendar->setGeometry(24, 104, 143, 108);
    calendar->setDate(QDate(2026, 8, 31));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(calendar->size(), QSize(143, 108));
    const QWidget *viewport = calendar->viewport();
    QVERIFY(calendar->horizontalHeader()->isVisible());
    QVERIFY(calendar->rowViewportPosition(5) + calendar->rowHeight(5) <= viewport->height());
    QVERIFY(calendar->columnViewportPosition(6) + calendar->columnWidth(6) <= viewport->width());
    QVERIFY(calendar->rowHeight(5) >= calendar->fontMetrics().ascent());
}

BUDILNIK_TEST_MAIN(TestComponents)
#include "tst_components.moc"
