#include "tedit.h"

#include <QFocusEvent>

TEdit::TEdit(QWidget *parent)
    : TControl<QLineEdit>(parent)
{
}

void TEdit::focusInEvent(QFocusEvent *event)
{
    TControl<QLineEdit>::focusInEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        selectAll();
        break;
    default: // a click places the cursor; returning to the window keeps it
        break;
    }
}
