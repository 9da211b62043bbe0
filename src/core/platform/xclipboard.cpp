/*
 * Reads the clipboard's text straight from the X server, on a short-lived connection separate from
 * Qt's. The path is linear: connect, find the default screen, create a window to receive the
 * answer, ask the clipboard's owner to convert the text, wait for its notice, then fetch the
 * property it wrote. A step that fails ends the read with no value, so the caller can fall back to
 * another way. Connection, events and replies are held by owning pointers, which makes each early
 * return release what was taken so far.
 */
#include "core/platform/xclipboard.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace talvo {

namespace {

// Closing the connection also makes the server destroy the window created on it, so the window
// needs no cleanup of its own.
struct XDisconnect
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};

// xcb hands out events and replies as malloc'd blocks, so they must go back through free, not
// delete.
struct XFree
{
    void operator()(void *reply) const { std::free(reply); }
};

template<class T>
using XReply = std::unique_ptr<T, XFree>;

// Asks the server for the number behind a name, creating the atom if it doesn't exist yet (the 0
// argument). This waits for a round trip; a failed request gives XCB_ATOM_NONE, which the caller
// checks for.
xcb_atom_t xAtom(xcb_connection_t *connection, const char *name)
{
    const XReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The next event of `type`, unless `until` comes first.
XReply<xcb_generic_event_t> nextXEvent(xcb_connection_t *connection, quint8 type,
                                       std::chrono::steady_clock::time_point until)
{
    for (;;) {
        // Drain what is already queued before polling: xcb may have read events off the socket
        // earlier, and poll would not wake for those. Events of other types are freed and dropped,
        // which is fine as nobody else reads this connection.
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            XReply<xcb_generic_event_t> owned(event);
            // The top bit marks an event sent by another client, as a selection notice is: 31
            // arrives as 159, and 159 & 0x7f is 31 again.
            if ((owned->response_type & 0x7f) == type)
                return owned;
        }
        // A broken connection yields no more events, so without this check the loop would spin
        // until the deadline.
        if (xcb_connection_has_error(connection))
            return nullptr;
        // Rounded down to whole milliseconds, so less than 1 ms left counts as none. The test
        // below also keeps a negative number from poll, which would take it as no time limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        // The result of poll is not needed: on data, timeout or interruption the loop looks at the
        // queue and the clock again.
        pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&readable, 1, int(left.count()));
    }
}

} // namespace

std::optional<QByteArray> xClipboardUtf8(std::chrono::milliseconds deadline)
{
    if (QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return std::nullopt;
    // Fixed before connecting, so time spent on the setup shortens the wait for the owner's
    // answer.
    const std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + deadline;
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, XDisconnect> owned(xcb_connect(nullptr, &screenNumber));
    xcb_connection_t *connection = owned.get();
    // xcb_connect returns an object even when it fails, so failure shows only here, and that
    // object must still be disconnected.
    if (xcb_connection_has_error(connection))
        return std::nullopt;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // xcb has no lookup by number, so step there: for screen 2 the iterator advances twice. It
    // stops early if the list runs out.
    for (int skipped = 0; skipped < screenNumber && screens.rem; ++skipped)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return std::nullopt;

    // An unmapped window of our own receives the answer in a property of its own.
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = xAtom(connection, "CLIPBOARD");
    const xcb_atom_t utf8 = xAtom(connection, "UTF8_STRING");
    const xcb_atom_t property = xAtom(connection, "TALVO_PASTE");
    if (clipboard == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_convert_selection(connection, window, clipboard, utf8, property, XCB_CURRENT_TIME);
    // Requests sit in xcb's buffer until flushed; unflushed, the owner might never be asked and
    // the wait would run out.
    xcb_flush(connection);

    const XReply<xcb_generic_event_t> event = nextXEvent(connection, XCB_SELECTION_NOTIFY, until);
    // A notice without a property is a refusal, or means the clipboard has no owner.
    if (!event || reinterpret_cast<const xcb_selection_notify_event_t *>(event.get())->property == XCB_ATOM_NONE)
        return std::nullopt;
    // The length counts 4-byte units, hence the division. The 1 deletes the property once it has
    // been read to its end.
    const XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr));
    // Another type is an answer in parts (INCR), or no text: Qt's own reading takes it.
    if (!reply || reply->type != utf8 || reply->format != 8)
        return std::nullopt;
    // Copied by length before the reply is freed, so zero bytes inside the text survive. An empty
    // text gives an empty array, not an absent value.
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

} // namespace talvo
