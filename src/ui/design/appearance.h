#pragma once

namespace talvo {

// Makes the application always dark: Qt's own controls take the palette's colours and the
// application font is set in device-independent pixels. Call once, after QApplication.
void applyAppearance();

} // namespace talvo
