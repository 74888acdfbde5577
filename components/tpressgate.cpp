// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tpressgate.h"

namespace {
TPressGate::Maker maker = nullptr;
}

void TPressGate::setMaker(Maker m)
{
    maker = m;
}

std::unique_ptr<TPressGate> TPressGate::make(QWidget *window)
{
    return maker ? maker(window) : nullptr;
}
