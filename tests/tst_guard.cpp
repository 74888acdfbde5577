// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The input guard on the program's own windows: the alert when it fires,
// the clock when the alert brings it back, and the refusal of an impossible
// time. Each row is a person's presses, at times counted from the moment
// the window came up, on the guard's stopped clock.

#include "programforms.h"
#include "testmain.h"

#include <QAccessible>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

namespace {
enum class Window {
    Alert,     // fired at the alarm minute
    Clock,     // brought back by a deliberate Enter on the alert
    Box,       // the refusal of 24:00, after a click on the clock's OK
    BoxByHeld, // the same after Enter on the clock's OK, the key held on
};

struct Step
{
    qint64 at;   // ms after the window came up
    QChar input; // E Enter, S Space, C a click on OK, D Enter pressed
                 // and held on, p a repeat of the held Enter, x the same as
                 // X may leave it (unmarked), R the held Enter let go, W and
                 // q Space held and its repeat, A and k the same for the
                 // letter a, F the window manager framing the window anew,
                 // anything else a typed letter
};

// "999:E 1999:S" as steps.
QList<Step> steps(const QString &script)
{
    QList<Step> list;
    for (const QString &token : script.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(u':');
        list.append({parts[0].toLongLong(), parts[1].at(0)});
    }
    return list;
}

// Typing at 8 keys a second from `from` to `to` ms, spaces and Enters in it.
QString typing(int from, int to)
{
    static const QString keys = QStringLiteral("helloSworldE");
    QString script;
    int i = 0;
    for (int at = from; at <= to; at += 125, ++i)
        script += QStringLiteral("%1:%2 ").arg(at).arg(keys.at(i % keys.size()));
    return script;
}

// A held key's repeats, as X makes them: the first 660 ms after the press
// at `from`, then one each 40 ms.
QString repeats(QChar kind, int until, int from = 0)
{
    QString script;
    for (int at = from + 660; at <= until; at += 40)
        script += QStringLiteral("%1:%2 ").arg(at).arg(kind);
    return script;
}

void sendKey(QWidget *to, QEvent::Type type, Qt::Key key, bool repeat, quint64 time)
{
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ")
            : key == Qt::Key_A                ? QStringLiteral("a")
                                              : QStringLiteral("\r");
    QKeyEvent event(type, key, Qt::NoModifier, text, repeat);
    event.setTimestamp(time);
    QApplication::sendEvent(to, &event);
}

// Does the step as the person does: keys go to the focused widget.
void perform(const Step &step, QAbstractButton *ok)
{
    QWidget *focus = QApplication::focusWidget();
    const quint64 time = quint64(10000 + step.at);
    switch (step.input.unicode()) {
    case u'E':
        QTest::keyClick(focus, Qt::Key_Return);
        break;
    case u'S':
        QTest::keyClick(focus, Qt::Key_Space);
        break;
    case u'C':
        QTest::mouseClick(ok, Qt::LeftButton);
        break;
    case u'D':
        sendKey(focus, QEvent::KeyPress, Qt::Key_Return, false, time);
        break;
    case u'W':
        sendKey(focus, QEvent::KeyPress, Qt::Key_Space, false, time);
        break;
    case u'A':
        sendKey(focus, QEvent::KeyPress, Qt::Key_A, false, time);
        break;
    case u'p':
    case u'x':
    case u'q':
    case u'k': {
        const bool marked = step.input != u'x';
        const Qt::Key key = step.input == u'q' ? Qt::Key_Space
                : step.input == u'k'           ? Qt::Key_A
                                               : Qt::Key_Return;
        sendKey(focus, QEvent::KeyRelease, key, marked, time);
        sendKey(focus, QEvent::KeyPress, key, marked, time);
        break;
    }
    case u'R':
        sendKey(focus, QEvent::KeyRelease, Qt::Key_Return, false, time);
        break;
    case u'F': {
        // mutter 48 reparents a mapped window into its frame: X unmaps
        // and maps it, and Qt tells the window, still shown to the
        // program, that it was hidden and shown.
        QHideEvent hide;
        QApplication::sendEvent(ok->window(), &hide);
        QShowEvent show;
        QApplication::sendEvent(ok->window(), &show);
        break;
    }
    default:
        QTest::keyClick(focus, step.input.toLatin1());
        break;
    }
}
} // namespace

