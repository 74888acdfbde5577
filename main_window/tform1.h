// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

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
class TForm1 : public TForm
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    // The components tform1.ui makes, by its names; the form file's code
    // stays in tform1.cpp.
    TShape *Shape2;
    TShape *Shape1;
    TLabel *Label1; // the hour
    TLabel *Label2; // the minute
    TLabel *Label3; // the blinking colon
    TLabel *Label4; // the alarm's hour
    TLabel *Label5; // the alarm's minute
    TLabel *Label6;
    TLabel *Label7;
    TLabel *Label8;
    TLabel *Label9;
    TUpDown *UpDown1;
    TUpDown *UpDown2;
    TEdit *Edit1;
    TButton *Button1;
    TTabControl *TabControl1;
    TSpinEdit *SpinEdit1;
    TCalendar *Calendar1;

    // Its Tag is the program's mode: 0 the clock, otherwise the armed alarm.
    TTimer *Timer1;

    void FormCreate();
    void Timer1Timer();
    void UpDown1Click(TUDBtnType button);
    void UpDown2Click(TUDBtnType button);
    void Button1Click();
};

extern TForm1 *Form1;
