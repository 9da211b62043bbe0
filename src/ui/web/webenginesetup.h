#pragma once

// What the web engine must know before its first profile starts it, whichever web view makes
// that profile. Part of the web module.

namespace talvo {

// The schemes the views serve, and how the views draw. Qt Quick's software renderer paints
// each view into its window's backing store like any other widget, so a window holding web
// views flushes only the parts that changed. With the default renderer, a view draws into a
// texture, and Qt then composes its whole window through OpenGL on every frame of any
// animation in it (a pulse, a sheen), in software on a desktop without a GPU. Once; safe to
// call again.
void setUpWebEngine();

} // namespace talvo
