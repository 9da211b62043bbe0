#pragma once

#include "core/platform/cancellation.h"

#include <QCoroTask>

#include <chrono>

namespace talvo {

// Waits on the event loop for `duration`, or until `cancel` is cancelled. Never throws:
// the caller checks the token afterwards.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration, CancellationToken cancel = {});

} // namespace talvo
