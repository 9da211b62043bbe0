#pragma once

// What the web engine must know before its first profile starts it, whichever web view makes
// that profile. Part of the web module.

namespace talvo {

// The schemes the views serve. How the views draw is chosen where the program starts
// (useSoftwareQuickRenderer in ui/character/webhostmodule.h). Once; safe to call again.
void setUpWebEngine();

} // namespace talvo
