#include "ui/design/ownground.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace talvo {

void OwnGround::set(Ground ground)
{
    m_ground = std::move(ground);
    m_view->setAttribute(Qt::WA_OpaquePaintEvent, bool(m_ground));
    m_view->update();
}

void OwnGround::fill(QPainter &painter, const QRegion &region) const
{
    if (!m_ground)
        return;
    const QColor colour = m_ground();
    for (const QRect &part : region)
        painter.fillRect(part, colour);
}

QColor over(const QColor &top, const QColor &under)
{
    // A card's parts ask on every frame for the same pair (views live on the main thread).
    static QColor lastTop, lastUnder, lastBlend;
    if (top == lastTop && under == lastUnder && lastBlend.isValid())
        return lastBlend;
    // Blended by the painter itself, so that its rounding is the one the screen shows.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(under);
    QPainter(&pixel).fillRect(QRect(0, 0, 1, 1), top);
    lastTop = top;
    lastUnder = under;
    lastBlend = pixel.pixelColor(0, 0);
    return lastBlend;
}

} // namespace talvo
