/*
 * Runs the feed's device registration and its refresh of shared computers against a fake runner on
 * the local host. A test first sets the fake's answers, then starts the work, and at the end
 * compares the requests the fake recorded with the feed's state, settings or log. Registering
 * returns no task to await, so those tests poll with waitUntil; the refresh is a coroutine, so its
 * tests await it. The refresh sleeps before it asks, and the tests put their own sleep in its
 * place, which also gives them the moment at which to cancel.
 */
#include "feedfixture.h"

#include "core/feed/macsharing.h"
#include "core/platform/logger.h"
#include "core/platform/paths.h"
#include "core/platform/sleep.h"
#include "core/records/api/sharing.h"
#include "core/records/coding/json.h"
#include "core/remote/macdevice.h"
#include "support/awaittask.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// The setting that keeps the id the runner gave this computer. The key ends in the host of the
// fake runner's address, without its port.
const QString keptKey = u"device.approval.127.0.0.1"_s;

// How often the recent log lines hold `text` (earlier tests' lines stay in the ring).
qsizetype logged(const QString &text)
{
    const QList<RecentLogLine> lines = recentLogLines();
    // The text may stand anywhere in a line. Since old lines count too, callers take a count
    // beforehand and wait for it to grow by one.
    return std::count_if(lines.cbegin(), lines.cend(),
                         [&](const RecentLogLine &line) { return line.line.contains(text); });
}

class FeedDevice : public ::testing::Test
{
protected:
    // The members are built before the constructor's body runs, so f is ready here although it is
    // declared last.
    FeedDevice() { pointAt(f.feed, f.fake.base().toString()); }

    // Counts attempts, not successes: a registration the fake refused is in the list of requests
    // as well.
    int registrations() const
    {
        int count = 0;
        for (const RecordedRequest &request : f.fake.requests())
            count += request.method == "POST" && request.target == "/v1/devices";
        return count;
    }

    FeedFixture f;
};

TEST_F(FeedDevice, RegisteringWithTheRunnerItFollows)
{
    f.fake.on("POST", "/v1/devices", FakeAnswer::json(200, R"({"id":"dev-9"})"));
    // A pairing is set first, so that finding none afterwards shows it was taken away and not
    // merely never set.
    f.feed.device().setPairing(QUrl::fromLocalFile(u"/somewhere/pairing"_s));
    f.feed.macSharing().registerThisMac(std::nullopt);
    EXPECT_EQ(f.feed.device().pairing(), std::nullopt) << "no pairing file for a runner elsewhere";
    // The registered state comes only with the runner's answer, while the pairing above is settled
    // before the call returns.
    ASSERT_TRUE(waitUntil([&] { return f.feed.device().state() == MacDevice::State::registered(); }));
    EXPECT_EQ(f.settings.stringValue(keptKey), u"dev-9"_s);
    EXPECT_EQ(registrations(), 1);
}

TEST_F(FeedDevice, TheRunnerHereGetsThePairingFile)
{
    // The runner now counts as the one on this computer, with its token known; only then does the
    // device get a pairing file.
    pointAt(f.feed, f.fake.base().toString(), true, u"t0k"_s);
    f.fake.on("POST", "/v1/devices", FakeAnswer::json(200, R"({"id":"dev-9"})"));
    f.feed.macSharing().registerThisMac(std::nullopt);
    EXPECT_EQ(f.feed.device().pairing(), QUrl::fromLocalFile(runnerFolder() + u"/pairing"_s));
    ASSERT_TRUE(waitUntil([&] { return registrations() == 1; }));
}

TEST_F(FeedDevice, WithoutARunnerNothingHappens)
{
    // Undoes the address that the fixture's constructor set.
    pointAt(f.feed, std::nullopt);
    f.feed.macSharing().registerThisMac(std::nullopt);
    // That nothing was sent can't be waited for. The test sends a request of its own instead, and
    // a registration started before it would be recorded beside it.
    ASSERT_TRUE(f.fake.passLaterRequest());
    ASSERT_EQ(f.fake.requests().size(), 1) << "only the test's own request";
    EXPECT_EQ(f.fake.requests().constFirst().target, "/v1/jobs/later");
    EXPECT_EQ(f.feed.device().pairing(), std::nullopt);
}

