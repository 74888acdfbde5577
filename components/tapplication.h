// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>

#include <memory>
#include <vector>

class TForm;

// The application object: owns the forms, treats the first one created as
// the main form, and keeps the event loop alive through errors in handlers.
// An error shows a box; one that comes while the box is up is a line on
// standard error, "<application name>: <error>".
class TApplication : public QApplication
{
    Q_OBJECT

public:
    // As QApplication's: the caller chooses what Qt sees of the command line.
    TApplication(int &argc, char **argv);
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

    // What the box says of an error that carries no text of its own.
    void setUnknownErrorText(const QString &text) { m_unknownError = text; }

private:
    void adopt(TForm *form);
    void showError(const QString &text);

    std::vector<std::unique_ptr<TForm>> m_forms;
    QString m_unknownError;
    bool m_showingError = false;
};
