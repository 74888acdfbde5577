// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tcontrol.h"

#include <QWidget>

class QToolButton;

enum TUDBtnType { btNext, btPrev }; // the up arrow, the down arrow

// A vertical pair of arrow buttons holding an integer position in
// [min, max], step 1, no wrap-around. Not a tab stop; the arrow keys work
// once it has the focus.
class TUpDown : public TControl<QWidget>
{
    Q_OBJECT

public:
    explicit TUpDown(QWidget *parent = nullptr);

    int min() const { return m_min; }
    void setMin(int min);
    int max() const { return m_max; }
    void setMax(int max);
    qint16 position() const { return m_position; }
    void setPosition(int position);

signals:
    // Only for a press that changed the position, after the change.
    void click(TUDBtnType button);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void press(TUDBtnType button);

    QToolButton *m_up;
    QToolButton *m_down;
    int m_min = 0;
    int m_max = 100;
    qint16 m_position = 0;
};
