/*
 * Tests how a RunnerFeed mirrors its runner: job counts, the emptying on a switch, migrated
 * settings, the guard before user actions, and the fetching of accounts and turns. The tests build
 * a FeedFixture, which holds the feed, its settings and a fake runner that records requests and
 * gives prepared answers. State goes in through parts of the feed such as following() and inbox(),
 * and is read back through state() or the store's signals. Fetching tests first leave the events
 * request unanswered, then follow, so that the connection changes just when the test says so.
 */
#include "core/feed/feedfollow.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/macsharing.h"
#include "feedfixture.h"

#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/records/api/status.h"
#include "core/records/coding/json.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/feedseed.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

TEST(FeedFixtureTest, MinimalStatusDecodes) { EXPECT_NO_THROW(fromJson<RunnerStatus>(parseJson(minimalStatus))); }

Job stateJob(const QString &id, JobStatus status, bool waitingReason)
{
    Job made;
    made.id = id;
    made.status = status;
    if (waitingReason)
        made.waiting = JobWaiting{JobWaiting::Kind::files, QStringLiteral("Waits for files"), {}, {}};
    return made;
}

TEST(RunnerFeedState, JobsCountAsWorkingOrWaitingAndTheSameListNotifiesNothing)
{
    struct Case
    {
        JobStatus status;
        bool waitingReason;
        qint64 working;
        qint64 waiting;
    };
    // A waiting reason changes the count just for a queued job: without one it counts as working,
    // with one as waiting. A running job counts as working even with a reason. Done, failed,
    // stopped and interrupted jobs count as neither, even where a reason is still set.
    const Case cases[] = {
        {JobStatus::queued, false, 1, 0},  {JobStatus::queued, true, 0, 1},      {JobStatus::running, false, 1, 0},
        {JobStatus::running, true, 1, 0},  {JobStatus::done, true, 0, 0},        {JobStatus::failed, false, 0, 0},
        {JobStatus::stopped, false, 0, 0}, {JobStatus::interrupted, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.status) * 2 + int(c.waitingReason));
        FeedFixture f;
        f.feed.following().applyListing({stateJob(QStringLiteral("a"), c.status, c.waitingReason)});
        EXPECT_EQ(f.feed.state().working, c.working);
        EXPECT_EQ(f.feed.state().waiting, c.waiting);
    }

    FeedFixture f;
    const QList<Job> jobs{stateJob(QStringLiteral("a"), JobStatus::running, false),
                          stateJob(QStringLiteral("b"), JobStatus::queued, true),
                          stateJob(QStringLiteral("c"), JobStatus::done, false),
                          stateJob(QStringLiteral("d"), JobStatus::queued, false)};
    // a and d count as working, b as waiting and c as neither, which gives 2 and 1. A waiting job
    // is still unfinished, so unfinishedJobs keeps b and the listing's order.
    f.feed.following().applyListing(jobs);
    EXPECT_EQ(f.feed.state().working, 2);
    EXPECT_EQ(f.feed.state().waiting, 1);
    EXPECT_EQ(f.feed.unfinishedJobs(), (QList<Job>{jobs[0], jobs[1], jobs[3]}));
    // The spies start after the first listing, so they count just the signals of the second,
    // identical one.
    QSignalSpy jobsChanged(&f.feed.store(), &FeedStore::jobsChanged);
    QSignalSpy working(&f.feed.store(), &FeedStore::workingChanged);
    QSignalSpy waiting(&f.feed.store(), &FeedStore::waitingChanged);
    f.feed.following().applyListing(jobs);
    EXPECT_EQ(jobsChanged.size(), 0);
    EXPECT_EQ(working.size(), 0);
    EXPECT_EQ(waiting.size(), 0);
}

