// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tshape.h"

#include <QPainter>

TShape::TShape(QWidget *parent)
    : TControl<QWidget>(parent)
{
}

void TShape::setShape(TShapeType shape)
{
    m_shape = shape;
    update();
}

void TShape::setBrushColor(TColor color)
{
    m_brush = toQColor(color);
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_brush);
    // The outline runs along the widget's outermost pixels.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_shape == stRoundRect) {
        // Corners are rounded by an ellipse a quarter of the shorter side across.
        const qreal radius = (qMin(width(), height()) / 4) / 2.0;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(outline, radius, radius);
    } else {
        painter.drawRect(outline);
    }
}
