#pragma once

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWindow>

namespace talvo {

// One screen as it looked at a moment: where it sits among the screens (in device-independent
// pixels), its scale, and its picture in device pixels.
struct ScreenFrame
{
    QRect geometry;
    qreal scale = 1;
    QImage image;
};

// Freezes the screens for a capture: Talvo's own windows leave the screen first, so that no
// picture shows them, and come back with thaw(). A session that does not let an application
// see the screen (Wayland, XWayland included) gives no frames, and hides no window.
class ScreenGrab
{
public:
    ScreenGrab() = default;
    ~ScreenGrab();
    ScreenGrab(const ScreenGrab &) = delete;
    ScreenGrab &operator=(const ScreenGrab &) = delete;

    // The frames of every screen, in the system's order; none when any screen cannot be seen.
    QCoro::Task<QList<ScreenFrame>> freeze();
    // Shows again the windows that freeze() hid.
    void thaw();

private:
    QList<QPointer<QWindow>> m_hidden;
};

} // namespace talvo
