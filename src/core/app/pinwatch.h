#pragma once

// The teammates' keys that changed: the runner's pinned keys, asked for when started and
// every 30 seconds while there is a runner, with only the changed ones kept. A runner coming
// or going restarts the rhythm at once; without a runner, or after any failure, the list is
// empty. Its owner (the home page's deck) starts it while shown and stops it when hidden.
// Main thread.

#include "core/records/sphere/spheremembership.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace talvo {

class FeedStore;
class RunnerSource;

class PinWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds interval{30};

    // Where the pins come from: whether there is a runner now, and its pinned keys (a
    // failure may throw or give none).
    struct Source
    {
        std::function<bool()> hasRunner;
        std::function<QCoro::Task<QList<SpherePin>>()> pins;

        // Over the runner the feed follows.
        static Source over(const RunnerSource &runner);
    };

    // `store` tells of a runner coming or going.
    PinWatch(Source source, const FeedStore &store, QObject *parent = nullptr);
    ~PinWatch() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // Changed keys, in the runner's order.
    const QList<SpherePin> &pins() const { return m_pins; }
    // A key the user confirmed leaves at once; the next load brings back what the runner
    // still reports.
    void drop(const QString &owner);
    // Asks now, outside the rhythm.
    void load();
    // Asks now if running: the membership changed, and with it whose keys are pinned.
    void reload();

    // Tests shorten the rhythm.
    void setInterval(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }
    qint64 loads() const { return m_loads; }

Q_SIGNALS:
    void pinsChanged();

private:
    void setPins(QList<SpherePin> pins);
    void runnerChanged();
    QCoro::Task<> fetch(qint64 generation);

    Source m_source;
    QTimer m_timer;
    bool m_running = false;
    bool m_hadRunner = false;
    qint64 m_generation = 0; // an answer of an earlier ask, or one asked before a stop, is dropped
    qint64 m_loads = 0;
    QList<SpherePin> m_pins;
};

} // namespace talvo
