// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "program.h"

#include <QTest>

// Like QTEST_MAIN, but with the program's own application object, so the
// tests see its fonts and closing rules. The machine's system bus is not
// the tests': an alarm that rings asks logind nothing there.
#define BUDILNIK_TEST_MAIN(TestObject)                          \
    int main(int argc, char *argv[])                            \
    {                                                           \
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "disabled:");        \
        Program application;                                    \
        TestObject test;                                        \
        return QTest::qExec(&test, argc, argv);                 \
    }

// QTRY_VERIFY, QTRY_VERIFY2 and QTRY_COMPARE, waiting up to 5 s: Qt 6.8's own narrow a
// std::chrono count to int inside the macro, which -Wconversion rejects.
#define BUDILNIK_TRY_VERIFY(expr)                                \
    QVERIFY2(QTest::qWaitFor([&] { return bool(expr); }), #expr)
#define BUDILNIK_TRY_VERIFY2(expr, message)                      \
    QVERIFY2(QTest::qWaitFor([&] { return bool(expr); }), message)
#define BUDILNIK_TRY_COMPARE(actual, expected)                              \
    do {                                                                    \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); });      \
        QCOMPARE(actual, expected);                                         \
    } while (false)
