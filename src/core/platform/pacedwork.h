#pragma once

// Work that many changes ask for, done once for all of them on a later turn of the event
// loop. It is paced by its own cost: after a run that took d, the next one waits until the
// work has had no more than its share of the time since. Work that grows with the runner's
// data (a list of thousands of jobs rebuilt) then costs a bounded part of the main thread
// however many events a busy runner sends; cheap work still runs on the very next turn.
//
//     PacedWork m_rebuild{[this] { rebuild(); }, this};
//     connect(&store, &FeedStore::jobsChanged, &m_rebuild, &PacedWork::ask);

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace talvo {

class PacedWork : public QObject
{
    Q_OBJECT
public:
    // The part of the main thread the work may take while changes keep coming.
    static constexpr double share = 0.03;

    explicit PacedWork(std::function<void()> work, QObject *parent = nullptr);

    // Runs the work on a later turn, unless a run is on its way.
    void ask();
    bool isAsked() const { return m_timer.isActive(); }
    // Runs the work now, in place of the run on its way.
    void runNow();

private:
    std::function<void()> m_work;
    QTimer m_timer;
    QElapsedTimer m_sinceRun;
    qint64 m_lastCostNs = 0;
};

} // namespace talvo
