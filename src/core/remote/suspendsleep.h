#pragma once

#include "core/platform/cancellation.h"

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace talvo {

class WakeWatch;

// Time since boot, counting the time spent suspended (CLOCK_BOOTTIME).
using BootClock = std::function<std::chrono::milliseconds()>;
std::chrono::milliseconds bootClockNow();

// Waits until `duration` has passed on `clock`, or until `cancel` is cancelled. Event-loop
// timers stand still while the computer sleeps, so every `woke` of `wake` measures again
// what is left. Never throws: the caller checks the token afterwards.
QCoro::Task<> sleepCountingSuspend(std::chrono::milliseconds duration, CancellationToken cancel, const WakeWatch *wake,
                                   BootClock clock = bootClockNow);

} // namespace talvo
