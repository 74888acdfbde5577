// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "program.h"

#include "taccessible.h"
#include "tinputguard.h"
#include "tpressgate.h"
#include "tstartup.h"

#include <QDirIterator>
#include <QFont>
#include <QIcon>

namespace {
int argc = 1;
char name[] = "budilnik";
char *argv[] = {name, nullptr};

// Qt reads QT_QPA_PLATFORM as the application object is built, so this runs
// in its constructor's argument list.
int &withStartUpWatched(int &count)
{
    TStartup::beforeDisplay(name);
    return count;
}
} // namespace

Program::Program()
    : TApplication(withStartUpWatched(argc), argv)
{
    TStartup::displayOpened();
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
    // The forms are drawn in MS Sans Serif; Liberation Sans has Cyrillic and
    // narrow enough digits for the clock's fixed-size labels.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    setUnknownErrorText(QStringLiteral("Неизвестная ошибка"));

    TPressGate::setMaker(&TInputGuard::forWindow);
    installFormAccessibility();
}
