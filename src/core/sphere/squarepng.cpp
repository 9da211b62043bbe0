/*
 * Turns image bytes into a QImage and a QImage into a small square PNG. Both functions keep no
 * state and report failure as an empty optional.
 */
#include "core/sphere/squarepng.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>

namespace talvo {

std::optional<QByteArray> squarePNG(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const int side = std::min(image.width(), image.height());
    // Crops equally from both sides: a 400 x 300 image gives side 300 and starts at x 50, y 0.
    QImage square = image.copy(QRect((image.width() - side) / 2, (image.height() - side) / 2, side, side));
    if (square.isNull())
        return std::nullopt;
    if (square.colorSpace().isValid() && square.colorSpace() != QColorSpace(QColorSpace::SRgb))
        square.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    // Alpha is premultiplied before the smooth scaling, so the colour hidden in transparent pixels
    // doesn't bleed into the edges.
    QImage scaled = square.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                        .scaled(256, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // This only labels the pixels; the conversion was done above. An image without a colour space
    // is thereby taken as sRGB.
    scaled.setColorSpace(QColorSpace(QColorSpace::SRgb));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (scaled.isNull() || !scaled.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

std::optional<QImage> decodePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(64);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace talvo
