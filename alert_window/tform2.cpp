// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// uic names setupUi's parameter after the form's object: included after
// the declaration of the global of that name, it would shadow it.
#include "ui_tform2.h"

#include "tform2.h"

#include "mmsystem.h"
#include "tattention.h"
#include "tform1.h"
#include "tpower.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent)
    : TForm(parent)
{
    Ui::TForm2 ui;
    ui.setupUi(this);
    Label1 = ui.Label1;
    Button1 = ui.Button1;
    TAttention::follow(this);

    connect(this, &TForm::activate, this, &TForm2::FormActivate);
    connect(this, &TForm::closed, this, &TForm2::FormClose);
    connect(Button1, &TButton::clicked, this, &TForm2::Button1Click);
}

void TForm2::FormActivate()
{
    Label1->setCaption(::Form1->Edit1->text());
    // Someone who stepped away comes back to a sleeping or locked screen.
    TAttention::instance().wakeScreen(Label1->caption());
    PlaySoundA("tada.wav", nullptr, SND_ASYNC);
}

// Closing the alert acknowledges it like OK: hidden, with no way back to
// the clock, the program would run on with no window at all.
void TForm2::FormClose()
{
    TAttention::instance().acknowledged();
    TPower::instance().acknowledged();
    ::Form1->present();
}

void TForm2::Button1Click()
{
    hide();
    TAttention::instance().acknowledged();
    TPower::instance().acknowledged();
    ::Form1->present();
}
