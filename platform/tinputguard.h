// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;

// Answers one question for the buttons: is this press possibly not meant
// for them? A window that comes up on its own takes the keyboard from
// whatever the person was typing into, and their next Space or Enter would
// press its focused button before they have seen it; a click already on its
// way lands on it too. So, after such a window is shown, presses wait until
// the keyboard has been quiet for a moment. A held key's repeats are never
// meant as presses either.
class TInputGuard : public QObject
{
    Q_OBJECT

public:
    // Keys: from the moment the window is on the screen, and again from
    // each key press that comes meanwhile, so typing that runs on through
    // the moment keeps the guard up. A second is longer than the pauses
    // within running typing and than a held key's delay before it repeats,
    // and short beside the time it takes to read the window and decide.
    static constexpr qint64 KeyGuardMs = 1000;
    // A click: from the moment the window is on the screen, and from each
    // key press of typing that keeps the key guard up. A click aimed at the
    // new button comes later than that: seeing it, or moving a hand from the
    // keyboard to the mouse and pointing, takes longer than half a second.
    static constexpr qint64 ClickGuardMs = 500;

    static TInputGuard &instance();

    // The window has just been put in front of the person, unasked. The
    // guard starts now, and again when the window system has put it on
    // the screen, however late that is; the program hiding the window
    // ends it.
    void arm(QWidget *window);

    // Whether a key press that would press a button is possibly unintended:
    // within the guard, or a held key's repeat.
    bool unintended(const QKeyEvent *press) const;
    // Whether a mouse press on a button is possibly unintended.
    bool unintended(const QMouseEvent *press) const;

    // Milliseconds on a clock that never steps. Tests set their own; null
    // restores the system's monotonic clock.
    using Clock = qint64 (*)();
    static void setClock(Clock clock);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;

    bool repeats(const QKeyEvent *press) const;
    void restart(qint64 now, qint64 keys, qint64 clicks);

    QPointer<QWidget> m_window;
    bool m_exposed = false;
    qint64 m_keysUntil = 0;
    qint64 m_clicksUntil = 0;
    int m_releasedKey = 0;
    quint64 m_releasedAt = 0;
};
