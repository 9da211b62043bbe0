/*
 * Takes the CLIPBOARD selection for a small window on a private X connection, then answers
 * conversion requests from a thread. The constructor does all its setup before that thread starts,
 * and the destructor stops the thread before it closes the connection, so the two never use the
 * connection at once.
 */
#include "support/xclipboardowner.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>

namespace talvo::test {

namespace {

xcb_atom_t ownerAtom(xcb_connection_t *connection, const QByteArray &name)
{
    // The 0 asks the server to create the atom if the name is new. The reply belongs to the caller
    // and is released with free.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t found = reply->atom;
    std::free(reply);
    return found;
}

} // namespace

XClipboardOwner::XClipboardOwner(QByteArray bytes, QList<QByteArray> targets)
    : m_bytes(std::move(bytes))
{
    int screenNumber = 0;
    // xcb_connect returns an object even when it fails, so the error has to be asked for; the
    // destructor still disconnects it. An early return leaves owns() false and no thread running.
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Steps to the display's default screen: for number 1, one root is skipped. If the iterator
    // runs out, rem is 0 and there is no root to use.
    for (int skipped = 0; skipped < screenNumber && screens.rem; ++skipped)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    m_window = xcb_generate_id(m_connection);
    // A selection needs a window as its owner. This one is input-only, one pixel in size and never
    // mapped, so nothing appears.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    for (const QByteArray &target : targets)
        m_targets.append(ownerAtom(m_connection, target));
    m_targetsAtom = ownerAtom(m_connection, "TARGETS");
    const xcb_atom_t clipboard = ownerAtom(m_connection, "CLIPBOARD");
    xcb_set_selection_owner(m_connection, m_window, clipboard, XCB_CURRENT_TIME);
    // Setting the owner gives no reply, so the server is asked who holds the selection now; only
    // an answer naming this window counts.
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, clipboard), nullptr);
    m_owns = owner && owner->owner == m_window;
    std::free(owner);
    if (m_owns)
        m_thread = std::thread([this] { serve(); });
}

XClipboardOwner::~XClipboardOwner()
{
    // The thread sees the flag after at most one 20 ms wait once it is idle. It must be joined
    // before the disconnect, as it uses the connection.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_connection)
        xcb_disconnect(m_connection);
}

void XClipboardOwner::serve()
{
    while (!m_stop) {
        // Does not block, and returns null both when no event is queued and when the connection
        // has broken; the check below tells them apart.
        xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
        if (!event) {
            if (xcb_connection_has_error(m_connection))
                return;
            // Sleeps until data arrives, but for no more than 20 ms, so that m_stop is looked at
            // again.
            pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&readable, 1, 20);
            continue;
        }
        // The top bit only marks an event sent by another client, so it is masked off before
        // comparing.
        if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
            // Older requestors may name no property; the ICCCM convention is to use the target's
            // atom instead.
            xcb_atom_t property = request->property == XCB_ATOM_NONE ? request->target : request->property;
            if (request->target == m_targetsAtom) {
                // TARGETS lists itself first, so two given targets make three atoms. The length
                // counts 32-bit items, not bytes.
                QList<xcb_atom_t> offered{m_targetsAtom};
                offered.append(m_targets);
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM,
                                    32, quint32(offered.size()), offered.constData());
            } else if (m_targets.contains(request->target)) {
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, property, request->target,
                                    8, quint32(m_bytes.size()), m_bytes.constData());
            } else {
                // No property in the notification tells the requestor that the conversion was
                // refused.
                property = XCB_ATOM_NONE;
            }
            xcb_selection_notify_event_t notify;
            std::memset(&notify, 0, sizeof notify);
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = property;
            xcb_send_event(m_connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&notify));
            // xcb buffers requests; unflushed, the answer could stay here while the requestor
            // waits.
            xcb_flush(m_connection);
        }
        std::free(event);
    }
}

} // namespace talvo::test
