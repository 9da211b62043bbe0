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

    static QList<QByteArray> calls(const FakeRunner &runner)
    {
        QList<QByteArray> made;
        for (const RecordedRequest &request : runner.requests())
            made.append(request.method + ' ' + request.target);
        return made;
    }

    // Lets answers already on their way arrive.
    static void settle(std::chrono::milliseconds wait = std::chrono::milliseconds(150))
    {
        QEventLoop loop;
        QTimer::singleShot(wait, &loop, &QEventLoop::quit);
        loop.exec();
    }

    FakeRunner a;
    FakeRunner b;
    FeedStore store;
    FollowedRunner source{store};
};

} // namespace talvo::test
