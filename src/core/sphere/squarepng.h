#pragma once

#include <QByteArray>

#include <optional>

class QImage;

namespace talvo {

// The PNG of the image's centred square, scaled to 256 x 256 pixels: sRGB, 8 bits per
// component, premultiplied alpha. Nothing when the image is empty or cannot be encoded.
std::optional<QByteArray> squarePNG(const QImage &image);

// The picture in `bytes`, oriented as its metadata says; nothing when they hold none. The
// decoder may allocate at most 64 MB, so a small file cannot claim a huge image.
std::optional<QImage> decodePicture(const QByteArray &bytes);

} // namespace talvo
