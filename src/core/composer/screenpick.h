#pragma once

#include "core/platform/screengrab.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <optional>

namespace talvo {

// What the user picked on the frozen screens: one screen, and a region of it or the whole.
struct ScreenPick
{
    // The longest side of a picture sent to the runner, in pixels.
    static constexpr int longestSide = 1568;
    // A drag narrower or lower than this (device-independent pixels) picks the whole screen.
    static constexpr qreal smallestDrag = 8;

    qsizetype screen = 0; // among the frozen frames
    std::optional<QRectF> rect; // device-independent pixels from the screen's top-left; none: the whole

    // The region a drag from `from` to `to` made, whichever way it went; none for a click or
    // a drag under smallestDrag in either direction.
    static std::optional<QRectF> dragged(QPointF from, QPointF to);
    // `pixels` shrunk, when it is larger, so that its longest side is exactly longestSide;
    // the other side scales in whole numbers (rounded down, at least 1).
    static QSize fitted(QSize pixels);
    // The size of a picture of `points` on a screen of `scale`.
    static QSize outputSize(QSizeF points, qreal scale);

    // The picked region of `frame`, cut in device pixels and fitted.
    QImage crop(const ScreenFrame &frame) const;

    bool operator==(const ScreenPick &) const = default;
};

// `image` fitted to the longest side, smoothly; unchanged when it is small enough.
QImage fittedImage(const QImage &image);

} // namespace talvo
