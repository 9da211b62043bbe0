#pragma once

// The window's own look on an alert or a confirmation (a QMessageBox): the application's mark
// where the desktop's style would put its stock icon, the body text of the type scale, and a
// width that holds the title the window manager writes above it, with the application's name
// after it and the frame's buttons beside it. Applied once the box's words are set; it follows
// its title as it changes.

#include <QString>

class QFont;
class QMessageBox;

namespace talvo {

inline constexpr int alertMarkSize = 48;
// The window manager's share of a title bar: the frame's edges and its buttons.
inline constexpr int alertTitleBarRoom = 120;
inline constexpr int alertLeastWidth = 300;

void useAlertLook(QMessageBox &box);

// The width an alert titled `title` needs for its title bar, in `font`.
int alertWidthFor(const QString &title, const QFont &font);

} // namespace talvo
