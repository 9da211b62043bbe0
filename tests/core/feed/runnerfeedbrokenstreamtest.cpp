// A runner that reads the event stream's request and then drops the connection: the feed
// takes the failure path (offline with the sentence, one log line) and the request went
// out once, after earlier calls to the same runner and on a fresh start alike.
#include "feedfixture.h"

#include "core/platform/logger.h"
#include "support/awaittask.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

namespace talvo::test {
namespace {

const QString brokeOff = QStringLiteral("The connection to the runner broke off.");

TEST(RunnerFeedBrokenStream, AStreamDroppedAfterItsRequestIsAFailureSentOnce)
{
    for (const bool earlierCalls : {true, false}) {
        SCOPED_TRACE(earlierCalls ? "after earlier calls" : "fresh");
        FeedFixture f;
        f.holdSleeps = true; // one attempt
        for (int i = 0; earlierCalls && i < 3; ++i)
            awaitTask(f.fake.runner().status());
        f.fake.on("GET", "/v1/events", FakeAnswer::reset());
        const QString marker = QStringLiteral("test mark ") + QUuid::createUuid().toString();
        Logger::runner().log(u"debug", marker);

        f.useRemoteRunner();
        f.feed.follow(false);
        ASSERT_TRUE(waitUntil([&] { return f.sleeps.size() == 1; }));
        EXPECT_EQ(f.feed.state().runner.connection, RunnerConnection::offline(brokeOff));
        ASSERT_TRUE(f.fake.passLaterRequest()); // a late second copy would have come by now
        EXPECT_EQ(std::count_if(f.fake.requests().cbegin(), f.fake.requests().cend(),
                                [](const RecordedRequest &r) { return r.target == "/v1/events"; }),
                  1);

        QStringList failures;
        bool after = false;
        for (const RecentLogLine &line : recentLogLines()) {
            after = after || line.line.contains(marker);
            if (after && line.line.contains(QLatin1StringView("following the runner failed: ")))
                failures.append(line.line);
        }
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures.constFirst().endsWith(brokeOff));
    }
}

} // namespace
} // namespace talvo::test
