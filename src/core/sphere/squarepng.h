#pragma once

#include <QByteArray>

#include <optional>

class QImage;

namespace talvo {

// The PNG of the image's centred square, scaled to 256 x 256 pixels: sRGB, 8 bits per
// component, premultiplied alpha. Nothing when the image is empty or cannot be encoded.
std::optional<QByteArray> squarePNG(const QImage &image);

} // namespace talvo
