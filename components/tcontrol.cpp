// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tcontrol.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPalette>

// Turns the forms' symbolic colours and font heights into Qt palette and font settings on a
// widget; colours are looked up in the application's palettes at each call.
QColor toQColor(TColor color)
{
    switch (color) {
    case clBlack:
        return Qt::black;
    case clBtnFace:
        return QApplication::palette("QPushButton").color(QPalette::Button);
    case clMenu:
        return QApplication::palette("QMenu").color(QPalette::Window);
    case clWindowText:
        return QApplication::palette().color(QPalette::WindowText);
    }
    return {};
}

void applyFontHeight(QWidget *widget, int height)
{
    QFont font = widget->font();
    // Zero matches neither branch, so the font keeps its size.
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        // Scale the em so that ascent plus descent comes to the given cell.
        font.setPixelSize(100);
        const QFontMetricsF metrics(font);
        // If the 100-pixel font measures 115 high, a cell of 16 gives 1600 / 115, rounded to 14;
        // the floor of 1 keeps the size valid for Qt.
        font.setPixelSize(qMax(1, qRound(100.0 * height / metrics.height())));
    }
    widget->setFont(font);
}

void applyFontColor(QWidget *widget, TColor color)
{
    QPalette palette = widget->palette();
    const QColor c = toQColor(color);
    // Not the Disabled group: a disabled control keeps the style's greyed
    // text, and so looks disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(group, role, c);
    widget->setPalette(palette);
}
