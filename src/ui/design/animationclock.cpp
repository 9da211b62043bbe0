#include "ui/design/animationclock.h"

#include <QWidget>

namespace talvo {

AnimationClock &AnimationClock::shared()
{
    static auto *clock = new AnimationClock;
    return *clock;
}

AnimationClock::AnimationClock()
{
    m_time.start();
    m_timer.setInterval(interval);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnimationClock::tick);
}

void AnimationClock::subscribe(QWidget *view)
{
    if (!view || m_views.contains(view))
        return;
    m_views.append(view);
    if (!m_timer.isActive())
        m_timer.start();
}

void AnimationClock::unsubscribe(QWidget *view)
{
    m_views.removeAll(view);
    m_views.removeAll(nullptr);
    if (m_views.isEmpty())
        m_timer.stop();
}

void AnimationClock::tick()
{
    ++m_ticks;
    m_views.removeAll(nullptr);
    if (m_views.isEmpty()) {
        m_timer.stop();
        return;
    }
    for (const QPointer<QWidget> &view : std::as_const(m_views))
        view->update();
    Q_EMIT ticked();
}

ClockSubscription::~ClockSubscription() { setActive(false); }

void ClockSubscription::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        AnimationClock::shared().subscribe(m_view);
    else
        AnimationClock::shared().unsubscribe(m_view);
}

} // namespace talvo
