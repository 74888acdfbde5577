#pragma once

#include "tcontrol.h"

#include <QLineEdit>

// A single-line text field whose whole text is selected when the keyboard
// brings the focus to it, so typing replaces it.
class TEdit : public TControl<QLineEdit>
{
    Q_OBJECT

public:
    explicit TEdit(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
};
