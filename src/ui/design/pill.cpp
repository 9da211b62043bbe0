/*
 * Works out a pill's colours and paints its fill and focus ring for the subclasses, which supply
 * the kind of pill and draw the label. Pointer and enabled changes move m_hover; look() turns its
 * progress into colours, and paintFill and labelColour dim those when needed.
 */
#include "ui/design/pill.h"

#include "ui/design/metrics.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace talvo {

Pill::Pill(QWidget *parent)
    : ControlButton(parent)
{
}

PillLook Pill::look() const
{
    const bool primary = isPrimary(), red = hasRedText(), quiet = isQuiet();
    return pillLookBetween(pillLook(primary, red, quiet, false), pillLook(primary, red, quiet, true),
                           m_hover.progress());
}

QFont Pill::labelFont() const { return fontFor(isPrimary() ? FontRole::control : FontRole::body); }

void Pill::paintFill(QPainter &painter, const QRectF &shape, qreal radius) const
{
    paintFocusRing(painter, shape, radius);
    QColor fill = look().fill;
    // The ring is painted before this return, so a quiet pill at rest, whose fill is clear, still
    // shows its focus.
    if (fill.alpha() == 0)
        return;
    if (looksDisabled())
        fill.setAlphaF(fill.alphaF() * Metrics::disabledOpacity);
    // The ring keeps the pill's outline; the fill steps inside it, apart by a dark gap.
    const qreal inset = showsFocusRing() ? Metrics::focusRingWidth + Metrics::focusRingGap : 0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The radius shrinks with the shape, which keeps the fill's corners concentric with the ring.
    painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    painter.restore();
}

QColor Pill::labelColour() const
{
    QColor colour = look().text;
    // Multiplies the alpha, so a translucent label dims in proportion.
    if (looksDisabled())
        colour.setAlphaF(colour.alphaF() * Metrics::disabledOpacity);
    return colour;
}

void Pill::enterEvent(QEnterEvent *event)
{
    m_hover.setHovering(true);
    ControlButton::enterEvent(event);
}

void Pill::leaveEvent(QEvent *event)
{
    m_hover.setHovering(false);
    ControlButton::leaveEvent(event);
}

void Pill::changeEvent(QEvent *event)
{
    // Ends the hover on disabling, so the pill does not stay lit while it cannot be pressed.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        m_hover.setHovering(false);
    ControlButton::changeEvent(event);
}

} // namespace talvo
