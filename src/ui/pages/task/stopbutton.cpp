/*
 * Paints a square outline button with a stop symbol, in a colour that m_hover mixes between two
 * whites as the pointer enters and leaves.
 */
#include "ui/pages/task/stopbutton.h"

#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QPainter>

namespace talvo {

namespace {

constexpr qreal radius = 6;
constexpr qreal symbolSide = 9;

} // namespace

StopButton::StopButton(QWidget *parent)
    : ControlButton(parent)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Stop"));
    setAccessibleName(tr("Stop job"));
}

void StopButton::enterEvent(QEnterEvent *event)
{
    ControlButton::enterEvent(event);
    m_hover.setHovering(true);
}

void StopButton::leaveEvent(QEvent *event)
{
    ControlButton::leaveEvent(event);
    m_hover.setHovering(false);
}

void StopButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_hover.mix(Palette::white65, Palette::white100);
    // A pen of width 1 is centred on its path, so half a pixel of inset keeps the stroke inside
    // the widget and on whole pixels: the box runs from 0.5 to 21.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, radius, radius);
    // Centred on the box: around 11, a side of 9 runs from 6.5 to 15.5.
    const QRectF symbol(box.center() - QPointF(symbolSide / 2, symbolSide / 2), QSizeF(symbolSide, symbolSide));
    paintSymbol(painter, symbol, QStringLiteral("stop.fill"), colour);
    paintFocusRing(painter, QRectF(rect()), radius);
}

} // namespace talvo
