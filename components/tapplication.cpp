// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tapplication.h"

#include "tform.h"
#include "tpressgate.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>

#include <exception>

namespace {
// Qt's message box presses its button at Enter, Space or Escape, each
// repeat of a held key included: the Enter that pressed OK on an
// impossible time would dismiss the refusal at its first repeat, unread.
// Its keys and clicks go through a press gate of its own, as a TButton's do.
class GuardedPresses : public QObject
{
public:
    explicit GuardedPresses(const TPressGate &gate)
        : m_gate(gate)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        bool unintended = false;
        switch (event->type()) {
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

void showMessageBox(QMessageBox::Icon icon, const QString &text, QWidget *parent)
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
        for (QAbstractButton *button : box.buttons())
            button->installEventFilter(guarded.get());
        gate->arm();
    }
    box.exec();
}
} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // Hiding every window must not end the program; closing the main form does.
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication()
{
    // Newest first: a later form may reach an earlier one as it goes.
    while (!m_forms.empty())
        m_forms.pop_back();
}

void TApplication::adopt(TForm *form)
{
    m_forms.emplace_back(form);
    if (m_forms.size() == 1)
        connect(form, &TForm::closed, this, &QCoreApplication::quit);
}

int TApplication::Run()
{
    if (TForm *form = mainForm())
        form->show();
    return exec();
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showMessageBox(QMessageBox::Critical, QString::fromLocal8Bit(error.what()), nullptr);
    } catch (...) {
        showMessageBox(QMessageBox::Critical, m_unknownError, nullptr);
    }
    return false;
}

void ShowMessage(const QString &text, QWidget *parent)
{
    showMessageBox(QMessageBox::Information, text, parent);
}
