// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tupdown.h"

#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>

static QToolButton *makeArrow(QWidget *parent, Qt::ArrowType arrow, const char *name,
                              const QString &accessibleName)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(accessibleName);
    button->setArrowType(arrow);
    // Held down, an arrow emits clicked() at each repeat, so press() steps on until the limit.
    button->setAutoRepeat(true);
    // A click on an arrow gives the focus to the TUpDown around it, whose keyPressEvent() then
    // gets the arrow keys.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

TUpDown::TUpDown(QWidget *parent)
    : TControl<QWidget>(parent)
    , m_up(makeArrow(this, Qt::UpArrow, "up", QStringLiteral("Больше")))
    , m_down(makeArrow(this, Qt::DownArrow, "down", QStringLiteral("Меньше")))
{
    setFocusPolicy(Qt::ClickFocus);
    connect(m_up, &QToolButton::clicked, this, [this] { press(btNext); });
    connect(m_down, &QToolButton::clicked, this, [this] { press(btPrev); });
}

void TUpDown::setMin(int min)
{
    m_min = min;
    // Clamps the held position to the new limit without click(): at 0, a minimum of 5 moves it to
    // 5.
    setPosition(m_position);
}

void TUpDown::setMax(int max)
{
    m_max = max;
    setPosition(m_position);
}

void TUpDown::setPosition(int position)
{
    // std::clamp needs its upper bound no lower than its lower one; with a minimum of 10 and a
    // maximum of 5 the position becomes 10.
    m_position = qint16(std::clamp(position, m_min, std::max(m_min, m_max)));
}

void TUpDown::press(TUDBtnType button)
{
    const int target = m_position + (button == btNext ? 1 : -1);
    // At 100 with a maximum of 100 the target is 101, so the position stays and no click() goes
    // out.
    if (target < m_min || target > m_max)
        return;
    m_position = qint16(target);
    emit click(button);
}

void TUpDown::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        press(btNext);
        break;
    case Qt::Key_Down:
        press(btPrev);
        break;
    default:
        TControl<QWidget>::keyPressEvent(event);
    }
}

void TUpDown::resizeEvent(QResizeEvent *)
{
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    // The lower arrow takes the odd pixel: a height of 25 splits into 12 and 13.
    m_down->setGeometry(0, upper, width(), height() - upper);
}