// A switch of runner empties the mirror as one change: whoever hears any signal of it reads
// an empty mirror, never one half emptied.
TEST(RunnerFeedState, AResetIsHeardOnlyOnceTheWholeMirrorIsEmpty)
{
    FeedFixture f;
    // From here each part that check reads is filled, because a part empty from the start would
    // pass without proving anything.
    f.feed.following().applyListing({stateJob(QStringLiteral("a"), JobStatus::running, false)});
    InboxItem item;
    item.id = QStringLiteral("i1");
    item.created = QDateTime::currentDateTimeUtc();
    f.feed.inbox().applyListing({item}, {});
    f.feed.inbox().applyHistory({item}, {});
    RunnerJobExtras extras;
    extras.id = QStringLiteral("a");
    f.feed.permissions().setExtras({{QStringLiteral("a"), extras}});
    seedStatus(
        f.feed, [](RunnerStatus &status) { status.runner.host = QStringLiteral("studio"); }, JobSettings{true});
    awaitTask(f.feed.following().loadGitHubWork(noGitHubWork));
    f.feed.macSharing().setRunsOnNext(QStringLiteral("m1"));

    int heard = 0;
    // Runs inside the emit: sender and context object share a thread, so Qt calls it directly and
    // it sees the mirror as it is at that very signal. If one part were cleared and announced
    // before the next was cleared, the first call would fail.
    const auto check = [&] {
        ++heard;
        EXPECT_TRUE(f.feed.store().jobs().isEmpty());
        EXPECT_EQ(f.feed.state().working, 0);
        EXPECT_TRUE(f.feed.state().inbox.items.isEmpty());
        EXPECT_TRUE(f.feed.state().inbox.history.isEmpty());
        EXPECT_TRUE(f.feed.state().permissions.extras.isEmpty());
        EXPECT_EQ(f.feed.state().runner.host, std::nullopt);
        EXPECT_EQ(f.feed.state().settings.accountFailover, std::nullopt);
        EXPECT_FALSE(f.feed.state().settings.gitHubListed);
        EXPECT_EQ(f.feed.state().sharing.runsOnNext, std::nullopt);
    };
    QList<QMetaObject::Connection> connections;
    for (auto signal : {&FeedStore::jobsChanged, &FeedStore::workingChanged, &FeedStore::runnerChanged,
                        &FeedStore::inboxChanged, &FeedStore::conversationsChanged, &FeedStore::permissionsChanged,
                        &FeedStore::noticesChanged, &FeedStore::settingsChanged, &FeedStore::sharingChanged})
        connections.append(QObject::connect(&f.feed.store(), signal, &f.feed, check));
    connections.append(QObject::connect(&f.feed.permissions(), &FeedPermissions::extrasChanged, &f.feed, check));
    for (auto signal : {&FeedStore::jobsReset, &FeedStore::permissionHistoryReset})
        connections.append(QObject::connect(&f.feed.store(), signal, &f.feed, check));

    f.feed.follow(false); // the first follow starts from an empty mirror
    // heard is declared after the fixture and so is destroyed before it. Without the disconnect, a
    // signal sent while the fixture is torn down would count on a dead variable.
    for (const QMetaObject::Connection &connection : connections)
        QObject::disconnect(connection);
    // The expectations in check prove nothing if it does not run. Twelve connections are made
    // (nine, one and two), and at least ten calls must come.
    EXPECT_GE(heard, 10);
}

