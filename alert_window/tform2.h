// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tbutton.h"
#include "tform.h"
#include "tlabel.h"

// The alert: the alarm's message, a chime, and OK back to the clock.
class TForm2 : public TForm
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);

    // The components tform2.ui makes, by its names.
    TLabel *Label1; // the message
    TButton *Button1;

    void FormActivate();
    void FormClose();
    void Button1Click();
};

extern TForm2 *Form2;
