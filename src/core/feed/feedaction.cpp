/*
 * Picks the runner for an action at its start and records the source's change count, which later
 * decides whether the answer may land.
 */
#include "core/feed/feedaction.h"

#include "core/feed/runnersource.h"
#include "core/runner/runnererror.h"

namespace talvo {

namespace {

Runner found(const RunnerSource &source, const QString &missing, FeedAction::Kept kept, std::optional<Runner> given)
{
    // A given runner skips both the look-up and the refusal.
    if (given)
        return *std::move(given);
    if (kept == FeedAction::Kept::refused)
        return source.requireRunner(missing);
    std::optional<Runner> current = source.runner();
    if (!current)
        throw RunnerError(missing);
    return *std::move(current);
}

} // namespace

FeedAction::FeedAction(const RunnerSource &source, QObject &owner, const QString &missing, Kept kept,
                       std::optional<Runner> given)
    : m_source(source)
    , m_owner(&owner)
    , m_changes(source.runnerChanges())
    , m_runner(found(source, missing, kept, std::move(given)))
{
}

// The owner pointer turns null when the owner is destroyed; any runner change since the start
// makes the counts differ.
bool FeedAction::lands() const { return m_owner && m_source.runnerChanges() == m_changes; }

bool isOutOfReach(const std::exception &error) { return dynamic_cast<const RunnerTransportError *>(&error) != nullptr; }

} // namespace talvo
