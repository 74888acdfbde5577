// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "guardclock.h"
#include "tattention.h"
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

#include <QAccessible>
#include <QClipboard>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
// Sends a key as a keyboard does, one letter an event: P a fresh press,
// p a press the key's auto-repeat makes, r a repeat's release, R the
// release as the key goes up.
void sendKeys(Qt::Key key, const QString &events)
{
    // The text goes with the key as a keyboard would send it: a space for Space, a carriage return
    // for both Return and the keypad's Enter.
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    for (const QChar event : events) {
        // Upper or lower case of P gives a press and of R a release. The case itself becomes the
        // auto-repeat flag below, so "PrpR" is press, repeat release, repeat press, release.
        const bool press = event.toUpper() == u'P';
        QKeyEvent keyEvent(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier,
                           text, event.isLower());
        // The focus widget is looked up anew for each letter. When a press moves the focus to
        // another window, the letters after it go there, as real keys would. Some widget must have
        // the focus when this is called.
        QApplication::sendEvent(QApplication::focusWidget(), &keyEvent);
    }
}

// A control of the given size alone in a window, the window active and the
// control focused; null if the window never became active.
template <class Control>
Control *showFocused(TForm &form, QSize size, Qt::FocusReason reason)
{
    // The form owns the control, so the returned pointer is good only while the caller's form
    // lives.
    auto *control = new Control(&form);
    control->resize(size);
    form.show();
    // A widget gets the keyboard focus only in an active window, so the wait comes before
    // setFocus(). Callers check for null before they send any key.
    if (!QTest::qWaitForWindowActive(&form))
        return nullptr;
    control->setFocus(reason);
    return control;
}

// The columns x0 <= x < x1 of an image that have a dark pixel.
int inkColumns(const QImage &image, int x0, int x1, int *first = nullptr, int *last = nullptr)
{
    // first and last are written only when a dark column turns up. Callers preset them to -1 and
    // can tell an empty range from ink at column 0.
    int count = 0;
    for (int x = x0; x < x1; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // Dark means a grey value below the middle of 0..255, so the pale fringe of smoothed
            // letters does not count as ink.
            if (qGray(image.pixel(x, y)) < 128) {
                if (first && count == 0)
                    *first = x;
                if (last)
                    *last = x;
                ++count;
                // One dark pixel settles the column. Without the break, a tall stroke would be
                // counted once for each of its pixels.
                break;
            }
        }
    }
    return count;
}

// How many columns a text covers drawn with nothing to clip it.
int freeInkColumns(const QString &text, const QFont &font)
{
    // The canvas is much larger than a weekday name, and the text starts at x 50 with its baseline
    // at y 28. Strokes that reach left of the origin or below the baseline are therefore counted
    // too.
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(50, 28, text);
    // Painting must be over before the pixels are read back.
    painter.end();
    return inkColumns(image, 0, image.width());
}

// A window with the forms' font: MS Sans Serif at -11, Liberation Sans here.
void useFormFont(TForm *form)
{
    // Starts from the form's own font and replaces just the family. The height is set last,
    // through the form's own setter, the same one the tests use to change it later.
    QFont font = form->font();
    font.setFamilies({QStringLiteral("MS Sans Serif")});
    form->setFont(font);
    form->setFontHeight(-11);
}

// The locale the program starts with, back after each test that sets one.
class DefaultLocale
{
public:
    // m_saved is built before this body runs, and a default-made QLocale is a copy of the current
    // default. It therefore holds the locale from before the change, which the destructor puts
    // back.
    explicit DefaultLocale(const QLocale &locale) { set(locale); }
    ~DefaultLocale() { set(m_saved); }

    // Static, so that a test can switch locales again while an object lives. m_saved is not
    // touched by it, and the end of the scope still goes back to the very first locale.
    static void set(const QLocale &locale)
    {
        QLocale::setDefault(locale);
        // QLocale::setDefault() tells no widget about the change. The event sent to the
        // application makes it pass the new default on to windows that have no locale of their
        // own, so widgets already made can follow it.
        QEvent change(QEvent::LocaleChange);
        QApplication::sendEvent(qApp, &change);
    }

private:
    QLocale m_saved;
};
} // namespace

class TestComponents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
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
    void buttonKeyRepeat_data();
    void buttonKeyRepeat();
    void heldEnterActsInOneWindow();
    void unmarkedRepeatActsInOneWindow();
    void guardIsEachWindowsOwn();
    void editPastesOneLine_data();
    void editPastesOneLine();
    void editTakesOneLineEveryWay();
    void tabControlScrollsItsRow();
    void spinEditBounds_data();
    void spinEditBounds();
    void calendarGrid_data();
    void calendarGrid();
    void calendarKeyboardStaysInMonth();
    void calendarFitsItsDesignedSize();
    void calendarDayNamesFit_data();
    void calendarDayNamesFit();
    void calendarDayNamesFollowLocaleFontAndSize();
    void formStaysOnItsScreen_data();
    void formStaysOnItsScreen();
    void formShownAgainStaysOnItsScreen();
    void formAccessibleRole_data();
    void formAccessibleRole();
    void alertRefusedTheFocusStaysAbove();
    void formClosedAfterItIsHidden();
    void formHidingOnlyWhenShown();
};

// The guard's clock is put in place once, before the first test. Tests then step over a guard time
// with GuardClock::advance() instead of waiting it out.
void TestComponents::initTestCase()
{
    GuardClock::install();
}

void TestComponents::cleanupTestCase()
{
    GuardClock::uninstall();
}

// Runs before each test and each data row, so time that one test has advanced does not carry over
// into the next.
void TestComponents::init()
{
    GuardClock::startAfresh();
}

