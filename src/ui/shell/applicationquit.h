#pragma once

// The quit that "Quit Talvo" and the session's signals ask for. QApplication::quit() asks
// each visible window to close and gives up at the first that refuses, however that came
// about; this one ends the event loop whatever is open, and still lets every window close,
// so that what a window keeps when it closes is kept. What the application saves at its end
// hangs on aboutToQuit, which comes all the same.

namespace talvo {

void quitApplication();

} // namespace talvo
