#pragma once

// A clock that moves only when the test says so, and a wait that ends when it has moved far
// enough (or the wait is cancelled, or the clock goes).

#include "core/platform/cancellation.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

namespace talvo::test {

class HandClock : public QObject
{
    Q_OBJECT
public:
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds, CancellationToken)>;

    std::chrono::milliseconds now{0};

    // Moves the clock and lets what waited on it run.
    void advance(std::chrono::milliseconds by);
    // Waits `duration` of this clock's time.
    Sleep sleep();

Q_SIGNALS:
    void moved();
};

} // namespace talvo::test
