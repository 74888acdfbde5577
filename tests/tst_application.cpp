// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tapplication.h"
#include "tform.h"
#include "ttimer.h"
#include "testfiles.h"
#include "testmain.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {
QList<QMessageBox *> visibleBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}
} // namespace

// One application object per process: the forms made here live for the whole
// run, and the test that closes the main form comes last.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstFormIsTheMainForm();
    void hidingEveryWindowKeepsRunning();
    void closingAnotherFormOnlyHidesIt();
    void errorInAHandlerIsShownAndTheLoopGoesOn();
    void errorsWhileABoxIsShownGoToStandardError();
    void closingTheMainFormEndsTheLoop();

private:
    TApplication *application() { return static_cast<TApplication *>(qApp); }
    // Long enough for a loaded machine: only a fault takes it.
    static constexpr int Deadline = 30000;
    // Runs the event loop; gives up with 99 if nothing ends it.
    int runFor(int msec)
    {
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        guard.start(msec);
        return application()->Run();
    }

    TForm *main = nullptr;
    TForm *other = nullptr;
};

void TestApplication::initTestCase()
{
    application()->CreateForm(main);
    application()->CreateForm(other);
}

void TestApplication::firstFormIsTheMainForm()
{
    QCOMPARE(application()->mainForm(), main);
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
    QCOMPARE(QCoreApplication::arguments(), QStringList{"budilnik"});
}

void TestApplication::hidingEveryWindowKeepsRunning()
{
    QTimer::singleShot(0, main, [this] { main->hide(); });
    QCOMPARE(runFor(300), 99);
    QVERIFY(main->isHidden());
}

void TestApplication::closingAnotherFormOnlyHidesIt()
{
    QTimer::singleShot(0, other, [this] {
        other->show();
        other->close();
    });
    QCOMPARE(runFor(300), 99);
    QVERIFY(other->isHidden());
    QVERIFY(main->isVisible());
}

void TestApplication::errorInAHandlerIsShownAndTheLoopGoesOn()
{
    TTimer timer;
    timer.setInterval(20);
    int ticks = 0;
    connect(&timer, &TTimer::timer, this, [&] {
        if (++ticks == 1)
            throw std::runtime_error("<b>Сбой</b> в обработчике");
    });

    // As a person would: wait for the message, read it, press OK, then see
    // the timer go on. However long the box takes to come.
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    int ticksWhenAccepted = -1;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (ticksWhenAccepted < 0) {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown = box->text();
            format = box->textFormat();
            ticksWhenAccepted = ticks;
            box->accept();
        } else if (ticks >= ticksWhenAccepted + 3) {
            QCoreApplication::exit(0);
        }
    });
    watch.start();
    QCOMPARE(runFor(Deadline), 0);
    QCOMPARE(shown, "<b>Сбой</b> в обработчике");
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(ticksWhenAccepted >= 1);
    QVERIFY(ticks >= ticksWhenAccepted + 3); // the timer went on after the error
}

// A handler that fails on every tick: the first error's box stays the only
// one, each later error is one line on standard error, and the loop goes on
// while the box is up and after it is gone. Qt fires no timer again while
// its last firing is running, but a new interval starts it afresh, as the
// clock's handler does when the alarm fires.
void TestApplication::errorsWhileABoxIsShownGoToStandardError()
{
    TTimer timer;
    timer.setInterval(20);
    int ticks = 0;
    connect(&timer, &TTimer::timer, this, [&] {
        ++ticks;
        timer.setInterval(ticks % 2 ? 21 : 20);
        throw std::runtime_error("Сбой\nна каждом тике");
    });

    StderrCapture standardError;
    QVERIFY2(standardError.isCapturing(), qPrintable(standardError.errorString()));
    int mostBoxes = 0;
    int ticksAtBox = -1;
    int ticksAtAccept = -1;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        const QList<QMessageBox *> boxes = visibleBoxes();
        mostBoxes = qMax(mostBoxes, int(boxes.size()));
        if (ticksAtBox < 0 && !boxes.isEmpty())
            ticksAtBox = ticks;
        if (boxes.size() > 1 || (ticksAtAccept >= 0 && ticks >= ticksAtAccept + 3)) {
            timer.setEnabled(false);
            for (QMessageBox *box : boxes)
                box->accept();
            QCoreApplication::exit(0);
        } else if (ticksAtAccept < 0 && ticksAtBox >= 0 && ticks >= ticksAtBox + 5) {
            ticksAtAccept = ticks;
            for (QMessageBox *box : boxes)
                box->accept();
        }
    });
    watch.start();
    QCOMPARE(runFor(Deadline), 0);
    const QStringList lines = standardError.lines().filter(QStringLiteral("Сбой"));

    QCOMPARE(mostBoxes, 1);
    QVERIFY(ticksAtAccept >= ticksAtBox + 5); // the loop went on under the box
    QVERIFY(ticks >= ticksAtAccept + 3);      // and after it
    // Every tick's error but the ones a box showed.
    QVERIFY2(lines.size() >= 5, qPrintable(lines.join(u'|')));
    for (const QString &line : lines)
        QCOMPARE(line, QStringLiteral("budilnik: Сбой на каждом тике"));
}

void TestApplication::closingTheMainFormEndsTheLoop()
{
    QTimer::singleShot(0, main, [this] { main->close(); });
    QCOMPARE(runFor(Deadline), 0);
    QVERIFY(main->isHidden());
}

BUDILNIK_TEST_MAIN(TestApplication)
#include "tst_application.moc"
