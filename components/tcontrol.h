// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QWidget>

// Colours the forms name symbolically; they resolve against the current
// palette so the program follows the desktop's theme.
enum TColor { clBlack, clBtnFace, clMenu, clWindowText };

QColor toQColor(TColor color);

// What every component has: a free integer the program may use as it likes.
// The colours are in its scope too, as the form files name them there.
class TComponent
{
public:
    using enum TColor;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

private:
    int m_tag = 0;
};

// A font height in the forms' convention: negative is the em height in
// pixels, positive the cell height (em plus internal leading).
void applyFontHeight(QWidget *widget, int height);
void applyFontColor(QWidget *widget, TColor color);

// What every visual component adds to its Qt widget.
template <class Widget>
class TControl : public Widget, public TComponent
{
public:
    using Widget::Widget;

    void setFontHeight(int height) { applyFontHeight(this, height); }
    void setFontColor(TColor color) { applyFontColor(this, color); }
};