void TestComponents::everyComponentHasATag()
{
    TForm form;
    TTimer timer;
    // The form and the timer live on the stack and the rest are children of the form, so nothing
    // here needs deleting. The list holds them as TComponent pointers, which shows that the tag
    // comes from that shared base.
    const QList<TComponent *> components{&form, new TLabel(&form), new TShape(&form),
                                         new TUpDown(&form), new TEdit(&form), new TButton(&form),
                                         new TTabControl(&form), new TSpinEdit(&form),
                                         new TCalendar(&form), &timer};
    for (TComponent *component : components) {
        QCOMPARE(component->tag(), 0);
        // A negative number, to show that the tag keeps its sign.
        component->setTag(-7);
        QCOMPARE(component->tag(), -7);
    }
}

void TestComponents::timerRestartsOnlyForANewInterval()
{
    TTimer timer;
    // TTimer keeps a QTimer as its child. The test reads the remaining time there, since that is
    // where a restart can be seen.
    const auto *inner = timer.findChild<QTimer *>();
    QVERIFY(inner);
    QCOMPARE(timer.interval(), 1000);
    QVERIFY(timer.enabled() && inner->isActive());
    // However late the wait ends, and even if the timer has fired meanwhile.
    BUDILNIK_TRY_VERIFY(inner->remainingTime() <= 900);
    // No event loop runs between this reading and the next, so the timer cannot fire and begin a
    // new round in between. Had setting 1000 again restarted it, the remaining time would have
    // jumped from at most 900 back to about 1000.
    const int before = inner->remainingTime();

    timer.setInterval(1000);
    QVERIFY(inner->remainingTime() <= before);

    // Above anything the old interval could have left.
    timer.setInterval(3000);
    QVERIFY(inner->remainingTime() > 1000);
}

void TestComponents::timerIsPrecise()
{
    TTimer timer;
    const auto *inner = timer.findChild<QTimer *>();
    QVERIFY(inner);
    // A coarse timer may fire up to 5% late, and the colon would drift.
    QCOMPARE(inner->timerType(), Qt::PreciseTimer);
}

// The caption must come back unchanged and be drawn letter by letter. The width tells the two
// apart: the label sizes itself to its caption even when it is not shown, so it must be at least
// as wide as the whole markup string.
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
    // The label was never shown, so this width is already the one setCaption() gave it. A longer
    // caption must widen it at once.
    const int width = fitting.width();
    fitting.setCaption(QStringLiteral("Сигнал, длиннее"));
    QVERIFY(fitting.width() > width);

    TLabel fixed;
    // Automatic sizing goes off before the geometry is set. The font and the caption that follow
    // would each be a reason to resize: six digits at height 19 need far more than 25 pixels.
    fixed.setAutoSize(false);
    fixed.setGeometry(0, 0, 25, 34);
    fixed.setFontHeight(-19);
    fixed.setCaption(QStringLiteral("123456"));
    QCOMPARE(fixed.size(), QSize(25, 34));
}

// The form is not shown at first, so Qt's isVisible() would be false for the label whatever its
// own state. If visible() answered that, setVisible(!visible()) would ask for true each time and
// the label would never blink off. The last check shows that hiding the form leaves the label's
// own state alone.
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

// The corner is what differs between the two shapes. The enum values travel through the table as
// int and are cast back in the test.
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
    // An odd width gives a true middle column, 58 of 0..116. Row 27 is the middle of 0..53, and
    // the last column and row are 116 and 53.
    widget.resize(117, 54);
    widget.setShape(TShapeType(shape));
    widget.setBrushColor(clMenu);
    QImage image(widget.size(), QImage::Format_ARGB32);
    // The image starts transparent and render() is told to draw no window background. A pixel the
    // shape leaves alone therefore keeps alpha 0, which is how the corner checks tell an uncovered
    // pixel from a painted one.
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);

    const QRgb black = qRgb(0, 0, 0);
    // The outline is sampled in the middle of the four sides, where both shapes have a straight
    // black line on the outermost pixels.
    QCOMPARE(image.pixel(58, 0), black);
    QCOMPARE(image.pixel(58, 53), black);
    QCOMPARE(image.pixel(0, 27), black);
    QCOMPARE(image.pixel(116, 27), black);
    QCOMPARE(image.pixelColor(58, 27), toQColor(clMenu));
    // A quarter of 54 is 13: the corner pixel lies outside the rounding.
    QCOMPARE(qAlpha(image.pixel(0, 0)) > 128, cornerDrawn);
    // The opposite corner is checked too. A shape drawn one pixel short on the right or at the
    // bottom would leave it empty for the rectangle.
    QCOMPARE(qAlpha(image.pixel(116, 53)) > 128, cornerDrawn);
    // With a corner arc of radius 13 about (13, 13), this pixel is about 10 from the centre and so
    // covered, while (0, 0) is about 18 away and outside.
    QCOMPARE(qAlpha(image.pixel(6, 6)), 255); // inside the rounding
}

