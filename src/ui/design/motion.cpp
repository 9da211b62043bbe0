/*
 * Supplies the shared animations as pairs of an easing curve and a length. Plain curves have fixed
 * lengths; a spring's length is worked out from its settling time, and its easing function
 * stretches progress from 0 to 1 over that same time. Curve and length therefore have to come from
 * the same spring.
 */
#include "ui/design/motion.h"

#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace talvo {

namespace {

QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

constexpr Spring panelSpring{0.52, 0.82};
constexpr Spring composerSpring{0.62, 0.7};

// QEasingCurve takes a plain function: one per spring.
qreal panelSpringProgress(qreal progress)
{
    // Progress becomes seconds here. At the settling time the spring is still a hair off its
    // target, so the end is pinned to exactly 1.
    return progress >= 1 ? 1 : panelSpring.valueAt(progress * panelSpring.settleTime());
}

qreal composerSpringProgress(qreal progress)
{
    return progress >= 1 ? 1 : composerSpring.valueAt(progress * composerSpring.settleTime());
}

Animation springAnimation(const Spring &spring, QEasingCurve::EasingFunction function)
{
    QEasingCurve curve;
    curve.setCustomType(function);
    return {curve, int(std::lround(spring.settleTime() * 1000))};
}

} // namespace

void Animation::applyTo(QVariantAnimation &animation) const
{
    animation.setEasingCurve(easing);
    animation.setDuration(duration);
}

double Spring::settleTime() const
{
    // For response 0.62 and damping 0.7, omega is 10.13 and the envelope 1.40, so the result is
    // ln(1400) / 7.09, about 1.021 s, which springAnimation rounds to 1021 ms.
    const double omega = 2 * std::numbers::pi / response;
    if (damping >= 1)
        return std::log(1000.0 * 10) / omega; // (1 + ωt) e^(-ωt) falls under a thousandth by then
    // The swing's envelope starts at 1 / sqrt(1 - ζ²), not at 1.
    const double envelope = 1 / std::sqrt(1 - damping * damping);
    return std::log(1000.0 * envelope) / (damping * omega);
}

double Spring::valueAt(double seconds) const
{
    const double omega = 2 * std::numbers::pi / response;
    if (damping >= 1) // critically damped: no swing
        return 1 - (1 + omega * seconds) * std::exp(-omega * seconds);
    // Below critical damping the position swings past 1 before it settles, so what is animated
    // must bear values above its target. The sine term cancels the decay's slope at time 0, which
    // makes the spring start at rest.
    const double decay = damping * omega;
    const double swing = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-decay * seconds) * (std::cos(swing * seconds) + decay / swing * std::sin(swing * seconds));
}

namespace Motion {

Animation hover() { return {cubic(0.22, 0.61, 0.36, 1.0), 280}; }

Animation change() { return {cubic(0.22, 1.0, 0.36, 1.0), 320}; }

Animation toggle() { return {cubic(0.22, 1.0, 0.36, 1.0), 200}; }

Animation panelIn() { return springAnimation(panelSpring, panelSpringProgress); }

Animation panelOut() { return {cubic(0.55, 0.0, 0.75, 0.3), 200}; }

Animation composer() { return springAnimation(composerSpring, composerSpringProgress); }

} // namespace Motion

} // namespace talvo
