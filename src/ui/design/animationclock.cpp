/*
 * Drives repaints from three timers, one per rate, each with its own list of subscribers.
 * subscribe and unsubscribe change a list, then call watch to put event filters on the views and
 * their windows, and follow to start or stop the timers. Show, hide, reparent and window state
 * events lead back to follow, and tick stops a timer that finds no view on screen.
 * ClockSubscription turns a view's on and off state into matching calls.
 */
#include "ui/design/animationclock.h"

#include "ui/design/onscreen.h"

#include <QEvent>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace talvo {

// Never deleted, so a ClockSubscription destroyed late in the program's exit still has a clock to
// leave.
AnimationClock &AnimationClock::shared()
{
    static auto *clock = new AnimationClock;
    return *clock;
}

AnimationClock::AnimationClock()
{
    m_time.start();
    // In the order of Rate's values, since index() picks the entry.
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
    // A view holds one place per rate: a second subscribe keeps the first callback and drops the
    // new one.
    for (const Subscriber &s : std::as_const(ticks.subscribers))
        if (s.view == view)
            return;
    ticks.subscribers.append({view, std::move(onTick)});
    watch();
    follow();
}

void AnimationClock::unsubscribe(QWidget *view, Rate rate)
{
    Ticks &ticks = m_rates[index(rate)];
    ticks.subscribers.removeIf([view](const Subscriber &s) { return !s.view || s.view == view; });
    watch();
    follow();
}

void AnimationClock::follow()
{
    for (Ticks &ticks : m_rates)
        follow(ticks);
}

void AnimationClock::follow(Ticks &ticks)
{
    const bool shown = std::any_of(ticks.subscribers.cbegin(), ticks.subscribers.cend(),
                                   [](const Subscriber &s) { return s.view && isOnScreen(s.view); });
    // A running timer is left alone: start() would begin its interval afresh, and repeated calls
    // could hold back a 30-second tick.
    if (!shown)
        ticks.timer.stop();
    else if (!ticks.timer.isActive())
        ticks.timer.start();
}

void AnimationClock::watch()
{
    QSet<QObject *> wanted;
    for (const Ticks &ticks : m_rates) {
        for (const Subscriber &s : ticks.subscribers) {
            if (s.view) {
                wanted.insert(s.view);
                wanted.insert(s.view->window());
            }
        }
    }
    m_watched.removeIf([this, &wanted](const QPointer<QObject> &watched) {
        if (!watched)
            return true;
        // remove() is true for an object already watched, which leaves in the set just those that
        // still need a filter.
        if (wanted.remove(watched))
            return false;
        watched->removeEventFilter(this);
        return true;
    });
    for (QObject *object : std::as_const(wanted)) {
        object->installEventFilter(this);
        m_watched.append(object);
    }
}

bool AnimationClock::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        // The view may have moved to another window.
        watch();
        follow();
        break;
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        follow();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AnimationClock::tick(Rate rate)
{
    Ticks &ticks = m_rates[index(rate)];
    if (rate == Rate::frame)
        ++m_ticks;
    if (ticks.subscribers.removeIf([](const Subscriber &s) { return !s.view; }) > 0)
        watch();
    // A callback may unsubscribe: walk a copy. Whether a subscriber is on screen is asked once
    // a tick, and the timer stops on the tick that finds none.
    const QList<Subscriber> subscribers = ticks.subscribers;
    bool shown = false;
    // The copy still holds a subscriber that an earlier callback removed, so it may get this one
    // last tick; a view deleted meanwhile reads as null.
    for (const Subscriber &s : subscribers) {
        if (!s.view || !isOnScreen(s.view))
            continue;
        shown = true;
        if (s.onTick)
            s.onTick();
        else
            s.view->update();
    }
    // The filter's Show event starts the timer again through follow().
    if (!shown) {
        ticks.timer.stop();
        return;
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
