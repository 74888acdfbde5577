// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Built only where Qt has X: the X server is asked itself.

#include "tattentionbackend.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
template <class Reply>
std::unique_ptr<Reply, decltype(&std::free)> own(Reply *reply)
{
    return {reply, &std::free};
}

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
        const auto reply = own(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        if (!reply || !window->windowHandle())
            return Backend::holdsFocus(window);
        return reply->focus == nativeId(window);
    }

    // Qt sets _NET_WM_STATE_DEMANDS_ATTENTION; window managers that know
    // only ICCCM (sway's for X windows) read the urgency bit of WM_HINTS.
    void demand(QWidget *window) override
    {
        Backend::demand(window);
        setUrgent(window, true);
    }

    void withdraw(QWidget *window) override { setUrgent(window, false); }

    void wakeScreen() override
    {
        xcb_force_screen_saver(m_connection, XCB_SCREEN_SAVER_RESET);
        monitorOn();
        deactivateXScreensaver();
        xcb_flush(m_connection);
    }

private:
    // The X window the widget is shown in now. Qt re-creates a top-level's
    // X window when it is shown again after its flags changed (keep-above
    // on, then off), and QWidget::winId() keeps the first one's id.
    static xcb_window_t nativeId(QWidget *window)
    {
        return xcb_window_t(window->windowHandle()->winId());
    }

    xcb_atom_t atom(const char *name) const
    {
        const auto reply = own(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // WM_HINTS is nine 32-bit fields, flags first. Qt keeps fields of its
    // own there (input, initial state, group), so only the bit changes.
    void setUrgent(QWidget *window, bool urgent)
    {
        constexpr quint32 UrgencyHint = 1u << 8;
        if (!window->windowHandle())
            return;
        const xcb_window_t id = nativeId(window);
        std::array<quint32, 9> hints = {};
        const auto reply = own(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
            nullptr));
        if (reply && reply->format == 32) {
            const int length =
                qMin(xcb_get_property_value_length(reply.get()), int(sizeof hints));
            std::memcpy(hints.data(), xcb_get_property_value(reply.get()), size_t(length));
        }
        const quint32 flags = urgent ? hints[0] | UrgencyHint : hints[0] & ~UrgencyHint;
        if (flags == hints[0])
            return;
        hints[0] = flags;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS,
                            XCB_ATOM_WM_HINTS, 32, quint32(hints.size()), hints.data());
        xcb_flush(m_connection);
    }

    // A monitor DPMS has put to sleep. Forcing a level is an error where
    // DPMS is off, so only a monitor that DPMS manages is asked.
    void monitorOn()
    {
        const xcb_query_extension_reply_t *dpms = xcb_get_extension_data(m_connection, &xcb_dpms_id);
        if (!dpms || !dpms->present)
            return;
        const auto info = own(xcb_dpms_info_reply(m_connection, xcb_dpms_info(m_connection), nullptr));
        if (info && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON)
            xcb_dpms_force_level(m_connection, XCB_DPMS_DPMS_MODE_ON);
    }

    // As xscreensaver-command -deactivate does: xscreensaver names its
    // window with _SCREENSAVER_VERSION, among the root's children, and
    // takes commands as SCREENSAVER client messages to it. Locked, it
    // brings up its unlock dialog; it never unlocks.
    void deactivateXScreensaver()
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_atom_t version = atom("_SCREENSAVER_VERSION");
        const xcb_atom_t command = atom("SCREENSAVER");
        const xcb_atom_t deactivate = atom("DEACTIVATE");
        if (!screen || !version || !command || !deactivate)
            return;
        const auto tree = own(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, screen->root), nullptr));
        if (!tree)
            return;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const auto property = own(xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, children[i], version, XCB_ATOM_STRING, 0, 0),
                nullptr));
            if (!property || property->type != XCB_ATOM_STRING)
                continue;
            xcb_client_message_event_t event = {};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = children[i];
            event.type = command;
            event.data.data32[0] = deactivate;
            xcb_send_event(m_connection, 0, children[i], XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&event));
            return;
        }
    }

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
