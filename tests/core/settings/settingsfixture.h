#pragma once

// A feed store and the runner it follows, pointed at one of two fake runners, so that a test
// can switch from runner A to runner B as the user does.

#include "core/feed/feedstore.h"
#include "core/feed/followedrunner.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <gtest/gtest.h>

namespace talvo::test {

class SettingsFixture : public testing::Test
{
protected:
    SettingsFixture() { source.setURL(a.base().toString()); }

    void switchTo(FakeRunner &runner)
    {
        source.setURL(runner.base().toString());
        source.switchRunner();
        store.edit(FeedArea::runner, [](FeedState &) {});
    }

    void unsetRunner()
    {
        source.setURL(std::nullopt);
        source.switchRunner();
        store.edit(FeedArea::runner, [](FeedState &) {});
    }

    // What reached `runner`, but the test's own requests of passLater().
    static QList<QByteArray> calls(const FakeRunner &runner)
    {
        QList<QByteArray> made;
        for (const RecordedRequest &request : runner.requests())
            if (request.target != "/v1/jobs/later")
                made.append(request.method + ' ' + request.target);
        return made;
    }

    // Once true, what the models sent either runner before has reached it and every answer so
    // far has been taken (FakeRunner::passLaterRequest).
    bool passLater() { return a.passLaterRequest() && b.passLaterRequest(); }

    // Once true, every answer `runner` gave so far has been taken.
    static bool answered(const FakeRunner &runner)
    {
        return waitUntil([&runner] { return runner.isEveryClientGone(); });
    }

    FakeRunner a;
    FakeRunner b;
    FeedStore store;
    FollowedRunner source{store};
};

} // namespace talvo::test
