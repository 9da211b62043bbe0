/*
 * Blocks a test without stopping its event loop: waitUntil polls in short spinFor slices, and
 * passTimer is a precise one-shot timer waited for through waitUntil.
 */
#include "support/awaittask.h"

#include <QElapsedTimer>

namespace talvo::test {

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // Looked at only after the condition failed, so one that came true during the last slice
        // still counts.
        if (clock.elapsed() > deadline.count())
            return false;
        spinFor(std::chrono::milliseconds(5));
    }
    return true;
}

bool passTimer(std::chrono::milliseconds after, const std::function<void()> &then)
{
    bool fired = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // never early, as a coarse one may be
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (then)
            then();
        // Set after `then` has returned, so the wait cannot end before it ran.
        fired = true;
    });
    timer.start(after);
    return waitUntil([&] { return fired; });
}

void spinFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace talvo::test
