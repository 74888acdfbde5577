#pragma once

#include "tcontrol.h"

#include <QLineEdit>

// A single-line text field. QLineEdit already selects its whole text when
// the keyboard (Tab, Backtab, a shortcut) brings the focus to it, so typing
// replaces it; a click only places the cursor.
class TEdit : public TControl<QLineEdit>
{
    Q_OBJECT

public:
    using TControl<QLineEdit>::TControl;
};