// The class name picks the palette that Qt keeps for that widget class. An empty name stands for
// the application's general palette.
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
    // Each role gets a colour of its own, so a system colour mapped to the wrong role gives a
    // different value and is noticed.
    palette.setColor(QPalette::Button, QColor(0x11, 0x22, 0x33));
    palette.setColor(QPalette::Window, QColor(0x44, 0x55, 0x66));
    palette.setColor(QPalette::WindowText, QColor(0x77, 0x88, 0x99));
    QApplication::setPalette(palette);

    const QByteArray name = className.toLatin1();
    // Asked for after setPalette(), because a style may keep separate colours for some classes.
    // The expected value is then what a real button or menu would get, not simply the colour set
    // above.
    const QPalette expected = QApplication::palette(name.isEmpty() ? nullptr : name.constData());
    QCOMPARE(toQColor(TColor(color)), expected.color(QPalette::ColorRole(role)));
    // The colour must also differ from the one before the change. Otherwise a value remembered
    // from the old palette could pass where both happen to be equal.
    QVERIFY(toQColor(TColor(color)) != saved.color(QPalette::ColorRole(role)));
    // A plain colour is not a system colour and stays as it is under any palette.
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

    // The same five cases run by mouse and by keyboard, so both ways of pressing obey the same
    // rules. The range is 0 to 100, and a press past either end changes nothing and raises no
    // event.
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
    // The starting position is set before the signal is connected, so only the press itself can be
    // counted.
    upDown->setPosition(start);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // -1 lies outside 0..100, so it cannot be mistaken for a position read in the handler.
    int seen = -1;
    QList<TUDBtnType> buttons;
    connect(upDown, &TUpDown::click, this, [&](TUDBtnType button) {
        // The position is read inside the handler, not after it. This pins the order: the control
        // takes its new position first and raises click second.
        seen = upDown->position();
        buttons << button;
    });
    if (byKey) {
        // The control is no tab stop, so it gets the focus with the reason a mouse click would
        // give.
        upDown->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(upDown, up ? Qt::Key_Up : Qt::Key_Down);
    } else {
        // The arrows are told apart by their object names, "up" and "down". Renaming them in the
        // control would break this lookup.
        auto *arrow = upDown->findChild<QToolButton *>(up ? "up" : "down");
        QVERIFY(arrow);
        QVERIFY(!arrow->accessibleName().isEmpty());
        QTest::mouseClick(arrow, Qt::LeftButton);
    }

    QCOMPARE(upDown->position(), position);
    // A press that is refused must be silent. Up at 100 leaves the position at 100 and the list of
    // events empty.
    QCOMPARE(buttons.size(), raised ? 1 : 0);
    if (raised) {
        QCOMPARE(seen, position); // the new position is readable in the event
        QCOMPARE(buttons.first(), up ? btNext : btPrev);
    }
}

// Tab must pass the control by, yet a click has to focus it so that the arrow keys work. A
// QToolButton accepts Tab focus by default, so the two arrows must have that taken away. They
// repeat while held down.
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

// Focus that arrives by Tab or Shift+Tab selects the whole text, ready to be typed over. A mouse
// click or a return to the window leaves the cursor and selection as they were.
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
    // The cursor goes inside the text with nothing selected, so a full selection afterwards can
    // come only from the focus event.
    edit.setCursorPosition(3);
    // The event is sent straight to the field, which needs no window and no real focus change.
    // That way the reason is exactly the one in the row.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::FocusReason(reason));
    QApplication::sendEvent(&edit, &focusIn);
    // Both sides are true or false: for the mouse row the selected text is empty, differs from the
    // text, and matches the expected false.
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
    // The two pointer types have no common type for the conditional, so one is cast to QWidget and
    // the other converts by itself.
    QWidget *target = onButton ? static_cast<QWidget *>(button) : edit;
    target->setFocus(Qt::TabFocusReason);

    QSignalSpy spy(button, &TButton::clicked);
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(spy.count(), clicks);
    // A default button would be clicked by Enter pressed elsewhere in a dialog. The button takes
    // Enter by having the focus, not by being the default one.
    QVERIFY(!button->isDefault());
}

// A click belongs to a fresh press on this button. Repeats add none, and repeats or a release of a
// key that went down elsewhere give none at all.
void TestComponents::buttonKeyRepeat_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("events");
    QTest::addColumn<bool>("mouseDown");
    QTest::addColumn<int>("clicks");

    const QList<std::pair<const char *, Qt::Key>> keys{
        {"enter", Qt::Key_Return}, {"keypad enter", Qt::Key_Enter}, {"space", Qt::Key_Space}};
    for (const auto &[name, key] : keys) {
        QTest::addRow("%s pressed", name) << int(key) << "PR" << false << 1;
        // One fresh press, three repeated presses and the final release: nine events, one click.
        QTest::addRow("%s held", name) << int(key) << "PrprprprR" << false << 1;
        // No capital P here: the key went down in another window and this button gets only its
        // repeats and the final release.
        QTest::addRow("%s held from elsewhere", name) << int(key) << "rprprpR" << false << 0;
        QTest::addRow("%s released from elsewhere", name) << int(key) << "R" << false << 0;
    }
    // The mouse already holds the button down, and a plain Qt button takes a Space release as a
    // click whenever it is down. This release belongs to no press of Space here and must not
    // click.
    QTest::newRow("space released from elsewhere, mouse on the button")
            << int(Qt::Key_Space) << "R" << true << 0;
}

void TestComponents::buttonKeyRepeat()
{
    QFETCH(int, key);
    QFETCH(QString, events);
    QFETCH(bool, mouseDown);
    QFETCH(int, clicks);

    TForm form;
    auto *button = showFocused<TButton>(form, {89, 25}, Qt::TabFocusReason);
    QVERIFY(button);
    QSignalSpy spy(button, &TButton::clicked);

    // The mouse goes down before the key events, so the button is already in its pressed state
    // when the stray release comes.
    if (mouseDown)
        QTest::mousePress(button, Qt::LeftButton);
    sendKeys(Qt::Key(key), events);
    QCOMPARE(spy.count(), clicks);
    if (mouseDown) {
        QTest::mouseRelease(button, Qt::LeftButton);
        // The stray key must not cancel the mouse press either: releasing the mouse still gives
        // its one click.
        QCOMPARE(spy.count(), clicks + 1); // the mouse's own click
    }
}

