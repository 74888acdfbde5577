// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// What changes from QLineEdit: the field holds one line. QLineEdit takes
// pasted and dropped line breaks in as they are, and the alert's label
// would then break the message over lines its small window has no room
// for. So a paste (Ctrl+V, Shift+Insert, the context menu's Paste, the
// middle button) or a drop has each line break replaced by a space, still
// as one undo step, and a validator catches text that comes any other way.

#include "tedit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QValidator>

#include <algorithm>

namespace {
// Unicode's mandatory line breaks: each would start a new line in a label.
bool isBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

bool hasBreak(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isBreak);
}

// The text with each line break replaced by a space.
QString oneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isBreak(c)) {
            line += c;
            continue;
        }
        line += u' ';
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
    }
    return line;
}

// Whatever the text reaches the field by, it ends up one line. The paths a
// user takes (paste, drop) are handled before the text gets here, so that
// they stay undoable; setting a changed text clears QLineEdit's undo.
class OneLineValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        if (hasBreak(input)) {
            pos = int(oneLine(input.left(pos)).size()); // CR LF is one
            input = oneLine(input);
        }
        return Acceptable;
    }
};
} // namespace

TEdit::TEdit(QWidget *parent)
    : TControl<QLineEdit>(parent)
{
    setValidator(new OneLineValidator(this));
}

// QLineEdit's own paste is an undo step of its own; ours must be too, and
// QLineEdit starts a new step whenever the cursor moves.
void TEdit::separateUndoStep()
{
    const int cursor = cursorPosition();
    const int start = selectionStart();
    const int length = int(selectedText().size());
    const int away = cursor > 0 ? cursor - 1 : cursor + 1;
    if (away > text().size())
        return; // empty: nothing to run together with
    setCursorPosition(away);
    if (length == 0)
        setCursorPosition(cursor);
    else if (cursor == start)
        setSelection(start + length, -length);
    else
        setSelection(start, length);
}

// Pastes from the clipboard as one line. Returns false, and does nothing,
// where the clipboard holds no line break, so QLineEdit pastes as ever.
bool TEdit::pasteOneLine(QClipboard::Mode mode)
{
    const QString clip = QGuiApplication::clipboard()->text(mode);
    if (!hasBreak(clip))
        return false;
    if (!isReadOnly()) {
        separateUndoStep();
        insert(oneLine(clip));
        separateUndoStep();
    }
    return true;
}

void TEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        // On X11 ctrl+shift+Insert pastes the selection.
        const bool selection = event->key() == Qt::Key_Insert
                && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        if (pasteOneLine(selection ? QClipboard::Selection : QClipboard::Clipboard)) {
            event->accept();
            return;
        }
    }
    TControl<QLineEdit>::keyPressEvent(event);
}

void TEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle button pastes the selection where the system has one, at
    // the place its press put the cursor.
    if (event->button() == Qt::MiddleButton && !isReadOnly()
        && QGuiApplication::clipboard()->supportsSelection()
        && hasBreak(QGuiApplication::clipboard()->text(QClipboard::Selection))) {
        deselect();
        pasteOneLine(QClipboard::Selection);
        event->accept();
        return;
    }
    TControl<QLineEdit>::mouseReleaseEvent(event);
}

void TEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    // The menu's Paste is the action wired to QLineEdit::paste.
    for (QAction *action : menu->actions()) {
        // Qt 6.4 wires it by name, later versions by pointer.
        if (disconnect(action, SIGNAL(triggered()), this, SLOT(paste()))
            || disconnect(action, &QAction::triggered, this, &QLineEdit::paste)) {
            connect(action, &QAction::triggered, this, [this] {
                if (!pasteOneLine(QClipboard::Clipboard))
                    paste();
            });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TEdit::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    const QString text = mime ? mime->text() : QString();
    if (!hasBreak(text)) {
        TControl<QLineEdit>::dropEvent(event);
        return;
    }
    QMimeData oneLineData;
    oneLineData.setText(oneLine(text));
    QDropEvent drop(event->position(), event->possibleActions(), &oneLineData,
                    event->buttons(), event->modifiers(), event->type());
    drop.setDropAction(event->dropAction());
    TControl<QLineEdit>::dropEvent(&drop);
    event->setDropAction(drop.dropAction());
    event->setAccepted(drop.isAccepted());
}
