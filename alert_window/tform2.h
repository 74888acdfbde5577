// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tform.h"
#include "ui_tform2.h"

// The alert: the alarm's message, a chime, and OK back to the clock.
class TForm2 : public TForm, public Ui::TForm2
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);

    void FormActivate();
    void FormClose();
    void Button1Click();
};

extern TForm2 *Form2;
