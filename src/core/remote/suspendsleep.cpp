/*
 * Waits by a clock that keeps counting through suspend, sleeping in stretches and measuring what
 * is left after each one.
 */
#include "core/remote/suspendsleep.h"

#include "core/platform/sleep.h"
#include "core/platform/wakewatch.h"

#include <QPointer>

#include <time.h>

namespace talvo {

std::chrono::milliseconds bootClockNow()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(now.tv_sec)
                                                                 + std::chrono::nanoseconds(now.tv_nsec));
}

QCoro::Task<> sleepCountingSuspend(std::chrono::milliseconds duration, CancellationToken cancel, const WakeWatch *wake,
                                   BootClock clock)
{
    // Fixed once, so stretches don't add up errors: with 60 s to wait, a suspend from second 10 to
    // second 50 leaves 10 s on waking.
    const std::chrono::milliseconds deadline = clock() + duration;
    // `wake` may be null or destroyed during the wait; the loop then goes on by timer and cancel
    // alone.
    const QPointer<const WakeWatch> watch(wake);
    while (!cancel.isCancelled()) {
        const std::chrono::milliseconds left = deadline - clock();
        if (left <= std::chrono::milliseconds::zero())
            co_return;
        // One wait per stretch of wakefulness: a wake or the caller's cancel ends it early.
        CancellationToken stretch;
        // Dies with each pass and takes its `woke` connection along, so connections don't pile up.
        QObject listening;
        cancel.onCancel(&listening, [stretch] { stretch.cancel(); });
        if (watch)
            QObject::connect(watch.data(), &WakeWatch::woke, &listening, [stretch] { stretch.cancel(); });
        co_await sleepFor(left, stretch);
    }
}

} // namespace talvo