Q_DECLARE_METATYPE(Window)

namespace {
class EventCounter : public QObject
{
public:
    EventCounter(QEvent::Type type, int *count)
        : m_type(type)
        , m_count(count)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++*m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int *m_count;
};
} // namespace

class TestGuard : public ProgramForms
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void presses_data();
    void presses();
    void clockAtStartIsNotGuarded();
    void closing_data();
    void closing();
    void okShowsTheGuard_data();
    void okShowsTheGuard();

private:
    bool cameUp(QWidget *window);
    void fire();
    using Look = std::function<void(QWidget *shown, QAbstractButton *ok, qint64 start)>;
    void bringUp(Window window, const QString &script, const Look &look);

    int sounds = 0;
};

void TestGuard::initTestCase()
{
    installClocks([this](const char *, void *, unsigned) {
        ++sounds;
        return true;
    });
}

void TestGuard::cleanupTestCase()
{
    restoreClocks();
}

void TestGuard::init()
{
    sounds = 0;
    makeForms();
    QVERIFY(QTest::qWaitForWindowActive(form1.get()));
    // The person went to OK to arm the alarm; it keeps the focus.
    form1->Button1->setFocus(Qt::TabFocusReason);
}

void TestGuard::cleanup()
{
    dropForms();
}

// On the screen, with the keyboard.
bool TestGuard::cameUp(QWidget *window)
{
    return QTest::qWaitForWindowExposed(window) && QTest::qWaitForWindowActive(window);
}

// Arms the alarm for this minute with a click on OK, past any guard, and
// lets the first armed tick fire it.
void TestGuard::fire()
{
    form1->UpDown1->setPosition(14);
    form1->UpDown2->setPosition(30);
    QTest::mouseClick(form1->Button1, Qt::LeftButton);
    QCOMPARE(form1->Timer1->tag(), 1);
    fakeNow.setTime(QTime(14, 30, 13));
    form1->Timer1Timer();
    QVERIFY(form2->isVisible());
}

void TestGuard::presses_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("script"); // only its last step presses OK
    // How long the window system takes to put the window on the screen
    // and give it the keyboard.
    QTest::addColumn<int>("late");

    const QList<std::pair<const char *, Window>> windows{
        {"alert", Window::Alert}, {"clock", Window::Clock}, {"box", Window::Box}};
    for (const auto &[name, window] : windows) {
        QTest::addRow("%s: enter inside the guard", name) << window << "999:E 1999:E" << 0;
        QTest::addRow("%s: space inside the guard", name) << window << "0:S 998:S 1998:S" << 0;
        QTest::addRow("%s: enter just after the guard", name) << window << "1000:E" << 0;
        QTest::addRow("%s: space just after the guard", name) << window << "1000:S" << 0;
        // The burst ends at 3000 ms; a press must wait a quiet second.
        QTest::addRow("%s: typing runs past the guard", name)
                << window << typing(0, 3000) + "3999:E 4999:E" << 0;
        QTest::addRow("%s: typing starts late in the guard", name) << window << "900:a 1899:E 2899:S" << 0;
        // One guard for keys and clicks: a click waits as long as a key.
        QTest::addRow("%s: click inside the guard", name) << window << "0:C 500:C 900:C 1100:C" << 0;
        QTest::addRow("%s: click at the guard's end", name) << window << "999:C 1000:C" << 0;
        QTest::addRow("%s: click just after the guard", name) << window << "1000:C" << 0;
        QTest::addRow("%s: framed anew inside the guard", name) << window << "100:F 999:E 1999:E" << 0;
        QTest::addRow("%s: click in the typing", name) << window << typing(0, 2000) + "2999:C 3000:C" << 0;
        // A key held down, or stuck, from just after the window came up:
        // its repeats press nothing and keep no click out.
        QTest::addRow("%s: click while a letter repeats", name)
                << window << "100:A " + repeats(u'k', 3000, 100) + "3000:C" << 0;
        QTest::addRow("%s: click while space repeats", name)
                << window << "100:W " + repeats(u'q', 3000, 100) + "3000:C" << 0;
        QTest::addRow("%s: click while enter repeats", name)
                << window << "100:D " + repeats(u'p', 3000, 100) + "3000:C" << 0;
        QTest::addRow("%s: click while enter repeats unmarked", name)
                << window << "100:D " + repeats(u'x', 3000, 100) + "3000:C" << 0;
        // Enter's repeats hold its presses back as long as they run.
        QTest::addRow("%s: enter held 5 s", name)
                << window << "100:D " + repeats(u'p', 5000, 100) + "5010:R 5979:E 6979:E" << 0;
    }
    for (const auto &[name, window] : windows) {
        if (window == Window::Box)
            continue;
        // The guard runs from the moment the window can be seen and typed into.
        QTest::addRow("%s: on the screen late, enter", name) << window << "1799:E 2799:E" << 800;
        QTest::addRow("%s: on the screen late, click", name) << window << "1799:C 1800:C" << 800;
    }
    // Enter pressed OK on an impossible time and is held on: X repeats it
    // into the box, for longer than the guard.
    QTest::newRow("box: enter held") << Window::BoxByHeld << repeats(u'p', 3000) + "3010:R 4010:E" << 0;
    QTest::newRow("box: enter held, unmarked repeats")
            << Window::BoxByHeld << repeats(u'x', 3000) + "3010:R 4010:E" << 0;
    QTest::newRow("box: enter held, then a press too soon")
            << Window::BoxByHeld << repeats(u'p', 1000) + "1010:R 1979:E 2979:E" << 0;
}

