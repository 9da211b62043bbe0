#pragma once

class QAbstractScrollArea;

namespace talvo {

// Makes the application always dark: Qt's own controls take the palette's colours and the
// application font is set in device-independent pixels. Call once, after QApplication.
void applyAppearance();

// Thin rounded scroll bars without arrows on a clear track, for the interface's scroll areas.
void useSlimScrollBars(QAbstractScrollArea &area);

} // namespace talvo
