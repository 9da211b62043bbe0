// A burst of events from the runner is applied in slices with turns of the event loop between
// them: the window goes on painting, and a quit asked for in the middle is heard at once.
#include "feedfixture.h"

#include "core/platform/unixsignals.h"
#include "core/records/coding/json.h"
#include "core/records/jobfixture.h"
#include "support/awaittask.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

constexpr int burstCount = 5000;

QByteArray burst()
{
    QByteArray events;
    for (int i = 0; i < burstCount; ++i) {
        Job job = makeJob(Job::Status::running);
        job.id = QStringLiteral("b-%1").arg(i);
        events += "event: job\ndata: " + serializeJson(toJson(job)) + "\n\n";
    }
    return events;
}

TEST(RunnerFeedBurst, ABurstIsAppliedWholeInOrderAndToldOncePerSlice)
{
    FeedFixture f;
    f.fake.on("GET", "/v1/events", FakeAnswer::eventStream().chunk(burst()).hold());
    f.useRemoteRunner();
    int told = 0;
    QObject::connect(&f.feed.store(), &FeedStore::jobsChanged, [&told] { ++told; });
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return f.feed.store().jobs().size() == burstCount; }, 60s));
    // Each new job goes first.
    EXPECT_EQ(f.feed.store().jobs().first().id, QStringLiteral("b-%1").arg(burstCount - 1));
    EXPECT_EQ(f.feed.store().jobs().last().id, QStringLiteral("b-0"));
    EXPECT_EQ(f.feed.state().working, burstCount);
    // Slices of many events each, not one change per event.
    EXPECT_LT(told, burstCount / 5);
}

TEST(RunnerFeedBurst, AQuitAskedForDuringABurstEndsTheEventLoopBeforeTheBurstIsThrough)
{
    const QByteArray events = burst();
    // The two ways a user ends Talvo: the tray's "Quit Talvo", which runs on a turn of the
    // event loop, and SIGTERM, which the event loop hears from its signal pipe.
    struct Case
    {
        const char *name;
        std::function<void(QEventLoop &)> askToQuit;
    };
    UnixSignals signals;
    const Case cases[] = {
        {"Quit Talvo", [](QEventLoop &loop) { QTimer::singleShot(0, &loop, &QEventLoop::quit); }},
        {"SIGTERM", [](QEventLoop &) { std::raise(SIGTERM); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        f.fake.on("GET", "/v1/events", FakeAnswer::eventStream().chunk(events).hold());
        f.useRemoteRunner();
        QEventLoop loop;
        const QMetaObject::Connection terminate =
            QObject::connect(&signals, &UnixSignals::terminationRequested, &loop, &QEventLoop::quit);
        bool asked = false;
        QObject::connect(&f.feed.store(), &FeedStore::jobInserted, &loop, [&] {
            if (!std::exchange(asked, true))
                c.askToQuit(loop);
        });
        QTimer::singleShot(60s, &loop, [&loop] { loop.exit(1); });
        f.feed.follow(false);
        EXPECT_EQ(loop.exec(), 0);
        QObject::disconnect(terminate);
        EXPECT_TRUE(asked);
        EXPECT_GT(f.feed.store().jobs().size(), 0);
        EXPECT_LT(f.feed.store().jobs().size(), burstCount);
    }
}

} // namespace
} // namespace talvo::test
