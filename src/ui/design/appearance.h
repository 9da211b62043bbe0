#pragma once

class QAbstractScrollArea;
class QColor;
class QString;

namespace talvo {

// Makes the application always dark: Qt's own controls take the palette's colours and the
// application font is set in device-independent pixels. Call once, after QApplication.
void applyAppearance();

// Thin rounded scroll bars without arrows on a clear track, for the interface's scroll areas.
void useSlimScrollBars(QAbstractScrollArea &area);

// A Palette colour as a style sheet spells it, for the few Qt controls styled by one.
QString styleSheetColour(const QColor &colour);

} // namespace talvo
