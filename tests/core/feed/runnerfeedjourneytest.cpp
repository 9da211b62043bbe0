// The whole feed against the loopback runner: follow, connected load, events, kept answers,
// actions and notifications working together through switches, restarts and reconnects.
#include "connectanswers.h"
#include "core/feed/feedactions.h"
#include "core/feed/feedfollow.h"
#include "feedfixture.h"

#include "core/feed/alert.h"
#include "core/platform/privatefile.h"
#include "core/platform/sleep.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

QByteArray jobEvent(const QJsonObject &job) { return "event: job\ndata: " + serializeJson(job) + "\n\n"; }

QByteArray inboxEvent(const QJsonObject &item) { return "event: inbox\ndata: " + serializeJson(item) + "\n\n"; }

struct KeptOnDisk
{
    QString url;
    QByteArray jobs;
};

std::optional<KeptOnDisk> keptOnDisk(const QString &file)
{
    const std::optional<PrivateFile> read = readPrivateFile(file, 1 << 20);
    if (!read)
        return std::nullopt;
    const QJsonObject object = parseJson(read->bytes).toObject();
    return KeptOnDisk{object.value(QStringLiteral("url")).toString(),
                      QByteArray::fromBase64(object.value(QStringLiteral("jobs")).toString().toLatin1())};
}

// The sentence a call throws as a RunnerError; empty when it does not throw.
template<class Call>
QString refusal(Call call)
{
    try {
        call();
    } catch (const RunnerError &error) {
        return error.message();
    }
    return {};
}

const QString stillReconnecting = QStringLiteral("Still reconnecting to the runner: try again in a moment.");

TEST(RunnerFeedJourney, ASwitchDuringASlowListingDropsTheOldRunnersLateAnswer)
{
    FeedFixture f;
    const QByteArray oldJobs = arrayBytes({jobObject(QStringLiteral("old-1"), 10)});
    // The old runner lists its jobs once the new one is live.
    const auto newLive = std::make_shared<bool>(false);
    f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, oldJobs).delayUntil([newLive] { return *newLive; }));
    f.useRemoteRunner();
    // Answers kept by an earlier launch for this runner.
    awaitTask(f.feed.following().keptAnswers().keep(KeptAnswers::Kept{
        f.fake.base().toString(), arrayBytes({jobObject(QStringLiteral("kept-1"), 9)}), std::nullopt, std::nullopt}));

    // The runner answers after the kept answers are shown; their read goes off the main
    // thread, which a loaded machine or a sanitized build can hold up for a while.
    f.fake.on("GET", "/v1/status",
              FakeAnswer::json(200, minimalStatus).delayUntil([&f] { return f.feed.state().runner.showingKept; }));
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return f.feed.state().runner.showingKept; }));
    EXPECT_EQ(ids(f.feed.store().jobs()), QList<QString>{QStringLiteral("kept-1")});
    ASSERT_TRUE(waitUntil([&] { return f.fake.count("GET", "/v1/jobs?limit=50") == 1; }));

    FakeRunner other;
    const QByteArray newJobs = arrayBytes({jobObject(QStringLiteral("new-1"), 11)});
    other.on("GET", "/v1/status", FakeAnswer::json(200, minimalStatus));
    other.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, newJobs));
    other.on("GET", "/v1/inbox", FakeAnswer::json(200, "[]"));
    other.on("GET", "/v1/events", FakeAnswer::eventStream().hold());
    f.settings.setValue(QStringLiteral("runnerURL"), other.base().toString());
    f.feed.follow(false);

    EXPECT_FALSE(keptOnDisk(f.feed.following().keptAnswers().file()).has_value());
    EXPECT_FALSE(f.feed.state().runner.showingKept);
    EXPECT_TRUE(f.feed.store().jobs().isEmpty());

    ASSERT_TRUE(waitUntil([&] { return f.feed.state().runner.connection.isLive(); }));
    EXPECT_EQ(ids(f.feed.store().jobs()), QList<QString>{QStringLiteral("new-1")});
    *newLive = true;
    ASSERT_TRUE(waitUntil([&] { return f.fake.isEveryClientGone(); })); // the old runner's answers are read
    spinFor(0ms);
    EXPECT_EQ(ids(f.feed.store().jobs()), QList<QString>{QStringLiteral("new-1")});
    EXPECT_TRUE(f.feed.state().runner.connection.isLive());
    // What is kept, once written on its own thread, came from the new runner, under its address.
    std::optional<KeptOnDisk> kept;
    ASSERT_TRUE(waitUntil([&] { return (kept = keptOnDisk(f.feed.following().keptAnswers().file())).has_value(); }));
    EXPECT_EQ(kept->url, other.base().toString());
    EXPECT_EQ(kept->jobs, newJobs);
}

