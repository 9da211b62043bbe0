#pragma once

class QAbstractScrollArea;
class QColor;
class QMessageBox;
class QScrollBar;
class QString;

namespace talvo {

// Makes the application always dark: Qt's own controls take the palette's colours and the
// application font is set in device-independent pixels. Call once, after QApplication.
void applyAppearance();

// Thin rounded scroll bars without arrows on a clear track, for the interface's scroll areas.
void useSlimScrollBars(QAbstractScrollArea &area);
void useSlimScrollBar(QScrollBar &bar);

// Sets the box's words, buttons included, in the body text of the type scale. The desktop's
// theme may give message boxes a font of their own, larger than the rest of the application,
// and may do so at any time.
void useTypeScale(QMessageBox &box);

// A Palette colour as a style sheet spells it, for the few Qt controls styled by one.
QString styleSheetColour(const QColor &colour);

} // namespace talvo
