#pragma once

// The interface's fonts at a size in device-independent pixels: the application's font
// for text, the system's fixed font for code.

#include <QFont>

namespace talvo {

QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(int pixelSize);
// `preferred` when its glyphs share one advance, else DejaVu Sans Mono at its size and weight:
// keys and codes are compared character by character.
QFont sameAdvanceFace(const QFont &preferred);

} // namespace talvo
