/*
 * Asks the runner for its pins and keeps those with `changedTo` set; without a runner, or on a
 * std::exception, the list is empty.
 */
#include "core/sphere/changedpins.h"

namespace talvo {

QCoro::Task<QList<SpherePin>> changedPins(std::optional<Runner> runner)
{
    if (!runner)
        co_return QList<SpherePin>();
    QList<SpherePin> pins;
    try {
        pins = co_await runner->spherePins();
    } catch (const std::exception &) {
        co_return QList<SpherePin>();
    }
    pins.removeIf([](const SpherePin &pin) { return !pin.changedTo.has_value(); });
    co_return pins;
}

} // namespace talvo
