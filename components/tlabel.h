// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tcontrol.h"

#include <QLabel>

// Static single-line text. Always plain text: a caption can come from the
// user, and markup in it must show as typed.
class TLabel : public TControl<QLabel>
{
    Q_OBJECT

public:
    explicit TLabel(QWidget *parent = nullptr);

    QString caption() const { return text(); }
    void setCaption(const QString &caption);

    // Off: the label keeps its geometry and clips. On: it fits its text.
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    // The label's own flag, independent of whether its window is shown.
    bool visible() const { return !isHidden() || !testAttribute(Qt::WA_WState_ExplicitShowHide); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void fitToText();

    bool m_autoSize = true;
};
