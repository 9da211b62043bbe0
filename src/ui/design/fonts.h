#pragma once

// The interface's fonts at a size in device-independent pixels: the application's font
// for text, the system's fixed font for code.

#include <QFont>

namespace talvo {

QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(int pixelSize);

} // namespace talvo
