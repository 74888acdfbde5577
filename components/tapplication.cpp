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

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

namespace {
int argc = 1;
char name[] = "budilnik";
char *argv[] = {name, nullptr};

// Qt opens the display as the application object is built, and when no
// platform plugin can, it aborts with advice to reinstall. Until the object
// is built, Qt's messages are held back: if it gets that far they are passed
// on, and if it cannot open a display the program says so in one line and
// exits with status 1.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::mutex heldLock;
std::vector<HeldMessage> held;
QtMessageHandler passOn = nullptr;
QByteArray userPlatform; // QT_QPA_PLATFORM as the user set it
QByteArray platformsTried;

// Why each platform Qt tried could not open: "DISPLAY is unset",
// "DISPLAY=:5 cannot be opened", ...
QByteArray whyNoDisplay()
{
    QList<QByteArray> reasons;
    QList<QByteArray> unset;
    for (const QByteArray &entry : platformsTried.split(';')) {
        const QByteArray platform = entry.split(':').front().trimmed();
        const char *variable = platform == "xcb" ? "DISPLAY"
            : platform.startsWith("wayland") ? "WAYLAND_DISPLAY"
                                             : nullptr;
        if (!variable) {
            reasons.append("no working Qt platform plugin \"" + platform + '"');
            continue;
        }
        const QByteArray value = qgetenv(variable);
        if (value.isEmpty())
            unset.append(variable);
        else
            reasons.append(variable + ('=' + value) + " cannot be opened");
    }
    if (unset.size() == 1)
        reasons.append(unset.front() + " is unset");
    else if (unset.size() > 1)
        reasons.append(unset.join(" and ") + " are unset");
    QByteArray reason = reasons.join(", ");
    if (!userPlatform.isEmpty())
        reason = "QT_QPA_PLATFORM=" + userPlatform + ": " + reason;
    return reason;
}

void displayOpened()
{
    qInstallMessageHandler(passOn);
    const std::lock_guard lock(heldLock);
    for (const HeldMessage &message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        passOn(message.type, context, message.text);
    }
    held.clear();
}

void whileOpeningTheDisplay(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        // Asked for Qt's own account of its plugins, the user gets it too.
        if (qEnvironmentVariableIsSet("QT_DEBUG_PLUGINS"))
            displayOpened();
        const QByteArray line = "budilnik: cannot open a display (" + whyNoDisplay() + ")\n";
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
        // Nothing is open yet that would need closing, and Qt is half built.
        std::_Exit(1);
    }
    if (type == QtFatalMsg) {
        passOn(type, context, text);
        return;
    }
    const std::lock_guard lock(heldLock);
    held.push_back({type, QByteArray(context.category), text});
}

// Qt reads QT_QPA_PLATFORM as the application object is built, so this runs
// in its constructor's argument list.
int &withPlatformChosen(int &count)
{
    userPlatform = qgetenv("QT_QPA_PLATFORM");
    platformsTried = qtPlatformFor(userPlatform);
    if (platformsTried != userPlatform)
        qputenv("QT_QPA_PLATFORM", platformsTried);
    passOn = qInstallMessageHandler(whileOpeningTheDisplay);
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
    displayOpened();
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
