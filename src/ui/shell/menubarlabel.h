#pragma once

// The tray icon's picture and spoken text: the small face in a light colour, eyes cut out,
// with a count badge while anything is working or waiting for the user.

#include <QIcon>
#include <QImage>
#include <QString>

namespace talvo::MenuBarLabel {

// The face's drawing box, in points.
inline constexpr qreal designSize = 18;

// "Talvo", or "Talvo: 2 working, 1 needs you".
QString accessibilityText(int working, int needsYou);

// The face at `pixels` square, with `count` in a badge from 1 up.
QImage icon(int pixels, int count);

// The face at every tray size from 16 to 32 pixels.
QIcon trayIcon(int count);

} // namespace talvo::MenuBarLabel
