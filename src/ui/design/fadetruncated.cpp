/*
 * Draws one line of text whole when it fits, and otherwise lets it run past the edge and fades it
 * there. paintEvent picks the font, shrunk by fittingFont if a smallest size is set, measures the
 * text in it and then either draws directly or hands the same drawing to paintEdgeFaded, which
 * works on a layer of its own.
 */
#include "ui/design/fadetruncated.h"

#include "ui/design/palette.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace talvo {

FadeTruncated::FadeTruncated(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(Palette::text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void FadeTruncated::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void FadeTruncated::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void FadeTruncated::setSmallestSize(qreal size)
{
    m_smallestSize = size;
    update();
}

QFont FadeTruncated::fittingFont() const
{
    QFont fitting = font();
    // pixelSize is -1 for a font set in points, so the loop steps in whichever unit the font uses.
    const bool pixels = fitting.pixelSize() > 0;
    const auto size = [&] { return pixels ? qreal(fitting.pixelSize()) : fitting.pointSizeF(); };
    // The next size is tested before the step, so the result never goes below the limit: from 15
    // with a limit of 13 it tries 15 and 14 and stops at 13, even if the text is still too wide.
    while (size() - 1 >= m_smallestSize && QFontMetricsF(fitting).horizontalAdvance(m_text) > width()) {
        if (pixels)
            fitting.setPixelSize(fitting.pixelSize() - 1);
        else
            fitting.setPointSizeF(fitting.pointSizeF() - 1);
    }
    return fitting;
}

QSize FadeTruncated::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {int(std::ceil(metrics.horizontalAdvance(m_text))), metrics.height()};
}

QSize FadeTruncated::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void FadeTruncated::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void FadeTruncated::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFont shown = m_smallestSize > 0 ? fittingFont() : font();
    const auto draw = [&](QPainter &layer) {
        layer.setFont(shown);
        layer.setPen(m_color);
        // Never elided: the text runs on past the edge and the clip cuts it.
        layer.drawText(QRectF(rect()).adjusted(0, 0, 10000, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       m_text);
    };
    // Only a text cut at the edge fades: one that fits, however close to the edge, reads whole.
    if (QFontMetricsF(shown).horizontalAdvance(m_text) <= width())
        draw(painter);
    else
        paintEdgeFaded(painter, rect(), draw);
}

void paintEdgeFaded(QPainter &painter, const QRect &frame, const std::function<void(QPainter &)> &paint)
{
    // An empty frame would make a null image, which cannot be painted on.
    if (frame.isEmpty())
        return;
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Sized in device pixels to stay sharp: 101 wide at a scale of 1.25 is 126.25, so 127.
    QImage layer(QSize(int(std::ceil(frame.width() * scale)), int(std::ceil(frame.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        // The block ends this painter before the layer is drawn.
        QPainter content(&layer);
        content.setRenderHints(painter.renderHints());
        // Moves the frame's corner to the layer's origin, so `paint` keeps using the target's
        // coordinates.
        content.translate(-frame.topLeft());
        content.setClipRect(frame);
        paint(content);
        // Keeps what is drawn in proportion to the mask's alpha. On the target itself this would
        // fade the background as well, hence the layer.
        content.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        content.fillRect(frame, edgeFadeMask(frame));
    }
    painter.drawImage(frame.topLeft(), layer);
}

} // namespace talvo
