// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tcontrol.h"

#include <QTabBar>

// A single row of tabs, one of them selected; a row too long for the
// control scrolls with arrow buttons.
class TTabControl : public TControl<QTabBar>
{
    Q_OBJECT

public:
    explicit TTabControl(QWidget *parent = nullptr);

    QStringList tabs() const;
    void setTabs(const QStringList &tabs);
    int tabIndex() const { return currentIndex(); }
    void setTabIndex(int index) { setCurrentIndex(index); }
};
