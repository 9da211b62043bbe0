#pragma once

// A rounded card's fill for views that repaint a small part of the card on every frame (a
// pulse, a sweeping band): where the part keeps clear of the rounded corners the card is fully
// covered, so a plain rectangle paints the same pixels without the curve being rasterised again.

#include <QtGlobal>

class QColor;
class QPainter;
class QRect;
class QRectF;

namespace talvo {

// Whether `part` lies where the rectangle `box` with corners of `radius` covers every pixel.
bool clearOfCorners(const QRectF &box, qreal radius, const QRectF &part);

// `box` with corners of `radius` filled in `colour`, of which the pixels of `part` are being
// repainted.
void fillRounded(QPainter &painter, const QRectF &box, qreal radius, const QColor &colour, const QRect &part);

} // namespace talvo
