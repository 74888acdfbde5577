// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tstartup.h"
#include "testmain.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Which Qt platform the program asks for. The application object of this
// test runs on offscreen, chosen explicitly as the user would.
namespace {
// Starts the real program where it finds no display to open: none of the
// variables that name one, pick a desktop or change how Qt reports, and a
// runtime folder with no Wayland socket; then `settings` on top.
void startWithoutDisplay(QProcess &process, const QMap<QString, QString> &settings)
{
    const QString program = qEnvironmentVariable("BUDILNIK_PROGRAM");
    QVERIFY2(!program.isEmpty(), "BUDILNIK_PROGRAM names the program");
    static QTemporaryDir runtime;
    QVERIFY(runtime.isValid());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
                             "XDG_SESSION_DESKTOP", "QT_QPA_PLATFORM", "QT_DEBUG_PLUGINS", "QT_FATAL_WARNINGS"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    for (auto setting = settings.begin(); setting != settings.end(); ++setting)
        environment.insert(setting.key(), setting.value());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {});
}
} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void explicitChoiceRunsTheApplication();
    void pluginsTheProgramTries_data();
    void pluginsTheProgramTries();
    void noDisplayIsOneLineAndStatusOne_data();
    void noDisplayIsOneLineAndStatusOne();
};

void TestPlatform::choice_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("platforms");

    QTest::newRow("unset") << QByteArray() << QByteArray("xcb;wayland");
    QTest::newRow("empty") << QByteArray("") << QByteArray("xcb;wayland");
    QTest::newRow("wayland") << QByteArray("wayland") << QByteArray("wayland");
    QTest::newRow("xcb") << QByteArray("xcb") << QByteArray("xcb");
    QTest::newRow("offscreen") << QByteArray("offscreen") << QByteArray("offscreen");
    QTest::newRow("a list of the user's") << QByteArray("wayland;xcb") << QByteArray("wayland;xcb");
}

void TestPlatform::choice()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, platforms);
    QCOMPARE(qtPlatformFor(chosen), platforms);
}

void TestPlatform::explicitChoiceRunsTheApplication()
{
    // The suite gives offscreen with options of its own; they stand too.
    QVERIFY(qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
}

// The real program on a machine with neither an X nor a Wayland display:
// Qt names each plugin it fails to start, in the order it tried them.
void TestPlatform::pluginsTheProgramTries_data()
{
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("tried");

    const QStringList preferred{"xcb", "wayland"};
    // Qt's own default puts wayland first on a Wayland session.
    QTest::newRow("Wayland session") << "wayland" << QString() << preferred;
    QTest::newRow("X session") << "x11" << QString() << preferred;
    QTest::newRow("no session type") << QString() << QString() << preferred;
    QTest::newRow("empty choice") << "wayland" << "" << preferred;
    QTest::newRow("the user's choice") << "x11" << "wayland" << QStringList{"wayland"};
}

void TestPlatform::pluginsTheProgramTries()
{
    QFETCH(QString, sessionType);
    QFETCH(QString, chosen);
    QFETCH(QStringList, tried);

    QMap<QString, QString> settings;
    if (!sessionType.isNull())
        settings.insert("XDG_SESSION_TYPE", sessionType);
    if (!chosen.isNull())
        settings.insert("QT_QPA_PLATFORM", chosen);
    // Each plugin Qt tries fails and is named; the program shows Qt's
    // messages on the way only when asked for them.
    settings.insert("QT_DEBUG_PLUGINS", "1");

    QProcess process;
    startWithoutDisplay(process, settings);
    QVERIFY(process.waitForFinished(30000));
    QVERIFY(process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0);

    const QString output = QString::fromLocal8Bit(process.readAll());
    static const QRegularExpression failed(
        QStringLiteral("Could not load the Qt platform plugin \"([^\"]+)\""));
    QStringList attempts;
    for (auto match = failed.globalMatch(output); match.hasNext();)
        attempts << match.next().captured(1);
    QCOMPARE(attempts, tried);
}

// With no display to open, the program says why in one line and exits with
// 1: no abort, no core, none of Qt's advice to reinstall it.
void TestPlatform::noDisplayIsOneLineAndStatusOne_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("line");

    // An X display number with no server: no socket, no lock.
    int free = 999;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free))
           || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(free)))
        ++free;
    const QString nowhere = QStringLiteral(":%1").arg(free);

    QTest::newRow("neither display set")
        << QString() << QString()
        << "budilnik: cannot open a display (DISPLAY and WAYLAND_DISPLAY are unset)";
    QTest::newRow("an X display with no server")
        << nowhere << QString()
        << "budilnik: cannot open a display (DISPLAY=" + nowhere
            + " cannot be opened, WAYLAND_DISPLAY is unset)";
    QTest::newRow("the user's xcb, no display")
        << QString() << "xcb" << "budilnik: cannot open a display (QT_QPA_PLATFORM=xcb: DISPLAY is unset)";
}

void TestPlatform::noDisplayIsOneLineAndStatusOne()
{
    QFETCH(QString, display);
    QFETCH(QString, chosen);
    QFETCH(QString, line);

    QMap<QString, QString> settings;
    if (!display.isNull())
        settings.insert("DISPLAY", display);
    if (!chosen.isNull())
        settings.insert("QT_QPA_PLATFORM", chosen);

    QProcess process;
    startWithoutDisplay(process, settings);
    QVERIFY(process.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    QCOMPARE(output, line + '\n');
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
}

BUDILNIK_TEST_MAIN(TestPlatform)
#include "tst_platform.moc"
