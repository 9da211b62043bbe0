#include "ui/design/pill.h"

#include "core/platform/reducemotion.h"
#include "ui/design/metrics.h"
#include "ui/design/motion.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace talvo {

Pill::Pill(QWidget *parent)
    : ControlButton(parent)
{
    Motion::hover().applyTo(m_hover);
    connect(&m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
}

PillLook Pill::look() const
{
    const bool primary = isPrimary(), red = hasRedText(), quiet = isQuiet();
    return pillLookBetween(pillLook(primary, red, quiet, false), pillLook(primary, red, quiet, true), m_progress);
}

QFont Pill::labelFont() const { return fontFor(isPrimary() ? FontRole::control : FontRole::body); }

void Pill::paintFill(QPainter &painter, const QRectF &shape, qreal radius) const
{
    paintFocusRing(painter, shape, radius);
    QColor fill = look().fill;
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
    painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    painter.restore();
}

QColor Pill::labelColour() const
{
    QColor colour = look().text;
    if (looksDisabled())
        colour.setAlphaF(colour.alphaF() * Metrics::disabledOpacity);
    return colour;
}

void Pill::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    ControlButton::enterEvent(event);
}

void Pill::leaveEvent(QEvent *event)
{
    setHovering(false);
    ControlButton::leaveEvent(event);
}

void Pill::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        setHovering(false);
    ControlButton::changeEvent(event);
}

void Pill::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    const qreal target = hovering ? 1 : 0;
    m_hover.stop();
    if (ReduceMotion::shared().isOn() || !isVisible()) {
        m_progress = target;
        update();
        return;
    }
    m_hover.setStartValue(m_progress);
    m_hover.setEndValue(target);
    m_hover.start();
}

} // namespace talvo
