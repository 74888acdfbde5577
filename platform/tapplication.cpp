// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tapplication.h"

#include "tform.h"
#include "tinputguard.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>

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

// Qt's message box presses its button at Enter, Space or Escape, each
// repeat of a held key included: the Enter that pressed OK on an
// impossible time would dismiss the refusal at its first repeat, unread.
// Its keys and clicks go through TInputGuard, as a TButton's do.
class GuardedPresses : public QObject
{
public:
    using QObject::QObject;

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
                unintended = TInputGuard::instance().unintended(press);
                break;
            default:
                break;
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            unintended = TInputGuard::instance().unintended(static_cast<QMouseEvent *>(event));
            break;
        default:
            break;
        }
        if (unintended)
            event->accept();
        return unintended;
    }
};

void showMessageBox(QMessageBox::Icon icon, const QString &text, QWidget *parent)
{
    QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // Keys the button does not take go on to the box: Escape, and Enter
    // for the default button.
    GuardedPresses guarded;
    box.installEventFilter(&guarded);
    for (QAbstractButton *button : box.buttons())
        button->installEventFilter(&guarded);
    TInputGuard::instance().arm(&box);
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
