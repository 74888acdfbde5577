// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// uic names setupUi's parameter after the form's object: included after
// the declaration of the global of that name, it would shadow it.
#include "ui_tform1.h"

#include "tform1.h"

#include "tattention.h"
#include "tclock.h"
#include "tform2.h"
#include "tmessagebox.h"
#include "tpower.h"

std::uint16_t ShownHour = 0;
std::uint16_t ShownMinute = 0;
std::int16_t AlarmHour = 0;
std::int16_t AlarmMinute = 0;
std::int64_t AlarmCheckedAt = 0;

TForm1 *Form1 = nullptr;

// Minutes and alarm values: "05", "10", "100".
static QString twoDigits(int value)
{
    return value < 10 ? QLatin1Char('0') + QString::number(value) : QString::number(value);
}

static constexpr std::int64_t day = 24 * 60;

// The alarm as a minute of the day.
static std::int64_t alarmMinuteOfDay()
{
    return AlarmHour * 60 + AlarmMinute;
}

// Whether the alarm's minute came strictly between two wall-clock minutes,
// so that no tick ran inside it: a suspend, a forward step of the clock or
// a skipped daylight-saving hour. A backward step passes over nothing.
static bool alarmPassedBetween(std::int64_t from, std::int64_t to)
{
    std::int64_t next = from - from % day + alarmMinuteOfDay(); // that minute on the day of from
    if (next <= from)
        next += day;
    return next < to;
}

TForm1::TForm1(QWidget *parent)
    : TForm(parent)
    , Timer1(new TTimer(this))
{
    Ui::TForm1 ui;
    ui.setupUi(this);
    Shape2 = ui.Shape2;
    Shape1 = ui.Shape1;
    Label1 = ui.Label1;
    Label2 = ui.Label2;
    Label3 = ui.Label3;
    Label4 = ui.Label4;
    Label5 = ui.Label5;
    Label6 = ui.Label6;
    Label7 = ui.Label7;
    Label8 = ui.Label8;
    Label9 = ui.Label9;
    UpDown1 = ui.UpDown1;
    UpDown2 = ui.UpDown2;
    Edit1 = ui.Edit1;
    Button1 = ui.Button1;
    TabControl1 = ui.TabControl1;
    SpinEdit1 = ui.SpinEdit1;
    Calendar1 = ui.Calendar1;
    TAttention::follow(this);

    connect(Timer1, &TTimer::timer, this, &TForm1::Timer1Timer);
    connect(UpDown1, &TUpDown::click, this, &TForm1::UpDown1Click);
    connect(UpDown2, &TUpDown::click, this, &TForm1::UpDown2Click);
    connect(Button1, &TButton::clicked, this, &TForm1::Button1Click);
    // A computer woken for the alarm looks at the clock at once; the tick
    // still decides whether it rings.
    connect(&TPower::instance(), &TPower::due, this, &TForm1::Timer1Timer);

    // All components exist now, and the window is not shown yet.
    FormCreate();
}

void TForm1::FormCreate()
{
    const QDateTime now = TClock::read();
    const TClock::TimeOfDay time = TClock::timeOfDay(now);
    ShownHour = time.hour;
    ShownMinute = time.minute;
    Label1->setCaption(QString::number(ShownHour));
    Label2->setCaption(twoDigits(ShownMinute));
    Calendar1->setDate(now.date());
    TabControl1->setTabIndex(Calendar1->month() - 1);
    SpinEdit1->setValue(Calendar1->year());
}

void TForm1::Timer1Timer()
{
    // One reading for the whole tick: read twice, a tick that straddles the
    // start of the alarm's minute would check that minute without ringing.
    const QDateTime now = TClock::read();
    const auto [h, m] = TClock::timeOfDay(now);
    if (Timer1->tag() != 0) {
        // Armed: only the alarm check runs, and only whole minutes count.
        const std::int64_t minute = TClock::wallMinute(now);
        const bool missed = alarmPassedBetween(AlarmCheckedAt, minute);
        AlarmCheckedAt = minute;
        if ((h == AlarmHour && m == AlarmMinute) || missed) {
            ::Form2->present();
            TPower::instance().rings();
            Timer1->setTag(0);
            Timer1->setInterval(1000);
        }
        return;
    }
    if (h != ShownHour) {
        ShownHour = h;
        Label1->setCaption(QString::number(h));
    }
    if (m != ShownMinute) {
        ShownMinute = m;
        Label2->setCaption(twoDigits(m));
    }
    Label3->setVisible(!Label3->visible());
}

void TForm1::UpDown1Click(TUDBtnType)
{
    Label4->setCaption(twoDigits(UpDown1->position()));
}

void TForm1::UpDown2Click(TUDBtnType)
{
    Label5->setCaption(twoDigits(UpDown2->position()));
}

void TForm1::Button1Click()
{
    // The up-downs reach 100; a time that can never come would leave the
    // program hidden and waiting for ever.
    if (UpDown1->position() > 23 || UpDown2->position() > 59) {
        ShowMessage(QStringLiteral("Такого времени нет: часы — от 0 до 23, минуты — от 0 до 59."), this);
        return;
    }
    AlarmHour = UpDown1->position();
    AlarmMinute = UpDown2->position();
    // Armed inside its own minute, that minute is still to be checked: a
    // suspend, or the last seconds of the minute, may leave no tick in it.
    const std::int64_t minute = TClock::wallMinute(TClock::read());
    AlarmCheckedAt = minute % day == alarmMinuteOfDay() ? minute - 1 : minute;
    Timer1->setTag(1);
    TPower::instance().armed(AlarmHour, AlarmMinute);
    hide();
    Timer1->setInterval(3000);
}
