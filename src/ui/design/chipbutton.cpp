/*
 * Paints a capsule-shaped text button whose colours follow a hover fade and the pressed state.
 * Enter and leave events steer the fade, and each paint asks textColour and fillColour afresh, so
 * a repaint is enough to show a change.
 */
#include "ui/design/chipbutton.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace talvo {

ChipButton::ChipButton(const QString &title, QWidget *parent)
    : ControlButton(parent)
{
    setText(title);
    setFont(fontFor(FontRole::body));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // fillColour reads isDown, so both ends of a press need a repaint; the empty qOverload picks
    // the update without arguments.
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

QSize ChipButton::sizeHint() const
{
    // Rounded up, or the text could be elided at its own natural width: 40.3 becomes 41, and 65
    // with the padding.
    const int advance = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    return {advance + 2 * padding, chipHeight};
}

QColor ChipButton::textColour() const { return m_hover.mix(Palette::textSecondary, Palette::text); }

QColor ChipButton::fillColour() const
{
    return isDown() ? Palette::raised : m_hover.mix(Palette::card, Palette::raised);
}

void ChipButton::enterEvent(QEnterEvent *event)
{
    ControlButton::enterEvent(event);
    m_hover.setHovering(true);
}

void ChipButton::leaveEvent(QEvent *event)
{
    ControlButton::leaveEvent(event);
    m_hover.setHovering(false);
}

void ChipButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves a pixel for the focus ring: at 28 high the capsule is 26, its radius 13 and
    // the ring's 14.
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = shape.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColour());
    painter.drawRoundedRect(shape, radius, radius);
    paintFocusRing(painter, QRectF(rect()), radius + 1);
    painter.setFont(font());
    painter.setPen(textColour());
    const QRect textBox = rect().adjusted(padding, 0, -padding, 0);
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}

} // namespace talvo
