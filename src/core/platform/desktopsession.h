#pragma once

namespace talvo {

// A Wayland session: Talvo's own platform is Wayland, or XDG_SESSION_TYPE says so. Talvo may
// still run there through XWayland, where it sees neither the keys of other windows nor the
// screen.
bool isWaylandSession();

} // namespace talvo
