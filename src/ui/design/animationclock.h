#pragma once

// The one clock behind every pulse, spinner and shimmer, and behind times that advance on
// screen: a frame tick (at most 30 a second), a tick every second (running durations) and one
// every 30 seconds (relative ages). A view subscribes at a rate while it is shown and is
// repainted on each tick of that rate, or runs its own callback (to repaint only its moving
// parts); it reads the time in its paint event. Each rate's timer runs only while one of its
// subscribers is on screen: a subscriber that is hidden, or whose window is hidden or
// minimised, keeps its place but gets no ticks until it shows again, so that nothing wakes the
// program while no window shows.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

namespace talvo {

class AnimationClock : public QObject
{
    Q_OBJECT
public:
    enum class Rate { frame, second, halfMinute };
    static constexpr int interval = 34; // milliseconds between frames: under 30 ticks a second

    static AnimationClock &shared();

    // A subscriber is repainted (or `onTick` runs) on each tick of its rate until it
    // unsubscribes or is destroyed.
    void subscribe(QWidget *view, Rate rate = Rate::frame, std::function<void()> onTick = {});
    void unsubscribe(QWidget *view, Rate rate = Rate::frame);

    // Milliseconds on a clock shared by every view, so that pulses started together agree.
    qint64 now() const { return m_time.elapsed(); }

    bool isRunning(Rate rate = Rate::frame) const { return m_rates[index(rate)].timer.isActive(); }
    // Frame ticks so far.
    qint64 ticks() const { return m_ticks; }

Q_SIGNALS:
    // A frame tick.
    void ticked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Subscriber
    {
        QPointer<QWidget> view;
        std::function<void()> onTick;
    };
    struct Ticks
    {
        QTimer timer;
        QList<Subscriber> subscribers;
    };
    static constexpr std::size_t index(Rate rate) { return std::size_t(rate); }

    AnimationClock();
    void tick(Rate rate);
    // Each rate's timer on while one of its subscribers is on screen, off otherwise.
    void follow();
    void follow(Ticks &ticks);
    // The clock hears the show, hide and window state of every subscriber and its window.
    void watch();

    QElapsedTimer m_time;
    std::array<Ticks, 3> m_rates;
    QList<QPointer<QObject>> m_watched;
    qint64 m_ticks = 0;
};

// A view's place on the clock: the view turns it on from its show event while it moves,
// off from its hide event; the destructor turns it off.
class ClockSubscription
{
public:
    explicit ClockSubscription(QWidget *view, AnimationClock::Rate rate = AnimationClock::Rate::frame,
                               std::function<void()> onTick = {})
        : m_view(view)
        , m_rate(rate)
        , m_onTick(std::move(onTick))
    {
    }
    ~ClockSubscription();
    ClockSubscription(const ClockSubscription &) = delete;
    ClockSubscription &operator=(const ClockSubscription &) = delete;

    void setActive(bool active);
    bool isActive() const { return m_active; }

private:
    QWidget *m_view;
    AnimationClock::Rate m_rate;
    std::function<void()> m_onTick;
    bool m_active = false;
};

} // namespace talvo