// OK of the alert brings back the clock with its own OK focused: two forms,
// the first one's button showing the second, whose button has the focus.
struct HandOver
{
    // The forms are declared before the buttons because members are built in that order and each
    // button needs its form. The forms own the buttons and delete them.
    TForm first;
    TForm second;
    TButton *firstButton = new TButton(&first);
    TButton *secondButton = new TButton(&second);

    // Prepares the hand-over and puts the focus on the first button; the second window appears
    // only when that button is clicked. Returns false if the first window never became active, in
    // which case the test must not go on.
    bool handedOver()
    {
        // The second window is placed to the side, clear of the first one.
        second.move(400, 0);
        QObject::connect(firstButton, &TButton::clicked, &first, [this] {
            // Both steps run inside the click, while the key that caused it is still being
            // handled. The rest of that key's events therefore find the first window gone and the
            // second one in its place.
            first.hide();
            second.present();
        });
        first.show();
        if (!QTest::qWaitForWindowActive(&first))
            return false;
        firstButton->setFocus(Qt::TabFocusReason);
        return true;
    }
};

// Enter held on the first button must not press the second with its repeats.
void TestComponents::heldEnterActsInOneWindow()
{
    HandOver forms;
    QVERIFY(forms.handedOver());
    QSignalSpy firstSpy(forms.firstButton, &TButton::clicked);
    QSignalSpy secondSpy(forms.secondButton, &TButton::clicked);

    // The event is handled before sendKeys() returns, and the click comes with the press. The
    // count can be checked at once, with no release sent.
    sendKeys(Qt::Key_Return, QStringLiteral("P"));
    QCOMPARE(firstSpy.count(), 1);
    QVERIFY(QTest::qWaitForWindowActive(&forms.second));
    // sendKeys() sends to whatever has the focus, so the repeats must wait until the second button
    // really has it. Otherwise they would not test that button.
    BUDILNIK_TRY_COMPARE(QApplication::focusWidget(), forms.secondButton);
    // Past the guard of the window just shown: only the repeats are left.
    GuardClock::advance(TInputGuard::KeyGuardMs);
    sendKeys(Qt::Key_Return, QStringLiteral("rprprpR"));
    // Leaves time for a click that might come late through the event loop. A count of zero checked
    // at once would miss it.
    QTest::qWait(100);
    QCOMPARE(secondSpy.count(), 0);
    // The second window is still up and the first has not come back: the held key acted exactly
    // once.
    QVERIFY(forms.second.isVisible() && !forms.first.isVisible());
}

// The same on X, where a repeat is a release and a press at one moment: Qt
// leaves the press unmarked when the two reach different windows.
void TestComponents::unmarkedRepeatActsInOneWindow()
{
    HandOver forms;
    QVERIFY(forms.handedOver());
    QSignalSpy secondSpy(forms.secondButton, &TButton::clicked);

    // Sends a key event to a given widget with a chosen time and without the auto-repeat mark. The
    // times are then the one clue that a press is a repeat.
    const auto send = [](QWidget *to, QEvent::Type type, quint64 time) {
        QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        event.setTimestamp(time);
        QApplication::sendEvent(to, &event);
    };
    // This press clicks the first button, which hides its window and presents the second.
    send(forms.firstButton, QEvent::KeyPress, 1000);
    QVERIFY(QTest::qWaitForWindowActive(&forms.second));
    // Past the guard of the window just shown: only the repeats are left.
    GuardClock::advance(TInputGuard::KeyGuardMs);
    send(forms.firstButton, QEvent::KeyRelease, 1600); // still on its way to the first
    // The press has the same time as the release that went to the other window, 1600, so it is a
    // repeat and must be refused although it looks like a fresh press.
    send(forms.secondButton, QEvent::KeyPress, 1600);
    send(forms.secondButton, QEvent::KeyRelease, 1640);
    // The next pair falls within one window, again at a single moment, 1640. The second button
    // must go on refusing it.
    send(forms.secondButton, QEvent::KeyPress, 1640);
    // No press comes at 1700, so this release is the real end of the held key.
    send(forms.secondButton, QEvent::KeyRelease, 1700); // let go
    QCOMPARE(secondSpy.count(), 0);

    send(forms.secondButton, QEvent::KeyPress, 2500); // a new press
    // The press at 2500 comes 800 ms after the release and counts as new. No release has been sent
    // yet: Enter clicks as it goes down.
    QCOMPARE(secondSpy.count(), 1);
}

// Presenting a window guards its own buttons, not those of a window the
// person is already using.
void TestComponents::guardIsEachWindowsOwn()
{
    TForm presented;
    TForm other;
    auto *presentedButton = new TButton(&presented);
    auto *otherButton = new TButton(&other);
    // Both windows have a gate of their own, whether or not they are ever presented.
    QVERIFY(presented.pressGate() && other.pressGate());
    other.move(400, 0);
    // The one window is opened with show() and the other with present(). Only the second way sets
    // up a guard, which is what the two spies tell apart.
    other.show();
    presented.present();
    QVERIFY(QTest::qWaitForWindowExposed(&presented));
    QSignalSpy presentedSpy(presentedButton, &TButton::clicked);
    QSignalSpy otherSpy(otherButton, &TButton::clicked);

    // The keys are sent straight to the buttons, so it does not matter which of the windows is
    // active at this moment.
    QTest::keyClick(presentedButton, Qt::Key_Return);
    QTest::keyClick(otherButton, Qt::Key_Return);
    QCOMPARE(presentedSpy.count(), 0);
    QCOMPARE(otherSpy.count(), 1);
    // The last key kept the presented window's guard up; a quiet second ends it.
    GuardClock::advance(TInputGuard::KeyGuardMs);
    QTest::keyClick(presentedButton, Qt::Key_Return);
    // The count is 1, not 2: the key refused earlier is dropped and not played back when the guard
    // ends.
    QCOMPARE(presentedSpy.count(), 1);
}

