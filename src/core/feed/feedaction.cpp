#include "core/feed/feedaction.h"

#include "core/feed/runnerfeed.h"
#include "core/runner/runnererror.h"

namespace talvo {

namespace {

Runner found(const RunnerFeed &feed, const QString &missing, FeedAction::Kept kept, std::optional<Runner> given)
{
    if (given)
        return *std::move(given);
    if (kept == FeedAction::Kept::refused)
        return feed.requireRunner(missing);
    std::optional<Runner> current = feed.runner();
    if (!current)
        throw RunnerError(missing);
    return *std::move(current);
}

} // namespace

FeedAction::FeedAction(RunnerFeed &feed, const QString &missing, Kept kept, std::optional<Runner> given)
    : m_feed(&feed)
    , m_changes(feed.runnerChanges())
    , m_runner(found(feed, missing, kept, std::move(given)))
{
}

bool FeedAction::lands() const
{
    return m_feed && m_feed->runnerChanges() == m_changes;
}

} // namespace talvo