void TestGuard::presses()
{
    QFETCH(Window, window);
    QFETCH(QString, script);
    QFETCH(int, late);
    const QList<Step> todo = steps(script);

    // The step that pressed OK, if any; where the focus was when the
    // window came up.
    int pressedAt = -1;
    QWidget *focus = nullptr;
    const auto run = [&](qint64 start, QWidget *shown, QAbstractButton *ok,
                         const std::function<bool()> &isPressed) {
        GuardClock::now = start + late;
        if (!cameUp(shown))
            return;
        focus = QApplication::focusWidget();
        if (focus != ok)
            return;
        for (int i = 0; i < todo.size() && pressedAt < 0; ++i) {
            GuardClock::now = start + todo[i].at;
            perform(todo[i], ok);
            if (isPressed())
                pressedAt = i;
        }
    };

    switch (window) {
    case Window::Alert: {
        const qint64 firedAt = GuardClock::now;
        fire();
        if (QTest::currentTestFailed())
            return;
        run(firedAt, form2.get(), form2->Button1, [&] { return form2->isHidden(); });
        QCOMPARE(focus, form2->Button1);
        break;
    }
    case Window::Clock: {
        fire();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(cameUp(form2.get()));
        GuardClock::advance(TInputGuard::KeyGuardMs);
        const qint64 acknowledgedAt = GuardClock::now;
        QTest::keyClick(form2->Button1, Qt::Key_Return);
        QVERIFY(form2->isHidden());
        QCOMPARE(form1->Timer1->tag(), 0);
        run(acknowledgedAt, form1.get(), form1->Button1, [&] { return form1->Timer1->tag() == 1; });
        QCOMPARE(focus, form1->Button1);
        if (pressedAt >= 0)
            QVERIFY(form1->isHidden());
        break;
    }
    case Window::Box:
    case Window::BoxByHeld: {
        QString text;
        const qint64 openedAt = GuardClock::now;
        // Runs in the box's own event loop; gone with this scope if no box
        // ever came.
        QTimer opened;
        opened.setSingleShot(true);
        connect(&opened, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            const auto close = qScopeGuard([box] {
                if (box->isVisible())
                    box->reject();
            });
            text = box->text();
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            run(openedAt, box, ok, [box] { return !box->isVisible(); });
            if (focus != ok)
                focus = nullptr;
        });
        opened.start(0);
        form1->UpDown1->setPosition(24);
        if (window == Window::Box) {
            QTest::mouseClick(form1->Button1, Qt::LeftButton);
        } else {
            sendKey(form1->Button1, QEvent::KeyPress, Qt::Key_Return, false, 10000);
        }
        QVERIFY2(text.startsWith("Такого времени нет"), qPrintable(text));
        QVERIFY2(focus, "the box came up with its OK focused");
        QCOMPARE(form1->Timer1->tag(), 0);
        break;
    }
    }
    QCOMPARE(pressedAt, todo.size() - 1);
}