// Each line break becomes one space, with CR LF counted as a single break. Spaces are not merged
// or trimmed: in "first\r\n\nsecond" the pair gives one space and the lone LF another, and breaks
// at the ends leave a space there.
void TestComponents::editPastesOneLine_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("pasted");

    QTest::newRow("LF") << "встать\nи петь" << "встать и петь";
    QTest::newRow("CR LF is one break") << "one\r\ntwo\r\nthree" << "one two three";
    QTest::newRow("lone CR") << "one\rtwo" << "one two";
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c") << "a b c";
    QTest::newRow("next line, vertical tab, form feed") << QStringLiteral("a\u0085b\vc\fd") << "a b c d";
    QTest::newRow("an empty line is two breaks") << "first\n\nsecond" << "first  second";
    QTest::newRow("CR LF then LF") << "first\r\n\nsecond" << "first  second";
    QTest::newRow("LF CR is two breaks") << "first\n\rsecond" << "first  second";
    QTest::newRow("breaks at both ends") << "\nmiddle\r\n" << " middle ";
    QTest::newRow("one line stays as it is") << "tab\tand spaces" << "tab\tand spaces";
}

void TestComponents::editPastesOneLine()
{
    QFETCH(QString, clip);
    QFETCH(QString, pasted);

    TForm form;
    auto *edit = showFocused<TEdit>(form, {185, 21}, Qt::MouseFocusReason);
    QVERIFY(edit);
    // The field is emptied first, so that the text read back into typed is what the keys alone
    // produced.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("Wake: "));
    const QString typed = edit->text();

    QGuiApplication::clipboard()->setText(clip);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), typed + pasted);
    // The cursor must land behind the text as pasted, not as copied. CR LF is two characters on
    // the clipboard and one in the field, so counting the clipboard's length would put it too far.
    QCOMPARE(edit->cursorPosition(), int((typed + pasted).size()));
    // With the Unicode option \s also matches the next-line character and the line and paragraph
    // separators. Splitting what was copied and what was pasted must give the same words, so none
    // is lost, joined to its neighbour or altered.
    const QRegularExpression space(QStringLiteral("\\s+"),
                                   QRegularExpression::UseUnicodePropertiesOption);
    QCOMPARE(edit->text().split(space, Qt::SkipEmptyParts),
             (typed + clip).split(space, Qt::SkipEmptyParts));

    // The paste is an undo step of its own, not part of the typing before it.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), typed);
    // Redo brings back the one-line text, not the breaks that were on the clipboard.
    edit->redo();
    QCOMPARE(edit->text(), typed + pasted);
}

void TestComponents::editTakesOneLineEveryWay()
{
    TForm form;
    auto *edit = showFocused<TEdit>(form, {185, 21}, Qt::MouseFocusReason);
    QVERIFY(edit);

    // Text set from code follows the same rule: CR LF becomes one space and the cursor ends up
    // behind the text.
    edit->setText(QStringLiteral("set\r\nfrom code"));
    QCOMPARE(edit->text(), QStringLiteral("set from code"));
    QCOMPARE(edit->cursorPosition(), int(edit->text().size()));

    edit->setCursorPosition(3);
    // The cursor stands after "set". The inserted text turns into " - ", three characters, and
    // meets the space that was already there: two spaces after the dash, cursor at 3 + 3 = 6.
    edit->insert(QStringLiteral("\r\n-\n"));
    QCOMPARE(edit->text(), QStringLiteral("set -  from code"));
    QCOMPARE(edit->cursorPosition(), 6);

    // A paste over a selection replaces it and comes back with undo.
    edit->setText(QStringLiteral("old message"));
    // Start 4 and length 7 select "message".
    edit->setSelection(4, 7);
    QGuiApplication::clipboard()->setText(QStringLiteral("new\nlines"));
    QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(edit->text(), QStringLiteral("old new lines"));
    // One undo takes back both the removal and the insertion, and the replaced word is selected
    // again.
    edit->undo();
    QCOMPARE(edit->text(), QStringLiteral("old message"));
    QCOMPARE(edit->selectedText(), QStringLiteral("message"));

    // The context menu's Paste.
    edit->setText(QStringLiteral("menu: "));
    QGuiApplication::clipboard()->setText(QStringLiteral("from\nthe menu"));
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &menuEvent);
    QMenu *menu = nullptr;
    // The menu is looked for among the field's children and may not be there at once, hence the
    // repeated attempt.
    BUDILNIK_TRY_VERIFY((menu = edit->findChild<QMenu *>()));
    const QList<QAction *> actions = menu->actions();
    // Only the start of the label is compared, because a menu text can carry the shortcut after
    // the word.
    const auto pasteAction = std::find_if(actions.cbegin(), actions.cend(), [](const QAction *action) {
        return action->text().startsWith(QStringLiteral("&Paste"));
    });
    QVERIFY(pasteAction != actions.cend());
    (*pasteAction)->trigger();
    // Triggering an action from code does not close its menu, so it is closed by hand before the
    // test goes on.
    menu->close();
    QCOMPARE(edit->text(), QStringLiteral("menu: from the menu"));
    edit->undo();
    QCOMPARE(edit->text(), QStringLiteral("menu: "));

    // Dropped text.
    edit->setText(QStringLiteral("drop"));
    // Drag events keep only a pointer to their data, so this object has to outlive both of them.
    QMimeData dropped;
    dropped.setText(QStringLiteral("\r\nhere\r\n"));
    // Four pixels from the right edge is well past the end of "drop", so the text lands behind the
    // last letter.
    const QPointF end(edit->width() - 4, edit->height() / 2);
    // A drop is preceded by a drag that enters the widget, and the field decides there whether it
    // takes the data.
    QDragEnterEvent enter(end.toPoint(), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QDropEvent drop(end, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
    QVERIFY(drop.isAccepted());
    // The breaks before and after "here" have each become a space, the last one included.
    QCOMPARE(edit->text(), QStringLiteral("drop here "));
    edit->undo();
    QCOMPARE(edit->text(), QStringLiteral("drop"));
}

void TestComponents::tabControlScrollsItsRow()
{
    TForm form;
    auto *tabs = new TTabControl(&form);
    QStringList months;
    for (int month = 1; month <= 12; ++month)
        months << QLocale(QLocale::Russian).standaloneMonthName(month, QLocale::ShortFormat);
    // The tabs are set before the index, since index 11 exists only once there are twelve of them.
    tabs->setTabs(months);
    // Twelve month names cannot fit into 81 pixels, so the row has to scroll.
    tabs->setGeometry(0, 0, 81, 17);
    tabs->setTabIndex(11);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(tabs->tabs().size(), 12);
    QCOMPARE(tabs->tabIndex(), 11);
    // Each visible tool button adds one. Exactly two means that the pair of scroll arrows is
    // shown.
    int arrows = 0;
    for (const QToolButton *button : tabs->findChildren<QToolButton *>())
        arrows += button->isVisible();
    QCOMPARE(arrows, 2);
}

// Equal limits of 0 and 0 mean no limits at all, so any year or a negative number passes. With 1
// and 10 a value outside is moved to the nearer limit: 20 becomes 10 and -3 becomes 1.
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
    // The value is set last, so it is measured against the final limits and not against a half-set
    // pair.
    spin.setValue(value);
    QCOMPARE(spin.value(), expected);
    // The text must be plain digits: a year or 1000000000 shows no thousands separators.
    QCOMPARE(spin.text(), QString::number(expected));
}

