// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "taccessible.h"

#include "tbutton.h"
#include "tform.h"

#include <QAccessibleWidget>

namespace {
// Qt gives a plain top-level widget the role of a filler, which screen
// readers skip as layout. An alert takes the role of QMessageBox's window:
// a screen reader then reads the text of its labels as the window appears
// (Orca: "alert Form2. <message>."). The labels keep the text as their
// names; a description with it too would be read a second time.
class FormAccessible : public QAccessibleWidget
{
public:
    explicit FormAccessible(TForm *form)
        : QAccessibleWidget(form)
    {
    }

    QAccessible::Role role() const override
    {
        // Asked afresh: the interface may exist before the form is set up.
        return static_cast<TForm *>(widget())->alert() ? QAccessible::AlertMessage
                                                       : QAccessibleWidget::role();
    }
};

// A push button as Qt's own interface has it, but not enabled while its
// window's gate holds presses back: a screen reader then tells that it is
// not ready. The forms' buttons and a message box's alike.
class ButtonAccessible : public QAccessibleWidget
{
public:
    explicit ButtonAccessible(QPushButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QPushButton *button() const { return static_cast<QPushButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = QString(button()->text()).remove(QLatin1Char('&'));
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        state.defaultButton = button()->isDefault();
        if (heldBack(button()))
            state.disabled = true;
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction() && button()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *formAccessible(const QString &className, QObject *object)
{
    // Asked once for each class from the most derived one up: answering for
    // TForm covers every form, for QPushButton every push button.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("TForm"))
        return new FormAccessible(static_cast<TForm *>(object));
    if (className == QLatin1String("QPushButton"))
        return new ButtonAccessible(static_cast<QPushButton *>(object));
    return nullptr;
}
} // namespace

void installFormAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(formAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}
