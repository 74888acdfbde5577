// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>

#include <memory>
#include <vector>

class TForm;
class QWidget;

// The Qt platform plugins to ask for, in order, given QT_QPA_PLATFORM: the
// user's choice stands; without one, X comes first, then Wayland. The forms
// have designed places on the screen, and Wayland lets no client place its
// windows; on a Wayland desktop XWayland keeps them, and a desktop without X
// still gets the Wayland plugin.
QByteArray qtPlatformFor(const QByteArray &chosen);

// A message box over parent, its text shown as typed.
void ShowMessage(const QString &text, QWidget *parent = nullptr);

// The application object: owns the forms, treats the first one created as
// the main form, and keeps the event loop alive through errors in handlers.
class TApplication : public QApplication
{
    Q_OBJECT

public:
    // Qt is given only the program's name: no command-line option can
    // change the program.
    TApplication();
    ~TApplication() override;

    template <class Form>
    void CreateForm(Form *&reference)
    {
        reference = new Form;
        adopt(reference);
    }

    TForm *mainForm() const { return m_forms.empty() ? nullptr : m_forms.front().get(); }

    // Shows the main form and runs the event loop until the main form is closed.
    int Run();

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void adopt(TForm *form);

    std::vector<std::unique_ptr<TForm>> m_forms;
};
