#pragma once

// The one clock behind every pulse, spinner and shimmer. A view subscribes while it is
// shown and is repainted on each tick; it reads the time in its paint event. The timer runs
// only while at least one subscriber is visible, at most 30 ticks a second.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace talvo {

class AnimationClock : public QObject
{
    Q_OBJECT
public:
    static constexpr int interval = 34; // milliseconds: under 30 ticks a second

    static AnimationClock &shared();

    // A subscriber is repainted on each tick until it unsubscribes or is destroyed.
    void subscribe(QWidget *view);
    void unsubscribe(QWidget *view);

    // Milliseconds on a clock shared by every view, so that pulses started together agree.
    qint64 now() const { return m_time.elapsed(); }

    bool isRunning() const { return m_timer.isActive(); }
    qint64 ticks() const { return m_ticks; }

Q_SIGNALS:
    void ticked();

private:
    AnimationClock();
    void tick();

    QTimer m_timer;
    QElapsedTimer m_time;
    QList<QPointer<QWidget>> m_views;
    qint64 m_ticks = 0;
};

// A view's place on the clock: the view turns it on from its show event while it animates,
// off from its hide event; the destructor turns it off.
class ClockSubscription
{
public:
    explicit ClockSubscription(QWidget *view)
        : m_view(view)
    {
    }
    ~ClockSubscription();
    ClockSubscription(const ClockSubscription &) = delete;
    ClockSubscription &operator=(const ClockSubscription &) = delete;

    void setActive(bool active);
    bool isActive() const { return m_active; }

private:
    QWidget *m_view;
    bool m_active = false;
};

} // namespace talvo
