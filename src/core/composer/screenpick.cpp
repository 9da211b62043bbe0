/*
 * Turns a pick on a frozen screen into a picture of limited size. A drag becomes a region in
 * device-independent pixels, which crop scales to device pixels, cuts out of the frame and
 * shrinks. The size rule sits in fitted, which outputSize and fittedImage share.
 */
#include "core/composer/screenpick.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace talvo {

std::optional<QRectF> ScreenPick::dragged(QPointF from, QPointF to)
{
    const QRectF region = QRectF(from, to).normalized();
    if (region.width() < smallestDrag || region.height() < smallestDrag)
        return std::nullopt;
    return region;
}

QSize ScreenPick::fitted(QSize pixels)
{
    // Raised to 1 so that the division by `longest` is defined, and 64 bits wide so that side *
    // longestSide cannot overflow.
    const qint64 width = std::max(pixels.width(), 1);
    const qint64 height = std::max(pixels.height(), 1);
    const qint64 longest = std::max(width, height);
    if (longest <= longestSide)
        return {int(width), int(height)};
    // Integers, not a scale factor: 1568 × 2000 / 3000 in doubles can land a pixel short.
    auto scaled = [longest](qint64 side) { return int(std::max<qint64>(side * longestSide / longest, 1)); };
    // 3000 × 2000 becomes 1568 × 1045.
    return {scaled(width), scaled(height)};
}

QSize ScreenPick::outputSize(QSizeF points, qreal scale)
{
    return fitted(QSize(int(std::lround(points.width() * scale)), int(std::lround(points.height() * scale))));
}

QImage ScreenPick::crop(const ScreenFrame &frame) const
{
    const QRect bounds = frame.image.rect();
    QRect pixels = bounds;
    if (rect) {
        const QRectF scaled(rect->x() * frame.scale, rect->y() * frame.scale, rect->width() * frame.scale,
                            rect->height() * frame.scale);
        // Rounds outward, then clips to the image: x from 1.5 to 6 takes pixels 1 to 5.
        pixels = scaled.toAlignedRect().intersected(bounds);
    }
    if (pixels.isEmpty())
        return {};
    return fittedImage(frame.image.copy(pixels));
}

QImage fittedImage(const QImage &image)
{
    const QSize size = ScreenPick::fitted(image.size());
    if (size == image.size())
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace talvo
