// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tcontrol.h"

#include <QClipboard>
#include <QLineEdit>

// A single-line text field. QLineEdit already selects its whole text when
// the keyboard (Tab, Backtab, a shortcut) brings the focus to it, so typing
// replaces it; a click only places the cursor.
//
// Its text is one line whichever way it comes: every line break in pasted,
// dropped or assigned text becomes a space (CR LF is one break).
class TEdit : public TControl<QLineEdit>
{
    Q_OBJECT

public:
    explicit TEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool pasteOneLine(QClipboard::Mode mode);
    void separateUndoStep();
};
