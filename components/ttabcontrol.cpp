// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ttabcontrol.h"

#include <QToolButton>

TTabControl::TTabControl(QWidget *parent)
    : TControl<QTabBar>(parent)
{
    setUsesScrollButtons(true);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
    setDrawBase(false);
    // The scroll arrows are for the mouse; the arrow keys scroll the row.
    for (QToolButton *arrow : findChildren<QToolButton *>())
        arrow->setFocusPolicy(Qt::NoFocus);
}

QStringList TTabControl::tabs() const
{
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        texts << tabText(i);
    return texts;
}

void TTabControl::setTabs(const QStringList &tabs)
{
    while (count() > 0)
        removeTab(0);
    for (const QString &text : tabs)
        addTab(text);
}
