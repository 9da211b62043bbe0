#pragma once

#include <QColor>

#include <optional>

class QWindow;

namespace talvo {

// What the desktop shows where `window` has not drawn yet. On X11 without a compositor an
// undrawn window shows what lay under it, black on a bare screen, until its first frame is
// flushed: with a colour the X server fills the window in it at once. With none, undrawn parts are left as
// they are (X11's default), which spares a drawn window a flash of colour wherever it is
// uncovered. The window must exist natively (winId()). Elsewhere it does nothing.
void setNativeBackground(QWindow &window, std::optional<QColor> colour);

} // namespace talvo
