/*
 * Tells whether making a window transparent hides it, judged by the platform. Wayland answers no,
 * platforms other than xcb answer yes, and on X11 the answer is whether a compositor owns its
 * screen's selection.
 */
#include "core/platform/windowopacity.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace talvo {

namespace {

bool compositorRuns(xcb_connection_t *connection, int screen)
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The 1 asks only for an atom that exists, so asking doesn't create the name.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false; // nobody ever named it: no compositor
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner)
        return false;
    // The atom outlives the compositor that named it, so only a current owner counts.
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

} // namespace

bool windowOpacityHides()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1StringView("wayland")))
        return false;
    if (platform != QLatin1StringView("xcb"))
        return true;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    // ":0.1" gives screen 1. In "my.host:0" the dot comes before the colon and belongs to the
    // host, so the screen stays 0, as it does when DISPLAY is unset.
    if (const qsizetype dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        screen = display.mid(dot + 1).toInt();
    return compositorRuns(connection, screen);
}

} // namespace talvo
