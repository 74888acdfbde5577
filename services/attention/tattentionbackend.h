// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tattention.h"

// One window system's way of doing what TAttention offers. The generic one
// uses Qt's calls alone; a backend overrides what its window system does
// better.
class TAttention::Backend
{
public:
    virtual ~Backend() = default;

    virtual bool holdsFocus(QWidget *window) const;
    virtual void demand(QWidget *window);
    virtual void withdraw(QWidget *window);
    virtual void keepAbove(QWidget *window, bool on);
    virtual void wakeScreen();
};

// The X11 backend, or null where Qt was built without X.
std::unique_ptr<TAttention::Backend> makeX11AttentionBackend();