TEST_F(FeedDevice, ARefusalIsLoggedAfterAConnectAndTriedOnceMoreAfterTryAgain)
{
    const QString afterConnect = u"registering this computer failed: Refused after connect."_s;
    const QString first = u"registering this computer failed: First refusal."_s;
    const QString second = u"registering this computer failed: Second refusal."_s;
    const qsizetype loggedBefore[] = {logged(afterConnect), logged(first), logged(second)};

    // After a connect (the runner given) a refusal is only logged.
    f.fake.on("POST", "/v1/devices", FakeAnswer::json(403, R"({"error":"Refused after connect."})"));
    f.feed.macSharing().registerThisMac(f.fake.runner());
    // A refusal leaves its trace in the log, so the log is what the test waits for.
    ASSERT_TRUE(waitUntil([&] { return logged(afterConnect) == loggedBefore[0] + 1; }));
    EXPECT_EQ(registrations(), 1);

    // The user's "Try again" enrols once more, and only a failure of that is logged.
    f.fake.on("POST", "/v1/devices", FakeAnswer::json(403, R"({"error":"First refusal."})"));
    // The answer changes as soon as a request comes in, so the repeated attempt meets the second
    // refusal.
    QObject::connect(&f.fake, &FakeRunner::requestReceived, &f.fake, [&] {
        f.fake.on("POST", "/v1/devices", FakeAnswer::json(403, R"({"error":"Second refusal."})"));
    });
    f.feed.macSharing().registerThisMac(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return logged(second) == loggedBefore[2] + 1; }));
    // One attempt after the connect, then two after "Try again": 1 + 2 = 3. The first of those two
    // is not logged, because another attempt follows it.
    EXPECT_EQ(registrations(), 3);
    EXPECT_EQ(logged(first), loggedBefore[1]);
}

TEST_F(FeedDevice, TryAgainAfterARefusalCanSucceed)
{
    f.fake.on("POST", "/v1/devices", FakeAnswer::json(403, R"({"error":"Refused."})"));
    // The request that sets this off still gets the refusal set above; the next one succeeds.
    // Hence two registrations below, not one.
    QObject::connect(&f.fake, &FakeRunner::requestReceived, &f.fake,
                     [&] { f.fake.on("POST", "/v1/devices", FakeAnswer::json(200, R"({"id":"dev-3"})")); });
    f.feed.macSharing().registerThisMac(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return f.feed.device().state() == MacDevice::State::registered(); }));
    EXPECT_EQ(f.settings.stringValue(keptKey), u"dev-3"_s);
    EXPECT_EQ(registrations(), 2);
}

const QByteArray macsJson = R"([{"talvi":"m1","owner":"ana","free":true}])";
const QByteArray sharesJson =
    R"({"shares":[{"grant":"g1","from":"ana","owner":"ana","agent":"claude","account":"a1","share":50,)"
    R"("limitCents":1000,"usedCents":10,"resets":"2026-03-02T00:00:00Z"}],"takesShares":true})";

class SharedMacs : public FeedDevice
{
protected:
    // Each pass sleeps first; the pass that sleeps for the `passes`th time cancels the
    // task, runs, and is the last.
    void runPasses(int passes)
    {
        // The sleep set below refers to these locals, so the task must end before they go;
        // awaitTask sees to that.
        CancellationToken cancel;
        int slept = 0;
        f.feed.followed().setSleep(
            [&, passes](std::chrono::milliseconds duration, CancellationToken token) -> QCoro::Task<> {
                f.sleeps.append(duration);
                // With passes = 2 the first sleep goes by, the second cancels. The pass after that
                // sleep still runs, then the loop stops.
                if (++slept == passes)
                    cancel.cancel();
                // The length asked for is noted in f.sleeps, but the wait itself is zero, so no
                // test takes a real minute.
                return sleepFor(std::chrono::milliseconds(0), token);
            });
        awaitTask(f.feed.macSharing().refreshSharedMacs(f.fake.runner(), cancel));
        EXPECT_EQ(slept, passes);
    }
};

TEST_F(SharedMacs, EachPassWaitsAMinuteThenRefreshesBothLists)
{
    f.fake.on("GET", "/v1/talvid/sharing/macs", FakeAnswer::json(200, macsJson));
    f.fake.on("GET", "/v1/talvid/sharing/shared", FakeAnswer::json(200, sharesJson));
    QList<QList<RunnerMac>> told;
    f.feed.macSharing().setOnMacs([&](const QList<RunnerMac> &macs) { told.append(macs); });
    runPasses(2);
    EXPECT_EQ(f.sleeps, (QList<std::chrono::milliseconds>{std::chrono::seconds(60), std::chrono::seconds(60)}));
    EXPECT_EQ(f.feed.state().sharing.macs, fromJson<QList<RunnerMac>>(parseJson(macsJson)));
    EXPECT_EQ(f.feed.state().sharing.shares, fromJson<RunnerShares>(parseJson(sharesJson)).shares);
    EXPECT_EQ(told.size(), 1) << "told only of the change";
    // Two passes ask for two lists each: 2 x 2 = 4. The second pass brings the same computers, so
    // the callback stays at one call.
    EXPECT_EQ(f.fake.requests().size(), 4);
}