TEST(RunnerFeedJourney, EventsSentDuringASlowConnectFollowTheListingInOrderAndOnce)
{
    FeedFixture f;
    // The connect waits for the status while the events arrive behind it.
    f.fake.on("GET", "/v1/status", FakeAnswer::json(200, minimalStatus).delay(300ms).delayUntil([&f] {
        return f.fake.count("GET", "/v1/events") == 1;
    }));
    f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, arrayBytes({jobObject(QStringLiteral("j-1"), 10)})));
    f.fake.on("GET", "/v1/routines", FakeAnswer::json(200, "[]"));
    // Right behind the connect: a new job, another, the first one finishing, two routine changes.
    f.fake.on("GET", "/v1/events",
              FakeAnswer::eventStream()
                  .chunk(jobEvent(jobObject(QStringLiteral("e-1"), 11, Job::Status::running))
                         + jobEvent(jobObject(QStringLiteral("e-2"), 12, Job::Status::running))
                         + jobEvent(jobObject(QStringLiteral("e-1"), 11, Job::Status::done))
                         + "event: routine\n\nevent: routine\n\n")
                  .hold());

    struct Seen
    {
        QList<QString> ids;
        std::optional<Job::Status> first; // e-1's status
        bool live = false;
    };
    QList<Seen> seen;
    QObject::connect(&f.feed.store(), &FeedStore::jobsChanged, [&] {
        Seen now{ids(f.feed.store().jobs()), std::nullopt, f.feed.state().runner.connection.isLive()};
        for (const Job &job : f.feed.store().jobs()) {
            if (job.id == QStringLiteral("e-1"))
                now.first = job.status;
        }
        seen.append(now);
    });

    f.useRemoteRunner();
    f.feed.follow(false);
    const qint64 routineChanges = f.feed.state().settings.routineChanges;
    ASSERT_TRUE(waitUntil([&] { return f.feed.state().settings.routineChanges == routineChanges + 2; }));
    // A second copy would come with the connect's last loads.
    ASSERT_TRUE(waitUntil([&] { return f.fake.isEveryClientGoneButTheStreams(); }));
    spinFor(0ms);

    EXPECT_EQ(f.feed.state().settings.routineChanges, routineChanges + 2); // each event applied once
    EXPECT_EQ(ids(f.feed.store().jobs()),
              (QList<QString>{QStringLiteral("e-2"), QStringLiteral("e-1"), QStringLiteral("j-1")}));
    EXPECT_EQ(f.feed.state().working, 1);
    EXPECT_TRUE(f.feed.state().runner.connection.isLive());

    // The first view of an event's job already holds the listing, and the feed was live.
    const auto firstEvent = std::find_if(seen.cbegin(), seen.cend(), [](const Seen &s) { return s.first.has_value(); });
    ASSERT_NE(firstEvent, seen.cend());
    EXPECT_TRUE(firstEvent->ids.contains(QStringLiteral("j-1")));
    EXPECT_TRUE(firstEvent->live);
    // e-1 ran, then finished: never back, never repeated. Events queued together are told as
    // one change, so the run may not be seen on its own.
    QList<Job::Status> statuses;
    for (const Seen &s : seen) {
        if (s.first && (statuses.isEmpty() || statuses.last() != *s.first))
            statuses.append(*s.first);
    }
    const QList<Job::Status> order{Job::Status::running, Job::Status::done};
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses, order.mid(order.size() - statuses.size()));
}

