// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Qt hands a button every press that reaches it, the moment it arrives:
// typing meant for another program goes on into a window that has just
// taken the keyboard, and X's repeats of a held key arrive as fresh presses
// whenever the focus moved between the release and the press. Each guard
// watches the program's keys and its window's first showing, so that the
// window's buttons can tell those presses from deliberate ones.

#include "tinputguard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace {
qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TInputGuard::Clock source = nullptr;

bool pressesButton(const QKeyEvent *press)
{
    switch (press->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        return true;
    default:
        return false;
    }
}

qint64 now()
{
    return source ? source() : monotonicMs();
}

// X sends each repeat of a held key as a release and a new press with the
// same time stamp. Qt marks the press as a repeat only when it finds both
// in its queue for the same window; when the first press has moved the
// focus on (the alert's OK brings back the clock with its own OK focused),
// the release may reach one window and the press the other, unmarked. So
// the last key release is remembered for the whole program, by one watcher
// that is there before the first window's first press.
class LastRelease : public QObject
{
public:
    static const LastRelease &watch()
    {
        static auto *release = [] {
            auto *watcher = new LastRelease(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(watcher);
            return watcher;
        }();
        return *release;
    }

    bool repeatedBy(const QKeyEvent *press) const
    {
        return press->isAutoRepeat()
                || (press->timestamp() != 0 && press->timestamp() == m_at && press->key() == m_key);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            const auto *release = static_cast<QKeyEvent *>(event);
            m_key = release->key();
            m_at = release->timestamp();
        }
        return false;
    }

private:
    using QObject::QObject;

    int m_key = 0;
    quint64 m_at = 0;
};
} // namespace

std::unique_ptr<TPressGate> TInputGuard::forWindow(QWidget *window)
{
    LastRelease::watch();
    return std::unique_ptr<TPressGate>(new TInputGuard(window));
}

TInputGuard::TInputGuard(QWidget *window)
    : m_window(window)
{
    m_end.setSingleShot(true);
    connect(&m_end, &QTimer::timeout, this, &TInputGuard::followHolding);
    QCoreApplication::instance()->installEventFilter(this);
}

void TInputGuard::setClockForTesting(Clock c)
{
    source = c;
}

void TInputGuard::arm()
{
    m_armed = true;
    m_exposed = false;
    restart(now(), KeyGuardMs, ClickGuardMs);
}

void TInputGuard::restart(qint64 at, qint64 keys, qint64 clicks)
{
    m_keysUntil = std::max(m_keysUntil, at + keys);
    m_clicksUntil = std::max(m_clicksUntil, at + clicks);
    followHolding();
}

// Tells a change of holding(), and wakes again when the guard should end:
// its end moves on with each key press in it. (A test's clock may stand
// still past the wake; then it waits again for what is left.)
void TInputGuard::followHolding()
{
    const bool held = holding();
    if (held)
        m_end.start(int(std::min<qint64>(m_keysUntil - now(), KeyGuardMs)));
    else
        m_end.stop();
    if (held != m_held) {
        m_held = held;
        holdingChanged();
    }
}

bool TInputGuard::holding() const
{
    return now() < m_keysUntil;
}

bool TInputGuard::unintended(const QKeyEvent *press) const
{
    return LastRelease::watch().repeatedBy(press) || now() < m_keysUntil;
}

bool TInputGuard::unintended(const QMouseEvent *) const
{
    return now() < m_clicksUntil;
}

bool TInputGuard::unintendedClose() const
{
    return now() < m_clicksUntil;
}

bool TInputGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Typing that runs on through the guard keeps it up; a key after a
        // quiet moment is past it and starts nothing. A held key's repeats
        // keep up only the keys' guard, and only for the keys that press a
        // button.
        const auto *press = static_cast<QKeyEvent *>(event);
        const qint64 at = now();
        if (at >= m_keysUntil)
            break;
        if (!LastRelease::watch().repeatedBy(press))
            restart(at, KeyGuardMs, ClickGuardMs);
        else if (pressesButton(press))
            restart(at, KeyGuardMs, 0);
        break;
    }
    case QEvent::Expose:
        // On the screen at last: only now can the person see it, or their
        // keys and clicks reach it.
        if (m_armed && !m_exposed && m_window && watched == m_window->windowHandle()
            && static_cast<QWindow *>(watched)->isExposed()) {
            m_exposed = true;
            restart(now(), KeyGuardMs, ClickGuardMs);
        }
        break;
    case QEvent::Hide:
        // Gone, by a deliberate press or otherwise: its guard goes with it.
        // Not when the window system alone unmapped it, and the program
        // still shows it: mutter 48 reparents a window into its frame after
        // it is mapped, which X does by unmapping and mapping it again.
        if (m_armed && watched == m_window && m_window->isHidden()) {
            m_armed = false;
            m_keysUntil = m_clicksUntil = now();
            followHolding();
        }
        break;
    default:
        break;
    }
    return false;
}
