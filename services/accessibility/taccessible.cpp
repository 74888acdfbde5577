// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "taccessible.h"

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

QAccessibleInterface *formAccessible(const QString &className, QObject *object)
{
    // Asked once for each class from the most derived one up: answering for
    // TForm covers every form.
    if (className == QLatin1String("TForm") && object && object->isWidgetType())
        return new FormAccessible(static_cast<TForm *>(object));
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