// The clock as the program starts is not a window that came up unasked:
// typing the message and pressing OK at once arms the alarm.
void TestGuard::clockAtStartIsNotGuarded()
{
    form1->Edit1->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(form1->Edit1, QStringLiteral("Tea time"));
    QTest::keyClick(form1->Edit1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form1->Button1);
    QTest::keyClick(form1->Button1, Qt::Key_Return);
    QCOMPARE(form1->Timer1->tag(), 1);
}

// The window brought up: the alert fired, the clock brought back by a
// deliberate Enter on the alert, or the refusal of 24:00 after a click on
// the clock's OK. Then the script's presses, counted from the moment it
// came up, and `look` on it, its OK and that moment. A box still open
// afterwards is closed.
void TestGuard::bringUp(Window window, const QString &script, const Look &look)
{
    const auto act = [&](QWidget *shown, QAbstractButton *ok, qint64 start) {
        for (const Step &step : steps(script)) {
            GuardClock::now = start + step.at;
            perform(step, ok);
        }
        look(shown, ok, start);
    };
    if (window == Window::Box) {
        bool looked = false;
        const qint64 openedAt = GuardClock::now;
        // Runs in the box's own event loop.
        QTimer opened;
        opened.setSingleShot(true);
        connect(&opened, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            const auto close = qScopeGuard([box] {
                if (box->isVisible())
                    box->reject();
            });
            if (!cameUp(box))
                return;
            looked = true;
            act(box, box->button(QMessageBox::Ok), openedAt);
        });
        opened.start(0);
        form1->UpDown1->setPosition(24);
        QTest::mouseClick(form1->Button1, Qt::LeftButton);
        QVERIFY2(looked, "the box came up");
        return;
    }
    fire();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(cameUp(form2.get()));
    if (window == Window::Alert) {
        act(form2.get(), form2->Button1, GuardClock::now);
        return;
    }
    GuardClock::advance(TInputGuard::KeyGuardMs);
    QTest::keyClick(form2->Button1, Qt::Key_Return);
    QVERIFY(form2->isHidden());
    QVERIFY(cameUp(form1.get()));
    act(form1.get(), form1->Button1, GuardClock::now);
}

// The windows that come up unasked and hold a guard of their own.
static const QList<std::pair<const char *, Window>> guardedWindows{
        {"alert", Window::Alert}, {"clock", Window::Clock}, {"box", Window::Box}};

// A close request as the window manager sends it: Alt+F4, or the title
// bar's close button.
void TestGuard::closing_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("script"); // presses before the close
    QTest::addColumn<int>("at");         // ms after the window came up
    QTest::addColumn<bool>("closes");
    for (const auto &[name, window] : guardedWindows) {
        QTest::addRow("%s: at once", name) << window << "" << 0 << false;
        QTest::addRow("%s: at 150 ms", name) << window << "" << 150 << false;
        QTest::addRow("%s: at the guard's end", name) << window << "" << 999 << false;
        QTest::addRow("%s: typing keeps the guard up", name) << window << "900:a" << 1500 << false;
        QTest::addRow("%s: after the guard", name) << window << "" << 1000 << true;
        QTest::addRow("%s: a quiet second after typing", name) << window << "900:a" << 1900 << true;
        // A key held down, or stuck, keeps no close out.
        QTest::addRow("%s: while a letter repeats", name)
                << window << "100:A " + repeats(u'k', 3500, 100) << 3500 << true;
        QTest::addRow("%s: while enter repeats", name)
                << window << "100:D " + repeats(u'p', 3500, 100) << 3500 << true;
    }
}

void TestGuard::closing()
{
    QFETCH(Window, window);
    QFETCH(QString, script);
    QFETCH(int, at);
    QFETCH(bool, closes);

    bringUp(window, script, [&](QWidget *shown, QAbstractButton *ok, qint64 start) {
        QVERIFY(shown->isVisible()); // none of the presses counted
        GuardClock::now = start + at;
        // Through the window system, as a window manager's request comes.
        shown->windowHandle()->close();
        QCoreApplication::processEvents();
        if (!closes) {
            // Left as it was: shown, with its OK focused, and the alarm's
            // state untouched.
            QVERIFY(shown->isVisible());
            QCOMPARE(QApplication::focusWidget(), ok);
            QCOMPARE(form2->isVisible(), window == Window::Alert);
            QCOMPARE(form1->isVisible(), window != Window::Alert);
            return;
        }
        // As before: the alert's close brings the clock back; the clock's
        // close ends the program (here, hides its last window); the box's
        // leaves the clock as it was.
        QVERIFY(shown->isHidden());
        QCOMPARE(form1->isVisible(), window != Window::Clock);
        QCOMPARE(form1->Timer1->tag(), 0);
    });
}