// Cells are counted from 0, row by row, seven to a row. The selected cell is the cell of the 1st
// plus the day less one: 2 + 17 = 19 for the 18th with Sunday first, and 6 + 30 = 36 for 31
// August.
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
    // The calendar calls Sunday 0, while QLocale numbers the days 1 to 7 from Monday, so 0 has to
    // become 7.
    const int firstWeekday = startOfWeek == 0 ? 7 : startOfWeek;
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(),
             QLocale().dayName(firstWeekday, QLocale::ShortFormat));

    // Turns a cell number into a row and a column: 19 is row 2, column 5.
    auto cell = [&](int n) { return model->index(n / 7, n % 7); };
    QCOMPARE(model->data(cell(firstDayCell)).toInt(), 1);
    // A month that begins in cell 0 has no blank before it to look at.
    if (firstDayCell > 0)
        QVERIFY(!model->data(cell(firstDayCell - 1)).isValid());
    // For December with Sunday first the last day is in cell 2 + 31 - 1 = 32, and cell 33 must be
    // blank again.
    QCOMPARE(model->data(cell(firstDayCell + date.daysInMonth() - 1)).toInt(), date.daysInMonth());
    QVERIFY(!model->data(cell(firstDayCell + date.daysInMonth())).isValid());

    const QModelIndexList selected = calendar.selectionModel()->selectedIndexes();
    // Setting a date leaves exactly one cell selected, the one that shows the chosen day.
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first(), cell(selectedCell));
    QCOMPARE(model->data(selected.first()).toInt(), date.day());
}

// Moving by keys must never select a blank cell or leave the month. The month and the single
// selection are checked after the last day has been passed, not the exact day the cursor goes to.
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
    // August 2026 needs six weeks, so the last row holds a day and must really be visible.
    calendar->setDate(QDate(2026, 8, 31));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(calendar->size(), QSize(143, 108));
    const QWidget *viewport = calendar->viewport();
    QVERIFY(calendar->horizontalHeader()->isVisible());
    // The bottom of the sixth row and the right edge of the seventh column must lie inside the
    // viewport, so the whole month shows without scrolling.
    QVERIFY(calendar->rowViewportPosition(5) + calendar->rowHeight(5) <= viewport->height());
    QVERIFY(calendar->columnViewportPosition(6) + calendar->columnWidth(6) <= viewport->width());
    // Rows may be squeezed to fit six of them in, but not below the height of the digits.
    QVERIFY(calendar->rowHeight(5) >= calendar->fontMetrics().ascent());
}

// The last column tells whether the short names are too wide for the designed size, so that the
// header falls back to one-letter names.
void TestComponents::calendarDayNamesFit_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("narrow");
    QTest::newRow("ru_RU") << "ru_RU" << false;
    QTest::newRow("de_DE") << "de_DE" << false;
    QTest::newRow("en_US") << "en_US" << true;
    QTest::newRow("C") << "C" << true;
}

