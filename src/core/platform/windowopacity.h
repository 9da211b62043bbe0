#pragma once

namespace talvo {

// Whether the desktop honours a window's opacity, so that a window at opacity 0 stays unseen.
// On X11 that takes a compositing manager (the owner of _NET_WM_CM_S<screen>); Wayland
// compositors ignore a client's opacity. Other platforms (offscreen) are taken at their word.
// Asked afresh each time: a compositor may start or stop while Talvo runs. Main thread only.
bool windowOpacityHides();

} // namespace talvo