// The darkest grey of OK's label: the middle of the button, clear of its
// frame and of the focus frame around the label.
static int labelInk(const QImage &button)
{
    const QRect label = button.rect().adjusted(button.width() / 4, button.height() / 4,
                                               -button.width() / 4, -button.height() / 4);
    int ink = 255;
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x)
            ink = std::min(ink, qGray(button.pixel(x, y)));
    return ink;
}

// While presses are held back, OK is drawn exactly as a disabled button,
// its label grey, keeps the keyboard focus, and reports itself not
// enabled; once they count, it looks and reads as usual, its label dark.
// It changes as a click starts to count.
void TestGuard::okShowsTheGuard_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("script"); // presses first
    QTest::addColumn<int>("at");         // then looked at, ms after coming up
    QTest::addColumn<bool>("held");
    for (const auto &[name, window] : guardedWindows) {
        QTest::addRow("%s: as it comes up", name) << window << "" << 0 << true;
        QTest::addRow("%s: at 150 ms", name) << window << "" << 150 << true;
        QTest::addRow("%s: after a swallowed Enter", name) << window << "300:E" << 310 << true;
        QTest::addRow("%s: Enters keep it held", name) << window << "300:E 900:E 1800:E" << 2700 << true;
        QTest::addRow("%s: at 900 ms", name) << window << "" << 900 << true;
        QTest::addRow("%s: at the guard's end", name) << window << "" << 999 << true;
        QTest::addRow("%s: after the guard", name) << window << "" << 1000 << false;
        QTest::addRow("%s: at 2.5 s", name) << window << "" << 2500 << false;
        QTest::addRow("%s: a quiet second after Enters", name) << window << "300:E 900:E" << 1900 << false;
        QTest::addRow("%s: a letter repeating", name)
                << window << "100:A " + repeats(u'k', 3000, 100) << 3000 << false;
        QTest::addRow("%s: enter repeating", name)
                << window << "100:D " + repeats(u'p', 3000, 100) << 3000 << true;
    }
}

void TestGuard::okShowsTheGuard()
{
    QFETCH(Window, window);
    QFETCH(QString, script);
    QFETCH(int, at);
    QFETCH(bool, held);

    bringUp(window, script, [&](QWidget *shown, QAbstractButton *ok, qint64 start) {
        QVERIFY(shown->isVisible()); // none of the presses counted
        // Repaints of OK from here on.
        int paints = 0;
        EventCounter counter(QEvent::Paint, &paints);
        ok->installEventFilter(&counter);
        GuardClock::now = start + at;
        // The guard's end is drawn with no input to prompt it.
        if (!held)
            BUDILNIK_TRY_VERIFY(paints > 0);

        QCOMPARE(QApplication::focusWidget(), ok);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(ok);
        QVERIFY(accessible);
        QCOMPARE(accessible->state().disabled, held);
        QCOMPARE(accessible->state().focused, true);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("OK"));
        const QImage look = ok->grab().toImage();

        // A disabled OK, for reference; the focus goes back to it afterwards.
        ok->setEnabled(false);
        const QImage disabled = ok->grab().toImage();
        ok->setEnabled(true);
        ok->setFocus(Qt::OtherFocusReason);
        QCOMPARE(look == disabled, held);
        // Grey against dark, by a clear margin.
        const int ink = labelInk(look);
        QVERIFY2(held ? ink >= 128 : ink <= 64, qPrintable(QString::number(ink)));
        if (held)
            return;
        // And it counts: Enter presses it.
        QTest::keyClick(ok, Qt::Key_Return);
        QVERIFY(shown->isHidden());
    });
}

BUDILNIK_TEST_MAIN(TestGuard)
#include "tst_guard.moc"
