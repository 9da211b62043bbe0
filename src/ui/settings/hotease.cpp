/*
 * Moves a value between 0 and 1 as its owner turns hot or cold, and blends colours by such a
 * value.
 */
#include "ui/settings/hotease.h"

#include "core/platform/reducemotion.h"
#include "ui/design/motion.h"

#include <QWidget>

namespace talvo {

QColor easedColor(const QColor &cold, const QColor &hot, qreal t)
{
    // Linear: a channel going from 0.2 to 0.6 is 0.4 at t = 0.5.
    const auto part = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(part(cold.redF(), hot.redF()), part(cold.greenF(), hot.greenF()),
                            part(cold.blueF(), hot.blueF()), part(cold.alphaF(), hot.alphaF()));
}

HotEase::HotEase(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{
    Motion::hover().applyTo(m_ease);
    connect(&m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_value = value.toReal();
        m_owner->update();
    });
}

void HotEase::setHot(bool hot)
{
    if (hot == m_hot)
        return;
    m_hot = hot;
    m_ease.stop();
    const qreal target = hot ? 1 : 0;
    if (ReduceMotion::shared().isOn() || !m_owner->isVisible()) {
        m_value = target;
        m_owner->update();
        return;
    }
    // Starts from the value drawn now: turned cold at 0.4, it fades from 0.4 to 0 without a jump
    // to 1.
    m_ease.setStartValue(m_value);
    m_ease.setEndValue(target);
    m_ease.start();
}

} // namespace talvo
