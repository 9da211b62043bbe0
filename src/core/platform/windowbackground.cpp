/*
 * Sets or clears the background that the X server paints into a window by itself. A colour must
 * first become a pixel value, whose layout depends on the window's visual, so pixelFor() looks the
 * visual up and channel() places each colour part in its mask. On platforms other than xcb nothing
 * happens.
 */
#include "core/platform/windowbackground.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <bit>
#include <cstdlib>

namespace talvo {

namespace {

// A channel of 0…255 scaled into a visual's mask.
uint32_t channel(int value, uint32_t mask)
{
    // A zero mask would give a shift of 32, which is undefined for 32 bits.
    if (!mask)
        return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t top = mask >> shift;
    // Adding 127 rounds to the nearest step. For mask 0xF800 the shift is 11 and top is 31: 128
    // becomes (3968 + 127) / 255 = 16, placed as 0x8000.
    return ((uint32_t(value) * top + 127) / 255) << shift;
}

// The pixel of `colour` in the window's visual; none for a visual that maps pixels through
// a colour map.
std::optional<uint32_t> pixelFor(xcb_connection_t *connection, xcb_window_t window, const QColor &colour)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes)
        return std::nullopt;
    const xcb_visualid_t visual = attributes->visual;
    std::free(attributes);
    // The window's attributes name its visual only by id; the masks and depth are found by walking
    // the screens, their depths and the visuals of each.
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem; xcb_screen_next(&screen)) {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
            for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem; xcb_visualtype_next(&type)) {
                const xcb_visualtype_t &found = *type.data;
                if (found.visual_id != visual)
                    continue;
                if (found._class != XCB_VISUAL_CLASS_TRUE_COLOR && found._class != XCB_VISUAL_CLASS_DIRECT_COLOR)
                    return std::nullopt;
                const uint32_t colours = found.red_mask | found.green_mask | found.blue_mask;
                // The bits of a deep visual that no colour takes are its alpha: opaque.
                const uint32_t all = depth.data->depth >= 32 ? ~0u : (1u << depth.data->depth) - 1;
                // At depth 32 with colour masks filling the low 24 bits, the last term adds
                // 0xFF000000; at depth 24 it adds nothing.
                return channel(colour.red(), found.red_mask) | channel(colour.green(), found.green_mask)
                    | channel(colour.blue(), found.blue_mask) | (all & ~colours);
            }
        }
    }
    return std::nullopt;
}

} // namespace

void setNativeBackground(QWindow &window, std::optional<QColor> colour)
{
    if (QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto id = xcb_window_t(window.winId());
    if (!colour) {
        const uint32_t none = XCB_BACK_PIXMAP_NONE;
        xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXMAP, &none);
    } else if (const std::optional<uint32_t> pixel = pixelFor(connection, id, *colour)) {
        // When no pixel can be worked out, the window keeps the background it had.
        xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXEL, &*pixel);
    }
    // xcb buffers requests, so without this the change could sit unsent.
    xcb_flush(connection);
}

} // namespace talvo
