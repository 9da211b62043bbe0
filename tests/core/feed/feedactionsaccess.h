#pragma once

// Points a feed at a runner without following it, and switches runners under a running
// action, for the tests of the feed's actions.

#include "core/feed/runnerfeed.h"

namespace talvo {

struct FeedActionsTestAccess
{
    static void point(RunnerFeed &feed, std::optional<QString> url, bool local = false,
                      std::optional<QString> token = std::nullopt)
    {
        feed.m_url = std::move(url);
        feed.setLocal(local);
        feed.m_token = std::move(token);
    }
    static void switchRunner(RunnerFeed &feed) { ++feed.m_runnerChanges; }
};

} // namespace talvo
