// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tpressgate.h"

#include <QHash>

namespace {
TPressGate::Maker maker = nullptr;

// The live gates by window: a button finds its window's gate here, on a form
// or on a message box alike.
QHash<const QWidget *, TPressGate *> &gates()
{
    static QHash<const QWidget *, TPressGate *> byWindow;
    return byWindow;
}
} // namespace

TPressGate::~TPressGate()
{
    if (m_window && gates().value(m_window) == this)
        gates().remove(m_window);
}

void TPressGate::setMaker(Maker m)
{
    maker = m;
}

std::unique_ptr<TPressGate> TPressGate::make(QWidget *window)
{
    std::unique_ptr<TPressGate> gate = maker ? maker(window) : nullptr;
    if (gate) {
        gate->m_window = window;
        gates().insert(window, gate.get());
    }
    return gate;
}

TPressGate *TPressGate::of(const QWidget *window)
{
    return gates().value(window);
}
