/*
 * Paints the widget's whole rectangle as one rounded shape without an outline; the radius is fixed
 * at construction, while setFill swaps the colour and asks for a repaint.
 */
#include "ui/design/insetbox.h"

#include "ui/design/palette.h"

#include <QPainter>

namespace talvo {

InsetBox::InsetBox(qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(Palette::shade)
{
}

void InsetBox::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void InsetBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

} // namespace talvo
