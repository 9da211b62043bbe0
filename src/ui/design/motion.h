#pragma once

// The shared animations: two cubic curves for hover and state changes, two springs for
// panels and the message box, and the curve that closes panels.

#include <QEasingCurve>

class QVariantAnimation;

namespace talvo {

struct Animation
{
    QEasingCurve easing;
    int duration = 0; // milliseconds

    // Gives `animation` this curve and length.
    void applyTo(QVariantAnimation &animation) const;
};

// A damped spring that starts at rest on 0 and settles on 1: `response` is the period of
// its undamped swing in seconds, `damping` the fraction of critical damping.
struct Spring
{
    double response = 0.5;
    double damping = 1.0;

    // Seconds until the swing stays within a thousandth of its target.
    double settleTime() const;
    // The position `seconds` after the start.
    double valueAt(double seconds) const;
};

namespace Motion {

Animation hover();
Animation change();
// A switch's thumb: the change curve, quicker.
Animation toggle();
Animation panelIn();
Animation panelOut();
Animation composer();

} // namespace Motion

} // namespace talvo
