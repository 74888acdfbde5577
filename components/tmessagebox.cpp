// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// What changes from QMessageBox: the text shows as typed, never as markup,
// since it may come from the user or from an error; and the box takes
// presses and close requests through a press gate of its own, as a form
// does, its button looking held back while the gate holds presses.

#include "tmessagebox.h"

#include "tbutton.h"
#include "tpressgate.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>

namespace {
// Qt's message box presses its button at Enter, Space or Escape, each
// repeat of a held key included: the Enter that pressed OK on an
// impossible time would dismiss the refusal at its first repeat, unread.
// Its keys and clicks go through a press gate of its own, as a TButton's do;
// so does a close request, which a box with one button takes as that
// button.
class GuardedPresses : public QObject
{
public:
    explicit GuardedPresses(const TPressGate &gate)
        : m_gate(gate)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        bool unintended = false;
        switch (event->type()) {
        case QEvent::Close:
            if (m_gate.unintendedClose()) {
                event->ignore();
                return true;
            }
            break;
        case QEvent::Paint: {
            auto *button = qobject_cast<QPushButton *>(watched);
            if (button && heldBack(button)) {
                paintHeld(button);
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            const auto *press = static_cast<QKeyEvent *>(event);
            switch (press->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
            case Qt::Key_Select:
            case Qt::Key_Escape:
                unintended = m_gate.unintended(press);
                break;
            default:
                break;
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            unintended = m_gate.unintended(static_cast<QMouseEvent *>(event));
            break;
        default:
            break;
        }
        if (unintended)
            event->accept();
        return unintended;
    }

private:
    const TPressGate &m_gate;
};

void showBox(QMessageBox::Icon icon, const QString &text, QWidget *parent)
{
    QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    const std::unique_ptr<TPressGate> gate = TPressGate::make(&box);
    std::unique_ptr<GuardedPresses> guarded;
    if (gate) {
        // Keys the button does not take go on to the box: Escape, and Enter
        // for the default button.
        guarded = std::make_unique<GuardedPresses>(*gate);
        box.installEventFilter(guarded.get());
        const QList<QAbstractButton *> buttons = box.buttons();
        for (QAbstractButton *button : buttons)
            button->installEventFilter(guarded.get());
        gate->onHoldingChanged([buttons] {
            for (QAbstractButton *button : buttons)
                if (auto *push = qobject_cast<QPushButton *>(button))
                    heldBackChanged(push);
        });
        gate->arm();
    }
    box.exec();
}
} // namespace


void ShowMessage(const QString &text, QWidget *parent)
{
    showBox(QMessageBox::Information, text, parent);
}

void ShowError(const QString &text, QWidget *parent)
{
    showBox(QMessageBox::Critical, text, parent);
}
