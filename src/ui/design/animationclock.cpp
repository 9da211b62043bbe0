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
    const std::array<int, 3> intervals{interval, 1000, 30000};
    for (Rate rate : {Rate::frame, Rate::second, Rate::halfMinute}) {
        QTimer &timer = m_rates[index(rate)].timer;
        timer.setInterval(intervals[index(rate)]);
        timer.setTimerType(rate == Rate::frame ? Qt::CoarseTimer : Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, [this, rate] { tick(rate); });
    }
}

void AnimationClock::subscribe(QWidget *view, Rate rate, std::function<void()> onTick)
{
    Ticks &ticks = m_rates[index(rate)];
    if (!view)
        return;
    for (const Subscriber &s : std::as_const(ticks.subscribers))
        if (s.view == view)
            return;
    ticks.subscribers.append({view, std::move(onTick)});
    if (!ticks.timer.isActive())
        ticks.timer.start();
}

void AnimationClock::unsubscribe(QWidget *view, Rate rate)
{
    Ticks &ticks = m_rates[index(rate)];
    ticks.subscribers.removeIf([view](const Subscriber &s) { return !s.view || s.view == view; });
    if (ticks.subscribers.isEmpty())
        ticks.timer.stop();
}

void AnimationClock::tick(Rate rate)
{
    Ticks &ticks = m_rates[index(rate)];
    if (rate == Rate::frame)
        ++m_ticks;
    ticks.subscribers.removeIf([](const Subscriber &s) { return !s.view; });
    if (ticks.subscribers.isEmpty()) {
        ticks.timer.stop();
        return;
    }
    // A callback may unsubscribe: walk a copy.
    const QList<Subscriber> subscribers = ticks.subscribers;
    for (const Subscriber &s : subscribers) {
        if (!s.view)
            continue;
        if (s.onTick)
            s.onTick();
        else
            s.view->update();
    }
    if (rate == Rate::frame)
        Q_EMIT ticked();
}

ClockSubscription::~ClockSubscription() { setActive(false); }

void ClockSubscription::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        AnimationClock::shared().subscribe(m_view, m_rate, m_onTick);
    else
        AnimationClock::shared().unsubscribe(m_view, m_rate);
}

} // namespace talvo
