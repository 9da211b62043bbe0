#pragma once

// Puts answers into a feed's mirror the way the runner's own arrive, through the feed's
// parts, for tests that start from a mirror that already holds something.

#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/runner/runnerevent.h"

#include <functional>

namespace talvo::test {

// The held jobs, extras and inbox, shown as if kept from the last run.
inline void showKept(RunnerFeed &feed)
{
    KeptAnswers::Restored kept;
    kept.jobs = FeedStore::prepare(feed.store().jobs().toList());
    kept.extras = feed.state().permissions.extras;
    kept.inbox = feed.state().inbox.items;
    kept.words = feed.state().inbox.words;
    feed.following().showKept(std::move(kept));
}

// A status the runner answers with, filled in by `fill`, and its job settings.
inline void seedStatus(RunnerFeed &feed, const std::function<void(RunnerStatus &)> &fill,
                       std::optional<JobSettings> jobSettings = std::nullopt)
{
    RunnerStatus status;
    fill(status);
    feed.following().applyStatus(status, jobSettings);
}

// A GitHub work listing that answers none: the work counts as listed.
inline QCoro::Task<std::optional<GitHubWork>> noGitHubWork() { co_return std::nullopt; }

// One event of the runner's stream.
template<class Event>
void seedEvent(RunnerFeed &feed, Event event)
{
    feed.following().apply(RunnerEvent{std::move(event)}, feed.followed().runner().value_or(Runner{}));
}

} // namespace talvo::test
