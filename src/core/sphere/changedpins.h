#pragma once

// The teammates whose key changed: the runner's pins that name a key not trusted yet.

#include "core/records/sphere/spheremembership.h"
#include "core/runner/runner.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace talvo {

// The pins whose `changedTo` is set, in the runner's order. Never throws: without a runner,
// or when asking fails in any way, there are none, so a warning is never shown from a stale
// answer.
QCoro::Task<QList<SpherePin>> changedPins(std::optional<Runner> runner);

} // namespace talvo