TEST(RunnerFeedJourney, KeptAnswersCarryARestartUntilTheRunnerIsLive)
{
    FeedFixture f;
    const QByteArray firstJobs = arrayBytes({jobObject(QStringLiteral("j-1"), 10)});
    f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, firstJobs));
    f.useRemoteRunner();
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return keptOnDisk(f.feed.following().keptAnswers().file()).has_value(); }));
    EXPECT_EQ(keptOnDisk(f.feed.following().keptAnswers().file())->jobs, firstJobs);

    // The next launch: the same settings and cache, a runner that is slow to answer and has
    // moved on meanwhile.
    const QByteArray laterJobs =
        arrayBytes({jobObject(QStringLiteral("j-2"), 11, Job::Status::running), jobObject(QStringLiteral("j-1"), 10)});
    const auto refused = std::make_shared<bool>(false);
    f.fake.on("GET", "/v1/status", FakeAnswer::json(200, minimalStatus).delayUntil([refused] { return *refused; }));
    f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, laterJobs));
    f.fake.on("POST", "/v1/jobs/j-1/archive",
              FakeAnswer::json(200, serializeJson(jobObject(QStringLiteral("j-1"), 10))));
    test::ThisComputer computer(f.settings);
    RunnerFeed restarted(computer.checks, computer.device, nullptr, &f.settings);
    restarted.following().keptAnswers().setFile(f.feed.following().keptAnswers().file());
    restarted.followed().setSleep(
        [](std::chrono::milliseconds, CancellationToken cancel) { return sleepFor(0ms, cancel); });

    restarted.follow(false);
    ASSERT_TRUE(waitUntil([&] { return restarted.state().runner.showingKept; }));
    EXPECT_EQ(ids(restarted.store().jobs()), QList<QString>{QStringLiteral("j-1")});
    EXPECT_EQ(refusal([&] { restarted.followed().requireRunner(QStringLiteral("No runner.")); }), stillReconnecting);
    EXPECT_EQ(refusal([&] { awaitTask(restarted.actions().archiveJob(QStringLiteral("j-1"), true)); }),
              stillReconnecting);
    EXPECT_EQ(f.fake.count("POST", "/v1/jobs/j-1/archive"), 0);
    *refused = true; // the runner answers now

    ASSERT_TRUE(waitUntil([&] { return restarted.state().runner.connection.isLive(); }));
    EXPECT_FALSE(restarted.state().runner.showingKept);
    EXPECT_EQ(ids(restarted.store().jobs()), (QList<QString>{QStringLiteral("j-2"), QStringLiteral("j-1")}));
    EXPECT_EQ(restarted.state().working, 1);
    ASSERT_TRUE(waitUntil([&] { return keptOnDisk(f.feed.following().keptAnswers().file())->jobs == laterJobs; }));
    EXPECT_EQ(keptOnDisk(f.feed.following().keptAnswers().file())->url, f.fake.base().toString());
    EXPECT_EQ(refusal([&] { restarted.followed().requireRunner(QStringLiteral("No runner.")); }), QString());
    EXPECT_EQ(refusal([&] { awaitTask(restarted.actions().archiveJob(QStringLiteral("j-1"), true)); }), QString());
    EXPECT_EQ(f.fake.count("POST", "/v1/jobs/j-1/archive"), 1);
}

