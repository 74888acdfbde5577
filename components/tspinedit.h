// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tcontrol.h"

#include <QSpinBox>

// An integer field with up and down buttons, step 1. A minimum equal to the
// maximum means the value is unbounded.
class TSpinEdit : public TControl<QSpinBox>
{
    Q_OBJECT

public:
    explicit TSpinEdit(QWidget *parent = nullptr);

    int minValue() const { return m_min; }
    void setMinValue(int min);
    int maxValue() const { return m_max; }
    void setMaxValue(int max);

private:
    void applyRange();

    int m_min = 0;
    int m_max = 0;
};
