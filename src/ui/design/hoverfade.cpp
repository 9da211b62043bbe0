/*
 * Eases a progress between 0 and 1 as hovering changes, repainting the widget at each step, and
 * blends or fades colours by such a fraction.
 */
#include "ui/design/hoverfade.h"

#include "core/platform/reducemotion.h"
#include "ui/design/motion.h"

#include <QWidget>

#include <algorithm>

namespace talvo {

QColor easedColor(const QColor &cold, const QColor &hot, qreal t)
{
    // An eased value may stray a hair past its ends; a colour part may not.
    const float within = float(std::clamp(t, 0.0, 1.0));
    const auto part = [within](float a, float b) { return a + (b - a) * within; };
    return QColor::fromRgbF(part(cold.redF(), hot.redF()), part(cold.greenF(), hot.greenF()),
                            part(cold.blueF(), hot.blueF()), part(cold.alphaF(), hot.alphaF()));
}

// Scales the colour's own alpha: 0.5 at t 0.5 gives 0.25.
QColor partly(QColor colour, qreal t)
{
    colour.setAlphaF(colour.alphaF() * float(std::clamp(t, 0.0, 1.0)));
    return colour;
}

HoverFade::HoverFade(QWidget *widget)
    : m_widget(widget)
{
    Motion::hover().applyTo(m_animation);
    // With the widget as context, the connection ends when the widget is destroyed.
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, widget, [this](const QVariant &value) {
        m_progress = value.toReal();
        m_widget->update();
    });
}

void HoverFade::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    const qreal target = hovering ? 1 : 0;
    // Stopped first, so a running fade cannot overwrite the progress set at once below.
    m_animation.stop();
    if (ReduceMotion::shared().isOn() || !m_widget->isVisible()) {
        m_progress = target;
        m_widget->update();
        return;
    }
    // Starting from the progress reached avoids a jump: leaving at 0.4 fades from 0.4 to 0.
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(target);
    m_animation.start();
}

} // namespace talvo
