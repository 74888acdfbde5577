// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tpressgate.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QKeyEvent;
class QMouseEvent;

// The press gate of one window. A window that comes up on its own takes the
// keyboard from whatever the person was typing into, and their next Space
// or Enter would press its focused button before they have seen it; a
// click already on its way lands on it too. So, after the window is
// presented, presses wait until the keyboard has been quiet for a moment.
// A held key's repeats are never meant as presses either: the last key
// release is remembered for the whole program, since a repeat's release and
// press may reach two different windows.
class TInputGuard : public QObject, public TPressGate
{
    Q_OBJECT

public:
    // Keys: from the moment the window is on the screen, and again from
    // each key press that comes meanwhile, so typing that runs on through
    // the moment keeps the guard up. A second is longer than the pauses
    // within running typing and than a held key's delay before it repeats,
    // and short beside the time it takes to read the window and decide.
    // Of a held key's repeats only those of Enter, Space and Select keep it
    // up: they are what would press the button.
    static constexpr qint64 KeyGuardMs = 1000;
    // A click or a close request: from the moment the window is on the
    // screen, and from each typed key (not a repeat) that keeps the key
    // guard up. The same second, so that OK looks held back exactly while
    // a click is refused. A held key does not extend it: a key held down,
    // or stuck, must not keep the person from clicking OK.
    static constexpr qint64 ClickGuardMs = KeyGuardMs;

    // The maker to give TPressGate::setMaker.
    static std::unique_ptr<TPressGate> forWindow(QWidget *window);

    // The guard starts now, and again when the window system has put the
    // window on the screen, however late that is; hiding the window ends it.
    void arm() override;

    // Within the guard, or a held key's repeat.
    bool unintended(const QKeyEvent *press) const override;
    bool unintended(const QMouseEvent *press) const override;
    // Within the click guard.
    bool unintendedClose() const override;
    // Within the key guard.
    bool holding() const override;

    // A seam for tests only: the guard's clock, milliseconds on a clock that
    // never steps. Null restores the system's monotonic clock.
    using Clock = qint64 (*)();
    static void setClockForTesting(Clock clock);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TInputGuard(QWidget *window);

    void restart(qint64 now, qint64 keys, qint64 clicks);
    void followHolding();

    QPointer<QWidget> m_window;
    bool m_armed = false;
    bool m_exposed = false;
    qint64 m_keysUntil = 0;
    qint64 m_clicksUntil = 0;
    bool m_held = false;
    // Wakes at the guard's end, to tell that it has ended.
    QTimer m_end;
};
