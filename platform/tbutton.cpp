// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tbutton.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {
// X sends each repeat of a held key as a release and a new press with the
// same time stamp. Qt marks the press as a repeat only when it finds both
// in its queue for the same window; when the first press has moved the
// focus on (the alert's OK brings back the clock with its own OK focused),
// the release may reach one window and the press the other, unmarked. So
// the last key release is remembered for the whole program.
class KeyReleases : public QObject
{
public:
    static KeyReleases &instance()
    {
        static auto *releases = [] {
            auto *watch = new KeyReleases(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(watch);
            return watch;
        }();
        return *releases;
    }

    // Whether the press came at the very moment of the same key's release.
    bool repeats(const QKeyEvent *press) const
    {
        return press->timestamp() != 0 && press->timestamp() == m_time && press->key() == m_key;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            const auto *release = static_cast<QKeyEvent *>(event);
            m_key = release->key();
            m_time = release->timestamp();
        }
        return false;
    }

private:
    using QObject::QObject;

    int m_key = 0;
    quint64 m_time = 0;
};
} // namespace

TButton::TButton(QWidget *parent)
    : TControl<QPushButton>(parent)
{
    setAutoDefault(false);
    setDefault(false);
    KeyReleases::instance();
}

static bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

static bool isSpace(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Select;
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    // A held key repeats. Its first press may already have moved the focus
    // to another window's button (OK of the alert brings back the clock
    // with its own OK focused); the repeats must not press that one too.
    const bool repeat = event->isAutoRepeat() || KeyReleases::instance().repeats(event);
    if (repeat && (isEnter(event) || isSpace(event))) {
        event->accept();
        return;
    }
    // Outside a dialog QPushButton ignores Enter even when focused.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (isEnter(event) && modifiers == Qt::NoModifier) {
        click();
        return;
    }
    TControl<QPushButton>::keyPressEvent(event);
    if (isSpace(event))
        m_keyPressed = isDown();
}

void TButton::keyReleaseEvent(QKeyEvent *event)
{
    // Space clicks on its release, and only the release of a press this
    // button took: one pressed elsewhere, or while the mouse holds the
    // button down, is someone else's.
    if (isSpace(event) && !event->isAutoRepeat()) {
        const bool pressedHere = m_keyPressed;
        m_keyPressed = false;
        if (!pressedHere) {
            event->accept();
            return;
        }
    }
    TControl<QPushButton>::keyReleaseEvent(event);
}

void TButton::focusOutEvent(QFocusEvent *event)
{
    m_keyPressed = false; // QAbstractButton lets go of the button too
    TControl<QPushButton>::focusOutEvent(event);
}
