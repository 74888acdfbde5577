// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "guardclock.h"
#include "mmsystem.h"
#include "tclock.h"
#include "tform1.h"
#include "tform2.h"

#include <QDateTime>
#include <QObject>

#include <memory>

// The program's two forms, made as at start-up, on a wall clock the test
// sets and the input guard's stopped clock; sound requests go to the test.
class ProgramForms : public QObject
{
protected:
    static inline QDateTime fakeNow;

    static void installClocks(PlaySoundHook sounds)
    {
        TClock::setSourceForTesting([] { return fakeNow; });
        GuardClock::install();
        setPlaySoundHook(std::move(sounds));
    }

    static void restoreClocks()
    {
        TClock::setSourceForTesting(nullptr);
        GuardClock::uninstall();
        setPlaySoundHook({});
    }

    // At 14:30:10, with the clock shown and no guard running.
    void makeForms()
    {
        fakeNow = QDateTime(QDate(2026, 12, 18), QTime(14, 30, 10));
        GuardClock::startAfresh();
        form1 = std::make_unique<TForm1>();
        Form1 = form1.get();
        form2 = std::make_unique<TForm2>();
        Form2 = form2.get();
        form1->show();
    }

    void dropForms()
    {
        form2.reset();
        form1.reset();
        Form1 = nullptr;
        Form2 = nullptr;
    }

    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};
