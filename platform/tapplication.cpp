// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tapplication.h"

#include "tform.h"

#include <QDirIterator>
#include <QFont>
#include <QIcon>
#include <QMessageBox>

#include <exception>

namespace {
int argc = 1;
char name[] = "budilnik";
char *argv[] = {name, nullptr};

// Qt reads QT_QPA_PLATFORM as the application object is built, so this runs
// in its constructor's argument list.
int &withPlatformChosen(int &count)
{
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    const QByteArray platforms = qtPlatformFor(chosen);
    if (platforms != chosen)
        qputenv("QT_QPA_PLATFORM", platforms);
    return count;
}

void showMessageBox(QMessageBox::Icon icon, const QString &text, QWidget *parent)
{
    QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
} // namespace

TApplication::TApplication()
    : QApplication(withPlatformChosen(argc), argv)
{
    setApplicationName(QString::fromLatin1(name));
    const QString id = QStringLiteral(BUDILNIK_APP_ID);
    setDesktopFileName(id);
    // Every form takes this icon: the installed theme's, else the PNGs built
    // into the program, so a program run from its build tree shows it too.
    QIcon builtIn;
    QDirIterator pngs(QStringLiteral(":/budilnik/icons"), {QStringLiteral("*.png")}, QDir::Files,
                      QDirIterator::Subdirectories);
    while (pngs.hasNext())
        builtIn.addFile(pngs.next());
    setWindowIcon(QIcon::fromTheme(id, builtIn));
    // Hiding every window must not end the program; closing the main form does.
    setQuitOnLastWindowClosed(false);
    // The forms are drawn in MS Sans Serif; Liberation Sans has Cyrillic and
    // narrow enough digits for the clock's fixed-size labels.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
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
        showMessageBox(QMessageBox::Critical, QStringLiteral("Неизвестная ошибка"), nullptr);
    }
    return false;
}

QByteArray qtPlatformFor(const QByteArray &chosen)
{
    return chosen.isEmpty() ? QByteArrayLiteral("xcb;wayland") : chosen;
}

void ShowMessage(const QString &text, QWidget *parent)
{
    showMessageBox(QMessageBox::Information, text, parent);
}
