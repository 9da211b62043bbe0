/*
 * Paints a rounded box whose edge colour follows a hover fade; the drawing is static, so other
 * code can paint the same box without making a FieldFrame.
 */
#include "ui/settings/fieldframe.h"

#include "ui/design/hoverfade.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QPainter>

namespace talvo {

FieldFrame::FieldFrame(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(Metrics::setControlHeight);
}

bool FieldFrame::isHot() const { return m_hot.isHovering(); }

void FieldFrame::setHot(bool hot) { m_hot.setHovering(hot); }

void FieldFrame::paint(QPainter &painter, const QRectF &rect, qreal hot)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(easedColor(Palette::white10, Palette::white20, hot), 1));
    painter.setBrush(Palette::white02);
    // A 1 px stroke is centred on its path, so the path moves in half a pixel, from 0–32 to
    // 0.5–31.5, and the radius shrinks with it.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), Metrics::setControlRadius - 0.5,
                            Metrics::setControlRadius - 0.5);
    painter.restore();
}

void FieldFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_hot.progress());
}

} // namespace talvo
