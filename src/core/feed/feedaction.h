#pragma once

// What every user action of the feed shares: the runner it talks to, found once when the
// action starts, and whether the runner's answer may still land. An answer lands only while
// the feed lives and follows the runner the action began with: the answer of a runner the
// user has switched away from never reaches the new runner's mirror.

#include "core/runner/runner.h"

#include <QPointer>

namespace talvo {

class RunnerSource;

class FeedAction
{
public:
    enum class Kept {
        refused, // refused while the answers kept from the last run are shown
        allowed,
    };

    // Throws RunnerError with `missing` without a runner to talk to, and while the kept
    // answers are shown when they refuse. `given` is the runner to use instead of the
    // source's. An answer lands only while `owner`, the part acting, lives; the source lives
    // at least as long.
    FeedAction(const RunnerSource &source, QObject &owner, const QString &missing, Kept kept,
               std::optional<Runner> given = std::nullopt);

    const Runner &runner() const { return m_runner; }
    // Whether an answer may change the feed now.
    bool lands() const;

private:
    const RunnerSource &m_source;
    QPointer<QObject> m_owner;
    qint64 m_changes;
    Runner m_runner;
};

// Whether `error` says the runner could not be reached (or broke off, or was silent): a sentence that is over, for a view,
// once the feed follows the runner live again.
bool isOutOfReach(const std::exception &error);

} // namespace talvo
