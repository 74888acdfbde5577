// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tstartup.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {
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
const char *programName = "";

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

void passHeldOn()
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
            passHeldOn();
        const QByteArray line = programName + QByteArray(": cannot open a display (") + whyNoDisplay() + ")\n";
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

} // namespace

QByteArray qtPlatformFor(const QByteArray &chosen)
{
    return chosen.isEmpty() ? QByteArrayLiteral("xcb;wayland") : chosen;
}

namespace TStartup {

// Qt reads QT_QPA_PLATFORM as the application object is built, so this runs
// just before.
void beforeDisplay(const char *program)
{
    programName = program;
    userPlatform = qgetenv("QT_QPA_PLATFORM");
    platformsTried = qtPlatformFor(userPlatform);
    if (platformsTried != userPlatform)
        qputenv("QT_QPA_PLATFORM", platformsTried);
    passOn = qInstallMessageHandler(whileOpeningTheDisplay);
}

void displayOpened()
{
    passHeldOn();
}

} // namespace TStartup
