// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "taccessible.h"

#include "tform.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace {
// Qt gives a plain top-level widget the role of a filler, which screen
// readers skip as layout. An alert is read as QMessageBox's window is: the
// role of an alert, its text as the description.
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
        return form()->alert() ? QAccessible::AlertMessage : QAccessibleWidget::role();
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description && form()->alert() && form()->accessibleDescription().isEmpty())
            return labelsText();
        return QAccessibleWidget::text(t);
    }

private:
    TForm *form() const { return static_cast<TForm *>(widget()); }

    // What the labels say, in the order of the form, one a line.
    QString labelsText() const
    {
        QStringList lines;
        for (const QLabel *label : form()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
            if (!label->isHidden() && !label->text().isEmpty())
                lines << label->text();
        }
        return lines.join(QLatin1Char('\n'));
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
