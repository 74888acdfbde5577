// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tspinedit.h"

#include <limits>

TSpinEdit::TSpinEdit(QWidget *parent)
    : TControl<QSpinBox>(parent)
{
    // Without this call Qt's own default range of 0 to 99 would stand.
    applyRange();
}

void TSpinEdit::setMinValue(int min)
{
    m_min = min;
    applyRange();
}

void TSpinEdit::setMaxValue(int max)
{
    m_max = max;
    applyRange();
}

void TSpinEdit::applyRange()
{
    // Raising only the minimum to 5 asks for setRange(5, 0), which Qt narrows to 5 alone until the
    // maximum follows.
    if (m_min == m_max)
        setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    else
        setRange(m_min, m_max);
}