// In the designed 143x108 with the forms' font, every weekday name of the
// header is drawn whole: English short names ("Mon", "Wed") are cut.
void TestComponents::calendarDayNamesFit()
{
    QFETCH(QString, locale);
    QFETCH(bool, narrow);

    // Set before the form is built and declared before it, so the locale goes back only after the
    // form is gone. The braces matter: with round brackets this line would declare a function.
    const DefaultLocale defaultLocale{QLocale(locale)};
    TForm form;
    form.resize(331, 372);
    useFormFont(&form);
    auto *calendar = new TCalendar(&form);
    calendar->setGeometry(24, 104, 143, 108);
    calendar->setDate(QDate(2026, 3, 15));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QHeaderView *header = calendar->horizontalHeader();
    // Makes sure that the form's font height of -11 has reached the header as 11 pixels. The
    // measurements below would mean nothing with another size.
    QCOMPARE(QFontInfo(header->font()).pixelSize(), 11);
    const QAbstractItemModel *model = calendar->model();
    const QLocale expected(locale);
    const QImage image = header->grab().toImage();
    for (int column = 0; column < 7; ++column) {
        const int day = column == 0 ? 7 : column; // Sunday first
        const QString name = model->headerData(column, Qt::Horizontal).toString();
        // The choice holds for the whole header: all seven names are short or all seven are
        // narrow.
        QCOMPARE(name, narrow ? expected.standaloneDayName(day, QLocale::NarrowFormat)
                              : expected.dayName(day, QLocale::ShortFormat));
        // A screen reader gets the full name, however little room there is for the drawn one.
        QCOMPARE(model->headerData(column, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
                 expected.dayName(day, QLocale::LongFormat));

        const int left = header->sectionViewportPosition(column);
        const int width = header->sectionSize(column);
        // A column is about 20 pixels wide here, 143 shared by seven. This checks the measured
        // width of the name; the drawing itself is checked from the image below.
        QVERIFY2(header->fontMetrics().horizontalAdvance(name) <= width, qPrintable(name));
        // What the header draws of the name is all of it, within its column.
        int first = -1;
        int last = -1;
        const int drawn = inkColumns(image, left, left + width, &first, &last);
        // One column less is allowed, as the same letters may fall a little differently on the
        // pixels at another position.
        QVERIFY2(drawn >= freeInkColumns(name, header->font()) - 1, qPrintable(name));
        // A clear column must remain on both sides; letters cut off by the edge would touch it. If
        // nothing was drawn, first is still -1 and fails here too.
        QVERIFY2(first > left && last < left + width - 1, qPrintable(name));
    }
}

void TestComponents::calendarDayNamesFollowLocaleFontAndSize()
{
    const DefaultLocale defaultLocale{QLocale(QLocale::Russian, QLocale::Russia)};
    TForm form;
    form.resize(600, 372);
    useFormFont(&form);
    auto *calendar = new TCalendar(&form);
    calendar->setGeometry(24, 104, 143, 108);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QAbstractItemModel *model = calendar->model();
    // Asks the model anew on each call. Column 1 is Monday because the week starts on Sunday
    // unless told otherwise.
    const auto monday = [&] { return model->headerData(1, Qt::Horizontal).toString(); };
    QCOMPARE(monday(), QStringLiteral("пн"));

    form.setFontHeight(-19); // too big even for two letters
    QCOMPARE(monday(), QStringLiteral("П"));
    // Going back to the small font must bring the short name back: the choice is made again from
    // the present size and is not kept once it has fallen to one letter.
    form.setFontHeight(-11);
    QCOMPARE(monday(), QStringLiteral("пн"));

    // Changes the default while the calendar is on screen. The header must follow the event
    // without being made anew.
    DefaultLocale::set(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(monday(), QStringLiteral("M"));
    QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
             QStringLiteral("Monday"));

    // At 400 pixels a column has about 57, against about 20 before.
    calendar->resize(400, 108); // room for "Mon"
    QCOMPARE(monday(), QStringLiteral("Mon"));
    calendar->resize(143, 108);
    QCOMPARE(monday(), QStringLiteral("M"));

    // A locale set on the calendar itself takes the place of the default one, and the two letters
    // and the full stop fit the narrow column again.
    calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(monday(), QStringLiteral("Mo."));
}

void TestComponents::formStaysOnItsScreen_data()
{
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("expected");

    // The desk: a 1280x800 screen, with a 1024x768 one to its right.
    const QSize form1(331, 372);
    const QSize form2(308, 137);
    // A place that fits is left alone; otherwise the form is moved just far enough. On the first
    // screen the furthest place for Form2 is 1280 - 308 = 972 and 800 - 137 = 663, so 1100 becomes
    // 972 while a y of 155 stays.
    QTest::newRow("Form1 as designed") << QPoint(320, 78) << form1 << QPoint(320, 78);
    QTest::newRow("Form2 as designed") << QPoint(735, 155) << form2 << QPoint(735, 155);
    QTest::newRow("Form2 at the screen's right edge") << QPoint(972, 663) << form2 << QPoint(972, 663);
    QTest::newRow("Form2 past the right edge") << QPoint(1100, 155) << form2 << QPoint(972, 155);
    QTest::newRow("Form2 past the bottom") << QPoint(735, 700) << form2 << QPoint(735, 663);
    QTest::newRow("Form2 past the corner") << QPoint(1200, 790) << form2 << QPoint(972, 663);
    QTest::newRow("Form2 on a 1024x768 screen")
            << QPoint(1280 + 735, 155) << form2 << QPoint(1280 + 1024 - 308, 155);
    QTest::newRow("Form1 low on a 1024x768 screen")
            << QPoint(1280 + 320, 500) << form1 << QPoint(1280 + 320, 768 - 372);
    QTest::newRow("under no screen: the primary one") << QPoint(5000, 100) << form2 << QPoint(972, 100);
    QTest::newRow("left of and above the desk") << QPoint(-40, -30) << form1 << QPoint(0, 0);
    // A form too large for its screen cannot fit whichever way it is moved, so its top left corner
    // goes to the screen's corner and the title stays in reach.
    QTest::newRow("larger than its screen") << QPoint(1280 + 50, 40) << QSize(1100, 900)
                                            << QPoint(1280, 0);
}

void TestComponents::formStaysOnItsScreen()
{
    QFETCH(QPoint, place);
    QFETCH(QSize, outer);
    QFETCH(QPoint, expected);

    const QList<QScreen *> screens = QGuiApplication::screens();
    // The expected places are worked out for exactly these screens. On another desk the rows would
    // fail for no fault of the form, so this is checked first.
    QCOMPARE(screens.size(), 2);
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1280, 800));

    TForm form;
    // The size given here is the outer one, frame included, which is why the frame geometry is
    // compared with it below.
    form.resize(outer);
    form.setLeft(place.x());
    form.setTop(place.y());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The frame is known: the client area has shrunk to fit the outer size.
    BUDILNIK_TRY_VERIFY(form.frameGeometry() != form.geometry());
    BUDILNIK_TRY_COMPARE(form.frameGeometry(), QRect(expected, outer));
    // The right place is compared again after a pause, so that a late move by the window manager
    // or the form does not go unseen.
    QTest::qWait(200);
    QCOMPARE(form.frameGeometry(), QRect(expected, outer));
    QCOMPARE(QPoint(form.left(), form.top()), place); // the design is kept
    // Only the 1100x900 row is left out, as no screen here can contain it.
    if (outer.width() <= 1024 && outer.height() <= 768)
        QVERIFY(form.screen()->availableGeometry().contains(form.frameGeometry()));
}

