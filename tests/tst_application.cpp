// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tapplication.h"
#include "tform.h"
#include "ttimer.h"
#include "testmain.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <stdexcept>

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

void TestApplication::closingTheMainFormEndsTheLoop()
{
    QTimer::singleShot(0, main, [this] { main->close(); });
    QCOMPARE(runFor(Deadline), 0);
    QVERIFY(main->isHidden());
}

BUDILNIK_TEST_MAIN(TestApplication)
#include "tst_application.moc"
