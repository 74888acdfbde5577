// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Built only where Qt has X: the X server is asked itself.

#include "tattentionbackend.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {
class X11Attention : public TAttention::Backend
{
public:
    explicit X11Attention(xcb_connection_t *connection)
        : m_connection(connection)
    {
    }

    // Under a window manager that refuses the focus (kwin's focus stealing
    // prevention), Qt 6.4 still counts the window as active while the keys
    // go to the window the manager kept active.
    bool holdsFocus(QWidget *window) const override
    {
        const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr),
            &std::free);
        if (!reply)
            return Backend::holdsFocus(window);
        return reply->focus == window->winId();
    }

private:
    xcb_connection_t *m_connection;
};
} // namespace

std::unique_ptr<TAttention::Backend> makeX11AttentionBackend()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return nullptr;
    return std::make_unique<X11Attention>(x11->connection());
}