TEST_F(SharedMacs, FailuresLeaveTheListsAsTheyWere)
{
    const QList<RunnerShares::Share> shares = fromJson<RunnerShares>(parseJson(sharesJson)).shares;
    f.feed.macSharing().applyShares(shares);
    // No shares to tell (404): the shares stay.
    f.fake.on("GET", "/v1/talvid/sharing/macs", FakeAnswer::json(200, macsJson));
    runPasses(1);
    EXPECT_EQ(f.feed.state().sharing.shares, shares);
    EXPECT_EQ(f.feed.state().sharing.macs.size(), 1);

    // The computers fail: the shares are not even asked for.
    f.fake.on("GET", "/v1/talvid/sharing/macs", FakeAnswer::json(500, R"({"error":"x"})"));
    // The first pass has left its requests in the record, so the second is measured from here: one
    // more, for the computers alone.
    const qsizetype before = f.fake.requests().size();
    runPasses(1);
    ASSERT_EQ(f.fake.requests().size(), before + 1);
    EXPECT_EQ(f.fake.requests().constLast().target, "/v1/talvid/sharing/macs");
    EXPECT_EQ(f.feed.state().sharing.macs.size(), 1);
}

TEST_F(SharedMacs, CancellingDuringTheSleepEndsTheTaskAfterOneLastPass)
{
    f.fake.on("GET", "/v1/talvid/sharing/macs", FakeAnswer::json(200, macsJson));
    // Now a sleep lasts until it is cancelled, so the task stands still in its first one.
    f.holdSleeps = true;
    CancellationToken cancel;
    QCoro::Task<> task = f.feed.macSharing().refreshSharedMacs(f.fake.runner(), cancel);
    ASSERT_TRUE(waitUntil([&] { return f.sleeps.size() == 1; }));
    cancel.cancel();
    awaitTask(std::move(task));
    EXPECT_EQ(f.sleeps.size(), 1);
    EXPECT_EQ(f.feed.state().sharing.macs.size(), 1) << "the pass was not skipped";
}

TEST_F(SharedMacs, AnAnswerOfTheOldRunnerIsDropped)
{
    // Shared with the answer's condition, which holds its own copy of the pointer and reads the
    // flag until the answer may go out.
    const auto switched = std::make_shared<bool>(false);
    f.fake.on("GET", "/v1/talvid/sharing/macs",
              FakeAnswer::json(200, macsJson).delayUntil([switched] { return *switched; }));
    f.holdSleeps = true;
    CancellationToken cancel;
    QCoro::Task<> task = f.feed.macSharing().refreshSharedMacs(f.fake.runner(), cancel);
    ASSERT_TRUE(waitUntil([&] { return f.sleeps.size() == 1; }));
    // Ends the sleep and makes the coming pass the last, so that the task can be awaited below.
    cancel.cancel();
    ASSERT_TRUE(waitUntil([&] { return f.fake.requests().size() == 1; }));
    // The order matters: the request must have arrived before the switch, and the answer may leave
    // only after it. Otherwise it would not be an answer of the old runner.
    f.feed.followed().switchRunner();
    *switched = true;
    awaitTask(std::move(task));
    EXPECT_TRUE(f.feed.state().sharing.macs.isEmpty());
    EXPECT_EQ(f.fake.requests().size(), 1) << "nor are the shares asked of it";
}

TEST_F(SharedMacs, TheTaskOutlivesTheFeedQuietly)
{
    // A feed of the test's own, since the fixture's can't be destroyed while the test goes on.
    auto feed = std::make_unique<RunnerFeed>(f.computer.checks, f.computer.device, nullptr, &f.settings);
    CancellationToken cancel;
    int slept = 0;
    feed->followed().setSleep([&](std::chrono::milliseconds, CancellationToken token) -> QCoro::Task<> {
        if (++slept == 3)
            cancel.cancel();
        return sleepFor(std::chrono::milliseconds(0), token);
    });
    QCoro::Task<> task = feed->macSharing().refreshSharedMacs(f.fake.runner(), cancel);
    // The task is waiting in a sleep when its feed goes. It must keep what it needs to sleep on,
    // and it ends by the token at the third sleep.
    feed.reset();
    awaitTask(std::move(task));
    EXPECT_EQ(slept, 3);
    EXPECT_TRUE(f.fake.requests().isEmpty()) << "nothing is asked for a feed that is gone";
}

} // namespace
} // namespace talvo::test
