// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "program.h"

#include <QTest>

// Like QTEST_MAIN, but with the program's own application object, so the
// tests see its fonts and closing rules.
#define BUDILNIK_TEST_MAIN(TestObject)          \
    int main(int argc, char *argv[])            \
    {                                           \
        Program application;                    \
        TestObject test;                        \
        return QTest::qExec(&test, argc, argv); \
    }
