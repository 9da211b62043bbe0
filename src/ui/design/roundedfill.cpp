/*
 * Fills a rounded card, using a plain rectangle over the repainted part when no corner is
 * involved.
 */
#include "ui/design/roundedfill.h"

#include <QPainter>
#include <QPainterPath>

namespace talvo {

bool clearOfCorners(const QRectF &box, qreal radius, const QRectF &part)
{
    // The two bands leave out the corner squares. The part must fit in one band whole, so one that
    // needs both counts as not clear.
    return box.adjusted(0, radius, 0, -radius).contains(part) || box.adjusted(radius, 0, -radius, 0).contains(part);
}

void fillRounded(QPainter &painter, const QRectF &box, qreal radius, const QColor &colour, const QRect &part)
{
    if (clearOfCorners(box, radius, QRectF(part))) {
        painter.fillRect(part, colour);
        return;
    }
    QPainterPath rounded;
    rounded.addRoundedRect(box, radius, radius);
    painter.fillPath(rounded, colour);
}

} // namespace talvo