// After the migration the flag is set whatever was stored before. A blank address, even one of
// spaces and tabs, turns it on over a stored false. With a real address a missing flag becomes
// false and a stored one is kept.
TEST(RunnerFeedState, MigratingTheRunnerSettings)
{
    struct Case
    {
        const char *name;
        QVariant url;
        QVariant onThisMac;
        bool expected;
    };
    const Case cases[] = {
        {"no address", QVariant(), QVariant(), true},
        {"an address of spaces and tabs", QStringLiteral(" \t "), false, true},
        {"an address without the flag", QStringLiteral("http://studio:7777"), QVariant(), false},
        {"an address with the flag off", QStringLiteral("http://studio:7777"), false, false},
        {"an address with the flag on", QStringLiteral("http://studio:7777"), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        f.settings.setValue(QStringLiteral("runnerURL"), c.url);
        f.settings.setValue(QStringLiteral("runnerOnThisMac"), c.onThisMac);
        RunnerFeed::migrateRunnerDefaults(f.settings);
        EXPECT_TRUE(f.settings.contains(QStringLiteral("runnerOnThisMac")));
        EXPECT_EQ(f.settings.boolValue(QStringLiteral("runnerOnThisMac")), c.expected);
        EXPECT_EQ(f.settings.value(QStringLiteral("runnerURL")), c.url); // the address stays as typed
    }
}

// Pins the order of the checks in requireRunner: without a runner it throws the caller's own
// sentence, with a runner that is not yet live the reconnecting sentence, and once live it returns
// the runner.
TEST(RunnerFeedState, TheGuardOfUserActions)
{
    const QString missing = QStringLiteral("Set the runner's URL in Settings first.");
    const QString reconnecting = QStringLiteral("Still reconnecting to the runner: try again in a moment.");
    const auto refusal = [](const RunnerFeed &feed, const QString &sentence) -> std::optional<QString> {
        try {
            feed.followed().requireRunner(sentence);
            return std::nullopt;
        } catch (const RunnerError &error) {
            EXPECT_EQ(error.status(), std::nullopt);
            return error.message();
        }
    };

    FeedFixture f;
    EXPECT_FALSE(f.feed.followed().runner());
    showKept(f.feed);
    EXPECT_EQ(refusal(f.feed, missing), missing); // no runner wins over the kept answers

    // With the events request left open the feed does not become live by itself; that step is left
    // to goLive below.
    f.fake.on("GET", "/v1/events", FakeAnswer::never());
    f.useRemoteRunner();
    f.feed.follow(false);
    showKept(f.feed);
    EXPECT_EQ(refusal(f.feed, missing), reconnecting);
    f.feed.following().goLive();
    EXPECT_EQ(refusal(f.feed, missing), std::nullopt);
    EXPECT_EQ(f.feed.followed().requireRunner(missing).base, f.fake.base());
    EXPECT_FALSE(f.feed.followed().requireRunner(missing).token);
}

// A feed that points at the fake but never connects, so only the test's own calls reach it.
void pointAtQuietRunner(FeedFixture &f)
{
    f.fake.on("GET", "/v1/events", FakeAnswer::never());
    f.useRemoteRunner();
    f.feed.follow(false);
}

// Compares the whole target, query included, so "/v1/conversation?limit=50" and "/v1/conversation"
// are counted apart.
qsizetype stateRequestsTo(const FakeRunner &fake, const QByteArray &target)
{
    return std::count_if(fake.requests().cbegin(), fake.requests().cend(),
                         [&](const RecordedRequest &request) { return request.target == target; });
}

// Has no field for available logins; the test below relies on that absence to see earlier logins
// emptied.
const QByteArray statusWithAnAccount =
    R"({"runner":{"version":"1.0","host":"runner-host"},)"
    R"("accounts":[{"id":"acc-home","agent":"codex","name":"Home"}],)"
    R"("models":{"claude":{"model":"opus","effort":"high"},"codex":{"model":"gpt","effort":"medium"}}})";

TEST(RunnerFeedState, RefreshingTheAccounts)
{
    const QList<RunnerStatus::AvailableLogin> before{{QStringLiteral("claude"), QStringLiteral("max")}};

    // Only while live.
    for (const RunnerConnection &connection :
         {RunnerConnection::connecting(), RunnerConnection::offline(QStringLiteral("Down."))}) {
        FeedFixture f;
        pointAtQuietRunner(f);
        // The answer stands ready, so a request sent by mistake would show twice: as a count of 1
        // and as a listed account.
        f.fake.on("GET", "/v1/status", FakeAnswer::json(200, statusWithAnAccount));
        f.feed.following().setConnection(connection);
        awaitTask(f.feed.following().refreshAccounts());
        EXPECT_EQ(stateRequestsTo(f.fake, "/v1/status"), 0);
        EXPECT_TRUE(f.feed.state().settings.accounts.isEmpty());
    }

    // A status without available logins empties them.
    {
        FeedFixture f;
        pointAtQuietRunner(f);
        f.fake.on("GET", "/v1/status", FakeAnswer::json(200, statusWithAnAccount));
        seedStatus(f.feed, [&](RunnerStatus &status) { status.availableLogins = before; });
        f.feed.following().setConnection(RunnerConnection::live());
        awaitTask(f.feed.following().refreshAccounts());
        ASSERT_EQ(f.feed.state().settings.accounts.size(), 1);
        EXPECT_EQ(f.feed.state().settings.accounts.first().account.id, QStringLiteral("acc-home"));
        EXPECT_TRUE(f.feed.state().settings.availableLogins.isEmpty());
    }

    // A failure leaves everything as it was.
    {
        FeedFixture f;
        pointAtQuietRunner(f);
        f.fake.on("GET", "/v1/status", FakeAnswer::json(500, R"({"error":"busy"})"));
        seedStatus(f.feed, [&](RunnerStatus &status) { status.availableLogins = before; });
        f.feed.following().setConnection(RunnerConnection::live());
        // refreshAccounts keeps the error 500 to itself: the caller sees no exception, and the
        // seeded login is still there.
        EXPECT_NO_THROW(awaitTask(f.feed.following().refreshAccounts()));
        EXPECT_EQ(f.feed.state().settings.availableLogins, before);
    }

    // An answer that comes after a switch of runner belongs to the old one.
    {
        FeedFixture f;
        pointAtQuietRunner(f);
        f.fake.on("GET", "/v1/status", FakeAnswer::json(200, statusWithAnAccount).delay(200ms));
        f.feed.following().setConnection(RunnerConnection::live());
        bool done = false;
        // The lambda takes parameters instead of captures. The lambda object is gone at the end of
        // this statement while the coroutine still runs; parameters live on in the coroutine's
        // frame, captures would not. done refers to a local, which the test keeps alive while it
        // waits.
        [](QCoro::Task<> refresh, bool &done) -> QCoro::Task<> {
            co_await refresh;
            done = true;
        }(f.feed.following().refreshAccounts(), done);
        // The old runner must have the request before the switch, or the answer would not be a
        // late one.
        ASSERT_TRUE(waitUntil([&] { return stateRequestsTo(f.fake, "/v1/status") == 1; }));
        f.fake.on("GET", "/other/v1/events", FakeAnswer::never());
        f.settings.setValue(QStringLiteral("runnerURL"), f.fake.base(QStringLiteral("/other")).toString());
        f.feed.follow(false);
        // The refresh has to end first; only then does an empty list show that the late answer was
        // dropped, not still to come.
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_TRUE(f.feed.state().settings.accounts.isEmpty());
    }
}

TEST(RunnerFeedState, ConversationPagesComeFromTheRunner)
{
    FeedFixture f;
    pointAtQuietRunner(f);
    // Three decoding cases in one page: "User" with a capital is not taken for the user and reads
    // as talvo, an empty jobs list reads as absent, and a filled one is kept.
    f.fake.on("GET", "/v1/conversation?limit=50",
              FakeAnswer::json(200,
                               R"([{"id":"t1","who":"talvo","text":"Hi","at":"2026-03-01T09:00:00Z","jobs":[]},)"
                               R"({"id":"t2","who":"User","text":"Yo","at":"2026-03-01T09:01:00Z"},)"
                               R"({"id":"t3","who":"user","text":"Go","at":"2026-03-01T09:02:00Z","jobs":["a"]}])"));

    // Not served yet: the runner picks the conversation.
    awaitTask(f.feed.conversation().refresh(false));
    EXPECT_EQ(stateRequestsTo(f.fake, "/v1/conversation?limit=50"), 1);
    const QList<Turn> &turns = f.feed.conversation().runnerTurns();
    ASSERT_EQ(turns.size(), 3);
    EXPECT_EQ(turns[0].who, Turn::Who::talvo);
    EXPECT_EQ(turns[0].jobs, std::nullopt);
    EXPECT_EQ(turns[1].who, Turn::Who::talvo);
    EXPECT_EQ(turns[2].who, Turn::Who::user);
    EXPECT_EQ(turns[2].jobs, QList<QString>({QStringLiteral("a")}));

    // Served, and showing nothing: no request at all.
    f.feed.conversations().apply(QList<RunnerConversation>{});
    // An empty list still counts as served, and startNew leaves no conversation shown, so there is
    // nothing to ask for.
    f.feed.conversations().startNew();
    // Counted just before the refresh, since the fake already holds earlier requests. The three
    // turns from before must go.
    const qsizetype requests = f.fake.requests().size();
    awaitTask(f.feed.conversation().refresh(false));
    EXPECT_EQ(f.fake.requests().size(), requests);
    EXPECT_TRUE(f.feed.conversation().runnerTurns().isEmpty());
}

} // namespace
} // namespace talvo::test
