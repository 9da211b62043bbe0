/*
 * Gives waits a simulated time: advance() raises now and emits moved, on which each waiting task
 * compares now with its due time again.
 */
#include "support/handclock.h"

#include "support/awaittask.h"

#include <QCoroSignal>
#include <QPointer>

namespace talvo::test {

namespace {

QCoro::Task<> until(QPointer<HandClock> clock, std::chrono::milliseconds due, CancellationToken cancel)
{
    while (clock && clock->now < due && !cancel.isCancelled())
        co_await qCoro(clock.data(), &HandClock::moved);
}

} // namespace

void HandClock::advance(std::chrono::milliseconds by)
{
    now += by;
    Q_EMIT moved();
    spinFor(std::chrono::milliseconds(0));
}

HandClock::Sleep HandClock::sleep()
{
    return [this](std::chrono::milliseconds duration, CancellationToken cancel) {
        // The due time is fixed at the call: at 100 ms a sleep of 50 is due at 150, so advance(30)
        // leaves it waiting and a further advance(20) ends it.
        return until(this, now + duration, std::move(cancel));
    };
}

} // namespace talvo::test
