#pragma once

// Where the feed's parts find the runner of the moment. An answer is applied only while the
// runner that gave it is still the one followed: a part notes `runnerChanges()` before it
// asks and compares it when the answer comes.

#include "core/platform/cancellation.h"
#include "core/runner/runner.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

class RunnerSource
{
public:
    // Waits the given time or until the token is cancelled; never throws.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds duration, CancellationToken cancel)>;

    virtual ~RunnerSource() = default;

    // None without a usable address, or for the runner on this computer before its token is
    // known.
    virtual std::optional<Runner> runner() const = 0;
    // The runner for a user action; throws RunnerError with `missing` without one, and
    // while the answers kept from the last run are still shown.
    virtual Runner requireRunner(const QString &missing) const = 0;
    // Grows with every switch of runner.
    virtual qint64 runnerChanges() const = 0;
    // How the parts wait and tell the time; tests install their own.
    virtual const Sleep &sleep() const = 0;
    virtual QDateTime now() const = 0;

protected:
    RunnerSource() = default;
    RunnerSource(const RunnerSource &) = default;
    RunnerSource &operator=(const RunnerSource &) = default;
};

} // namespace talvo
