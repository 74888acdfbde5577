// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tlabel.h"

#include <QEvent>

TLabel::TLabel(QWidget *parent)
    : TControl<QLabel>(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(false);
    // Opaque in the window's colour: a heading over a panel's outline cuts it.
    setAutoFillBackground(true);
}

void TLabel::setCaption(const QString &caption)
{
    setText(caption);
    fitToText();
}

void TLabel::setAutoSize(bool on)
{
    m_autoSize = on;
    fitToText();
}

void TLabel::changeEvent(QEvent *event)
{
    TControl<QLabel>::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitToText();
}

void TLabel::fitToText()
{
    if (m_autoSize)
        resize(sizeHint());
}