void TestComponents::formShownAgainStaysOnItsScreen()
{
    TForm form;
    form.resize(308, 137);
    form.setLeft(735);
    form.setTop(155);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    BUDILNIK_TRY_COMPARE(form.frameGeometry(), QRect(735, 155, 308, 137));

    // Moved by the user and shown again: it stays where they left it...
    form.move(900, 400);
    form.hide();
    form.show();
    QTest::qWait(100);
    QCOMPARE(form.frameGeometry(), QRect(900, 400, 308, 137));

    // ...unless that is off the screen.
    form.hide();
    // 1200 + 308 goes past 1280, so x becomes 972. The 400 fits and is kept: each direction is
    // corrected on its own.
    form.move(1200, 400);
    form.show();
    BUDILNIK_TRY_COMPARE(form.frameGeometry(), QRect(972, 400, 308, 137));
}

void TestComponents::formAccessibleRole_data()
{
    QTest::addColumn<bool>("alert");
    QTest::addColumn<int>("role");

    // A screen reader skips a filler as layout, and reads an alert's labels.
    QTest::newRow("form") << false << int(QAccessible::Client);
    QTest::newRow("alert") << true << int(QAccessible::AlertMessage);
}

void TestComponents::formAccessibleRole()
{
    QFETCH(bool, alert);
    QFETCH(int, role);

    TForm form;
    form.setCaption(QStringLiteral("Form2")); // the interface may come before the form is set up
    // The interface is fetched before setAlert() and before the label exists, and the same one is
    // questioned at the end. Role, name and children must therefore be worked out when asked for,
    // not remembered from the start.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
    QVERIFY(window);
    form.setAlert(alert);
    // Declared after the form, so it is destroyed first and leaves its parent before the form
    // deletes its children.
    TLabel label(&form);
    label.setCaption(QStringLiteral("Пора"));
    form.present();

    QCOMPARE(int(window->role()), role);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Form2"));
    QCOMPARE(window->text(QAccessible::Description), QString()); // the message is read once
    QCOMPARE(window->childCount(), 1);
    QCOMPARE(window->child(0)->role(), QAccessible::StaticText);
    QCOMPARE(window->child(0)->text(QAccessible::Name), QStringLiteral("Пора"));
}

// The window manager keeps the focus on the window the person was using as
// the alert is presented: the alert stays above that window until it is
// hidden, and comes back as an ordinary window.
void TestComponents::alertRefusedTheFocusStaysAbove()
{
    TForm alert;
    alert.setAlert(true);
    TAttention::follow(&alert);
    TForm used;
    used.move(400, 0);
    // The other window is active before the alert comes, as when a person is at work in it.
    used.show();
    QVERIFY(QTest::qWaitForWindowActive(&used));

    alert.present();
    // Taking the focus straight back stands for a window manager that refuses it to the alert.
    used.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&used));
    // The alert learns only later that it did not keep the focus, so the flag is waited for.
    BUDILNIK_TRY_VERIFY(alert.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The widget and its native window each keep flags. Both must have the hint: the first is what
    // Qt would use to make the window again, the second is what the window manager is told.
    QVERIFY(alert.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));

    alert.hide();
    // Checked without waiting: hiding must drop the hint from both at once, so that the next
    // showing starts as an ordinary window.
    QVERIFY(!alert.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!alert.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

// A close runs in the same order as OK: the window is hidden first, then
// whoever listens hears of it.
void TestComponents::formClosedAfterItIsHidden()
{
    TForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool hiddenWhenClosed = false;
    int hidings = 0;
    connect(&form, &TForm::hiding, &form, [&] { ++hidings; });
    connect(&form, &TForm::closed, &form, [&] { hiddenWhenClosed = form.isHidden(); });
    QSignalSpy closed(&form, &TForm::closed);
    form.windowHandle()->close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(hiddenWhenClosed);
    QCOMPARE(hidings, 1);
}

// hiding() tells of a window going: none for one never shown or already
// hidden.
void TestComponents::formHidingOnlyWhenShown()
{
    TForm form;
    QSignalSpy hiding(&form, &TForm::hiding);
    form.hide();
    QCOMPARE(hiding.count(), 0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.hide();
    QCOMPARE(hiding.count(), 1);
    form.hide();
    form.setVisible(false);
    QCOMPARE(hiding.count(), 1);
}

BUDILNIK_TEST_MAIN(TestComponents)
#include "tst_components.moc"
