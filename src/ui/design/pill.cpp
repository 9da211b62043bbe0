#include "ui/design/pill.h"

#include "core/platform/reducemotion.h"
#include "ui/design/motion.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace talvo {

Pill::Pill(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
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

QFont Pill::labelFont() const
{
    QFont label = font();
    label.setPixelSize(13);
    label.setWeight(isPrimary() ? QFont::Medium : QFont::Normal);
    return label;
}

void Pill::paintFill(QPainter &painter, const QRectF &shape, qreal radius) const
{
    const QColor fill = look().fill;
    if (fill.alpha() == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, radius, radius);
}

void Pill::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void Pill::leaveEvent(QEvent *event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void Pill::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        setHovering(false);
    QAbstractButton::changeEvent(event);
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
