/*
 * Runs two timers for the whole program, each only while a view that needs it can be seen.
 * Showing, hiding or destroying a subscriber leads to update(), which drops dead views and starts
 * or stops each timer. On a timeout tick() asks the visible views of that kind to repaint, then
 * emits ticked().
 */
#include "ui/design/timeticker.h"

#include <QEvent>

namespace talvo {

TimeTicker &TimeTicker::shared()
{
    static TimeTicker ticker;
    return ticker;
}

TimeTicker::TimeTicker()
{
    m_second.setInterval(1000);
    m_halfMinute.setInterval(30000);
    connect(&m_second, &QTimer::timeout, this, [this] { tick(Every::second); });
    connect(&m_halfMinute, &QTimer::timeout, this, [this] { tick(Every::halfMinute); });
}

void TimeTicker::subscribe(QWidget *view, Every every)
{
    // The same view may subscribe once for each kind; a repeat changes nothing.
    for (const Subscriber &s : std::as_const(m_subscribers))
        if (s.view == view && s.every == every)
            return;
    m_subscribers.append({view, every});
    view->installEventFilter(this); // shows and hides start and stop the ticks
    connect(
        view, &QObject::destroyed, this, [this] { update(); }, Qt::UniqueConnection);
    update();
}

void TimeTicker::unsubscribe(QWidget *view)
{
    m_subscribers.removeIf([&](const Subscriber &s) { return s.view == view; });
    if (view)
        view->removeEventFilter(this);
    update();
}

void TimeTicker::tick(Every every)
{
    for (const Subscriber &s : std::as_const(m_subscribers))
        if (s.view && s.every == every && s.view->isVisible())
            s.view->update();
    Q_EMIT ticked(every);
}

void TimeTicker::update()
{
    // Dead views go first, since the loop below uses each pointer unchecked.
    m_subscribers.removeIf([](const Subscriber &s) { return !s.view; });
    for (Every every : {Every::second, Every::halfMinute}) {
        bool wanted = false;
        for (const Subscriber &s : std::as_const(m_subscribers))
            wanted = wanted || (s.every == every && s.view->isVisible());
        // Starting a running timer would begin its interval again: a view shown 900 ms into a
        // second would put off everyone's tick.
        if (wanted && !timer(every).isActive())
            timer(every).start();
        else if (!wanted)
            timer(every).stop();
    }
}

bool TimeTicker::eventFilter(QObject *watched, QEvent *event)
{
    // Queued because the filter sees the event before the view has handled it; visibility is
    // counted afterwards.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(this, &TimeTicker::update, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

} // namespace talvo
