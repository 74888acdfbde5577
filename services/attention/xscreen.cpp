// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "xscreen.h"

#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace XScreen {
#if QT_CONFIG(xcb)
namespace {
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// Replies from xcb are malloc'd and left to the caller, so the deleter is free. A null reply,
// which xcb gives on an error, is held as null and never freed; callers test for it.
template <class Reply>
Owned<Reply> own(Reply *reply)
{
    return Owned<Reply>(reply, &std::free);
}

xcb_connection_t *connection()
{
    // Null before the application object exists and on platforms other than X. The connection
    // stays Qt's own, so nothing here may close it.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // Waits for a round trip to the server. The 0 has the server create a name it lacks, so
    // XCB_ATOM_NONE means the request failed, not that no program uses the name.
    const auto reply = own(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A monitor DPMS has put to sleep. Forcing a level is an error where DPMS
// is off, so only a monitor that DPMS manages is asked.
void monitorOn(xcb_connection_t *c)
{
    // This block belongs to xcb's cache for the connection and must not be freed, hence no own()
    // around it.
    const xcb_query_extension_reply_t *dpms = xcb_get_extension_data(c, &xcb_dpms_id);
    if (!dpms || !dpms->present)
        return;
    const auto info = own(xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr));
    if (info && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON)
        xcb_dpms_force_level(c, XCB_DPMS_DPMS_MODE_ON);
}

// xscreensaver names its window with _SCREENSAVER_VERSION, among the root's
// children, and takes commands as SCREENSAVER client messages to it.
void deactivateXScreensaver(xcb_connection_t *c, xcb_window_t root)
{
    const xcb_atom_t version = atom(c, "_SCREENSAVER_VERSION");
    const xcb_atom_t command = atom(c, "SCREENSAVER");
    const xcb_atom_t deactivate = atom(c, "DEACTIVATE");
    if (!version || !command || !deactivate)
        return;
    const auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return;
    // Points into the reply, so tree has to outlive the loop.
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // Reads zero bytes of the value: the reply's type alone tells whether the window has the
        // property, being none where it is absent.
        const auto property = own(xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], version, XCB_ATOM_STRING, 0, 0), nullptr));
        if (!property || property->type != XCB_ATOM_STRING)
            continue;
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = children[i];
        event.type = command;
        event.data.data32[0] = deactivate;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        xcb_send_event(c, 0, children[i], XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
        return;
    }
}
} // namespace

void wake()
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
    monitorOn(c);
    if (screen)
        deactivateXScreensaver(c, screen->root);
    // The requests that change something have no reply to wait for; without the flush they could
    // sit in the output buffer.
    xcb_flush(c);
}

void setUrgent(QWidget *window, bool urgent)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !window->windowHandle())
        return;
    // WM_HINTS is nine 32-bit fields, flags first; Qt keeps its own
    // fields there (input, initial state, group), so only the bit changes.
    constexpr quint32 UrgencyHint = 1u << 8;
    const auto id = xcb_window_t(window->winId());
    std::array<quint32, 9> hints = {};
    const auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr));
    if (reply && reply->format == 32) {
        // The request counts in 32-bit units, this length in bytes: at most 36. Fields the
        // property lacks stay zero.
        const int length = qMin(xcb_get_property_value_length(reply.get()), int(sizeof hints));
        std::memcpy(hints.data(), xcb_get_property_value(reply.get()), size_t(length));
    }
    // Flags of 3 become 259 when urgent and 3 again when not; a repeated call finds no difference
    // and writes nothing.
    const quint32 flags = urgent ? hints[0] | UrgencyHint : hints[0] & ~UrgencyHint;
    if (flags == hints[0])
        return;
    hints[0] = flags;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        quint32(hints.size()), hints.data());
    xcb_flush(c);
}
#else
void wake() {}
void setUrgent(QWidget *, bool) {}
#endif
} // namespace XScreen
