#include "core/platform/sleep.h"

#include <QCoroTimer>
#include <QTimer>

#include <memory>

namespace talvo {

QCoro::Task<> sleepFor(std::chrono::milliseconds duration, CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(duration);
    QTimer *raw = timer.get();
    // Cancelling fires the timer at once, so the wait ends through its one path.
    const auto cancelled = cancel.onCancel(raw, [raw] { raw->start(0); });
    timer->start();
    co_await qCoro(raw).waitForTimeout();
    QObject::disconnect(cancelled);
}

} // namespace talvo