TEST(RunnerFeedJourney, AJobOnScreenBeyondTheFirstPageThatIsGoneLeavesAtTheNextConnect)
{
    FeedFixture f;
    QJsonArray page;
    for (int i = 1; i <= 50; ++i)
        page.append(jobObject(QStringLiteral("j-%1").arg(i), 12));
    f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, serializeJson(page)));
    f.fake.on("GET", "/v1/jobs/j-51", FakeAnswer::json(200, serializeJson(jobObject(QStringLiteral("j-51"), 8))));
    f.screen.jobs = {QStringLiteral("j-51")};
    const QList<QString> &withdrawn = f.alerts.withdrawn;
    f.useRemoteRunner();
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return f.feed.store().jobs().size() == 51; }));
    EXPECT_EQ(f.feed.store().jobs().last().id, QStringLiteral("j-51"));

    // Deleted while the computer slept; the wake follows again and keeps the mirror meanwhile.
    f.fake.on("GET", "/v1/jobs/j-51", FakeAnswer::json(404, R"({"error":"no such job"})"));
    f.feed.follow(true);
    EXPECT_EQ(f.feed.store().jobs().size(), 51);
    ASSERT_TRUE(waitUntil(
        [&] { return f.fake.count("GET", "/v1/jobs/j-51") == 2 && f.feed.state().runner.connection.isLive(); }));
    ASSERT_TRUE(waitUntil([&] { return f.feed.store().jobs().size() == 50; }));
    EXPECT_FALSE(ids(f.feed.store().jobs()).contains(QStringLiteral("j-51")));
    EXPECT_TRUE(withdrawn.contains(QStringLiteral("j-51")));
}

TEST(RunnerFeedJourney, ReconnectsThatReplayTheSameStatePostNothingNew)
{
    FeedFixture f;
    f.feed.followed().setTime([] { return at(9, 30); });
    const QList<Alert> &shown = f.alerts.shown;
    f.fake.on("GET", "/v1/jobs?limit=50",
              FakeAnswer::json(200, arrayBytes({jobObject(QStringLiteral("j-1"), 9, Job::Status::running)})));
    f.fake.on("GET", "/v1/inbox", FakeAnswer::json(200, arrayBytes({inboxObject(QStringLiteral("i-1"), 9)})));
    // Every connection tells the same, the job failed and a new question came, then ends cleanly.
    f.fake.on("GET", "/v1/events",
              FakeAnswer::eventStream()
                  .chunk(jobEvent(jobObject(QStringLiteral("j-1"), 9, Job::Status::failed))
                         + inboxEvent(inboxObject(QStringLiteral("i-2"), 9)))
                  .pause(500ms));
    f.useRemoteRunner();
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    const QList<QString> shownIDs = f.alerts.shownIDs();
    EXPECT_EQ(QSet<QString>(shownIDs.cbegin(), shownIDs.cend()),
              (QSet<QString>{QStringLiteral("j-1"), QStringLiteral("i-2")}));

    // What the runner lists from now on already holds both.
    f.fake.on("GET", "/v1/jobs?limit=50",
              FakeAnswer::json(200, arrayBytes({jobObject(QStringLiteral("j-1"), 9, Job::Status::failed)})));
    f.fake.on("GET", "/v1/inbox",
              FakeAnswer::json(
                  200, arrayBytes({inboxObject(QStringLiteral("i-1"), 9), inboxObject(QStringLiteral("i-2"), 9)})));
    // Two reconnects, each listing and replaying; the connection stays live across clean ends.
    ASSERT_TRUE(waitUntil([&] { return f.fake.count("GET", "/v1/status") >= 3; }));
    f.holdSleeps = true; // no more reconnects once this stream ends
    // The wait after the last stream's end: every connection so far has ended.
    const qsizetype slept = f.sleeps.size();
    ASSERT_TRUE(waitUntil([&] { return f.sleeps.size() > slept; }));
    spinFor(0ms);
    EXPECT_TRUE(f.feed.state().runner.connection.isLive());
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(f.feed.state().inbox.items.size(), 2);
}

} // namespace
} // namespace talvo::test
