// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tform.h"
#include "ttimer.h"
#include "ui_tform1.h"

#include <cstdint>

// What the clock shows, so a tick rewrites only what has changed.
extern std::uint16_t ShownHour;
extern std::uint16_t ShownMinute;
// The armed alarm: the up-downs' positions when OK was pressed.
extern std::int16_t AlarmHour;
extern std::int16_t AlarmMinute;
// The wall-clock minute of the last armed tick, or of arming: the alarm
// also fires when the clock has passed over its minute since then.
extern std::int64_t AlarmCheckedAt;

// The main window: the clock, the date panel, and the alarm's time and message.
class TForm1 : public TForm, public Ui::TForm1
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    // Its Tag is the program's mode: 0 the clock, otherwise the armed alarm.
    TTimer *Timer1;

    void FormCreate();
    void Timer1Timer();
    void UpDown1Click(TUDBtnType button);
    void UpDown2Click(TUDBtnType button);
    void Button1Click();
};

extern TForm1 *Form1;
