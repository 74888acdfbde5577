// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tcontrol.h"

#include <QWidget>

enum TShapeType { stRectangle, stRoundRect };

// A filled figure with a one-pixel black outline.
class TShape : public TControl<QWidget>
{
    Q_OBJECT

public:
    using enum TShapeType;

    explicit TShape(QWidget *parent = nullptr);

    TShapeType shape() const { return m_shape; }
    void setShape(TShapeType shape);
    void setBrushColor(TColor color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TShapeType m_shape = stRectangle;
    QColor m_brush = Qt::white;
};
