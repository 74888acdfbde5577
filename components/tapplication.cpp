// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// What changes from QApplication: it owns the forms, and closing the first
// one, not hiding the last window, ends the program, since the clock hides
// itself while an alarm waits. An exception must not pass through Qt's
// event loop, which cannot unwind: notify() catches it and shows its text
// in a box, one box at a time, and the loop goes on.

#include "tapplication.h"

#include "tform.h"
#include "tmessagebox.h"

#include <QScopeGuard>

#include <cstdio>
#include <exception>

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
        showError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showError(m_unknownError);
    }
    return false;
}

void TApplication::showError(const QString &text)
{
    // The box runs an event loop of its own, and a handler that fails again
    // in it would open a box in that box's loop, and so on without bound.
    // While one is up, errors are one line each on standard error.
    if (m_showingError) {
        const QString line = applicationName() + QLatin1String(": ") + text.simplified() + u'\n';
        std::fputs(line.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        return;
    }
    m_showingError = true;
    const auto shown = qScopeGuard([this] { m_showingError = false; });
    ShowError(text);
}
