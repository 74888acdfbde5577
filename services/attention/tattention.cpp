// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tattention.h"

#include "locknotice.h"
#include "tattentionbackend.h"
#include "tform.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

// How long the window manager has to give a presented window the focus
// before it asks for attention instead.
static constexpr int FocusGrace = 500;

TAttention &TAttention::instance()
{
    static TAttention attention([]() -> std::unique_ptr<Backend> {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            if (auto x11 = makeX11AttentionBackend())
                return x11;
        }
        return std::make_unique<Backend>();
    }());
    return attention;
}

TAttention::TAttention(std::unique_ptr<Backend> backend)
    : m_backend(std::move(backend))
{
}

TAttention::~TAttention() = default;

bool TAttention::holdsFocus(QWidget *window) const
{
    return m_backend->holdsFocus(window);
}

void TAttention::demand(QWidget *window)
{
    m_backend->demand(window);
}

void TAttention::withdraw(QWidget *window)
{
    m_backend->withdraw(window);
}

void TAttention::keepAbove(QWidget *window, bool on)
{
    m_backend->keepAbove(window, on);
}

void TAttention::wakeScreen(const QString &message)
{
    m_backend->wakeScreen();
    LockNotice::instance().alertShown(message);
}

void TAttention::acknowledged()
{
    LockNotice::instance().alertAcknowledged();
}

void TAttention::follow(TForm *form)
{
    QObject::connect(form, &TForm::presented, form, [form] {
        QTimer::singleShot(FocusGrace, form, [form] {
            TAttention &attention = instance();
            if (form->isVisible() && !attention.holdsFocus(form)) {
                attention.demand(form);
                // Refused the focus, an alert would open under the active window.
                if (form->alert())
                    attention.keepAbove(form, true);
            }
        });
    });
    // While the window is still mapped, so the window manager takes it back
    // at once and the next showing starts as an ordinary window.
    QObject::connect(form, &TForm::hiding, form, [form] {
        TAttention &attention = instance();
        attention.keepAbove(form, false);
        attention.withdraw(form);
    });
}

bool TAttention::Backend::holdsFocus(QWidget *window) const
{
    return window->isActiveWindow();
}

void TAttention::Backend::demand(QWidget *window)
{
    QApplication::alert(window);
}

void TAttention::Backend::withdraw(QWidget *)
{
    // Qt's alert ends by itself once the window is activated.
}

void TAttention::Backend::wakeScreen()
{
    // Without X there is no screen saver to ask but the session's.
}

void TAttention::Backend::keepAbove(QWidget *window, bool on)
{
    QWindow *handle = window->windowHandle();
    if (!handle || handle->flags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    // QWidget::setWindowFlags would re-create the window, hiding it; the
    // window's own flags change the window manager's state in place. The
    // widget's copy of the flags follows, so the two never disagree.
    handle->setFlag(Qt::WindowStaysOnTopHint, on);
    window->overrideWindowFlags(window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
    if (on)
        window->raise();
}
