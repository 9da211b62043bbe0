// Following the runner: which runner, the backoff between attempts, the token of the runner
// on this computer, and what a new follow keeps or resets. All against the loopback runner,
// with the feed's waits recorded instead of slept.
#include "core/feed/feedfollow.h"
#include "core/feed/macsharing.h"
#include "feedfixture.h"

#include "core/feed/conversationmodel.h"
#include "core/platform/logger.h"
#include "core/platform/privatefile.h"
#include "core/platform/wakewatch.h"
#include "core/runner/runnereventstream.h"
#include "core/sphere/spherestanding.h"
#include "support/awaittask.h"
#include "support/feedseed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using Waits = QList<std::chrono::milliseconds>;

// Compared as a whole with the connection the feed shows, and with the end of the logged line, so
// a change of wording has to be made here too.
const QString notStarted =
    QStringLiteral("The runner on this computer hasn't started yet: Talvo follows it once it has (Settings › Runner).");
// What the event stream says for a 401, whose body it does not read.
const RunnerConnection refused = RunnerConnection::offline(QStringLiteral("The runner didn't let this device in."));
// Three tokens that differ in every character, so the Authorization header of a request tells at
// once which of them the feed used.
const QByteArray firstToken(64, 'a');
const QByteArray secondToken(64, 'b');
const QByteArray keyringOnlyToken(64, 'c');

// The feed's waits are recorded in milliseconds; this lets a test write the expected ones in whole
// seconds.
Waits seconds(std::initializer_list<int> list)
{
    Waits waits;
    for (int value : list)
        waits.append(std::chrono::seconds(value));
    return waits;
}

// Keeps only the requests for the event stream, in the order they came. The size is the number of
// attempts to connect, and a position in this list isn't one in fake.requests().
QList<RecordedRequest> eventRequests(const FakeRunner &fake)
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : fake.requests()) {
        if (request.target == "/v1/events")
            found.append(request);
    }
    return found;
}

// Waits until the feed is live after its `connects`-th connect and every answer but the
// streams' has been read, the conversation's first page and the device's registration, which
// follow the connect, among them.
bool connectLoadsRead(const FeedFixture &f, int connects)
{
    // The counts run over the whole life of the fake, so the second connect has to be asked for
    // with 2. With 1 again, the loads of the first would satisfy it at once.
    return waitUntil([&f, connects] {
        return f.feed.state().runner.connection.isLive() && f.fake.count("GET", "/v1/conversation?limit=50") >= connects
            && f.fake.count("POST", "/v1/devices") >= connects && f.fake.isEveryClientGoneButTheStreams();
    });
}

// Turns the nth stream request, counted from 0, into its position among all requests, which
// isClientGone takes. With requests events, status, events and nth 1, the first match only lowers
// nth to 0 and the last returns 2. The countdown moves on stream requests alone, as the target is
// compared first. Gives -1 when there are fewer.
qsizetype indexOfEventRequest(const FakeRunner &fake, qsizetype nth)
{
    for (qsizetype i = 0; i < fake.requests().size(); ++i) {
        if (fake.requests().at(i).target == "/v1/events" && nth-- == 0)
            return i;
    }
    return -1;
}

// Counts the lines logged about a failed follow since it was made.
class FailureLog
{
public:
    // The recent log lines are shared by all tests in the process. A line with a new UUID marks
    // where this object's part begins, so failures logged by earlier tests aren't counted.
    FailureLog()
        : m_marker(QStringLiteral("test mark ") + QUuid::createUuid().toString())
    {
        Logger::runner().log(u"debug", m_marker);
    }

    // Reads the recent lines anew on each call, so one object can be asked again later in a test.
    // If the mark is no longer among them, the answer is empty.
    QStringList lines() const
    {
        QStringList found;
        bool after = false;
        for (const RecentLogLine &line : recentLogLines()) {
            if (line.line.contains(m_marker))
                after = true;
            else if (after && line.line.contains(QLatin1StringView("following the runner failed: ")))
                found.append(line.line);
        }
        return found;
    }

private:
    QString m_marker;
};

// Every connection state the feed went through.
struct ConnectionStates
{
    // Takes down the connection at each change of the runner's state, because a refusal or a lost
    // stream may be replaced by the next attempt before a wait looks again. Made before the
    // follow, it misses none; the same state may be in the list twice.
    explicit ConnectionStates(RunnerFeed &feed)
    {
        QObject::connect(&feed.store(), &FeedStore::runnerChanged, &feed,
                         [this, &feed] { seen.append(feed.state().runner.connection); });
    }
    bool wentLive() const
    {
        return std::any_of(seen.cbegin(), seen.cend(), [](const RunnerConnection &c) { return c.isLive(); });
    }
    QList<RunnerConnection> seen;
};

// ---- The backoff ----

TEST(RunnerFeedFollow, TheWaitDoublesUpToThirtySecondsSleptInStepsOfFive)
{
    // One way the window can be and the steps it should lead to. The waits themselves are the same
    // in both; only how many of their steps are slept differs.
    struct Case
    {
        const char *name;
        bool windowOpen;
        Waits waits; // every step the feed slept
    };
    // A wait longer than five seconds is cut up: 8 is 5 and 3, 16 is 5, 5, 5 and 1, and 30 is six
    // fives, which makes 21 steps for seven waits. With the window shown the same seven waits take
    // seven steps.
    const Case cases[] = {
        // 1, 2, 4, 8, 16, 30, 30
        {"window hidden", false, seconds({1, 2, 4, 5, 3, 5, 5, 5, 1, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5})},
        // a visible window ends each wait after its first step
        {"window shown", true, seconds({1, 2, 4, 5, 5, 5, 5})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        f.useLocalRunner({}); // no token anywhere: every pass fails at once
        // The feed asks for the window through this function, so no real window is needed.
        f.screen.open = [&c] { return c.windowOpen; };
        f.feed.follow(false);
        // Sleeps return at once here, so the feed may be further on when the wait ends. Hence the
        // comparison below with only the first steps.
        ASSERT_TRUE(waitUntil([&] { return f.sleeps.size() >= c.waits.size(); }));
        EXPECT_EQ(f.sleeps.mid(0, c.waits.size()), c.waits);
        EXPECT_EQ(f.feed.state().runner.connection, RunnerConnection::offline(notStarted));
        // Without a token for the runner on this computer nothing is sent, not even a request that
        // would be refused.
        EXPECT_TRUE(f.fake.requests().isEmpty());
    }
}

TEST(RunnerFeedFollow, AStreamThatEndsAfterItsConnectWaitsOneSecondThenTheBackoffGoesOn)
{
    FeedFixture f;
    f.fake.on("GET", "/v1/events", FakeAnswer::eventStream()); // connects, then ends cleanly
    // From the first stream request on, the fake answers 500, so one connect is followed by
    // failures only.
    QObject::connect(&f.fake, &FakeRunner::requestReceived, &f.fake, [&f] {
        if (f.fake.requests().last().target == "/v1/events")
            f.fake.on("GET", "/v1/events", FakeAnswer::json(500, R"({"error":"busy"})"));
    });
    f.useRemoteRunner();
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return f.sleeps.size() >= 3; }));
    // One second after the stream that ended, then 2 and 4 after the failures. The connect sets
    // the wait back to its start, and the failures that follow go on from there instead of
    // beginning at 1 again.
    EXPECT_EQ(f.sleeps.mid(0, 3), seconds({1, 2, 4}));
    EXPECT_EQ(f.feed.state().runner.connection, RunnerConnection::offline(QStringLiteral("The runner answered 500.")));
}

TEST(RunnerFeedFollow, OnlyTheFirstFailureAfterConnectingIsLoggedAndTheKeyringIsAskedOncePerFollow)
{
    FeedFixture f;
    // Made before the follow, since it counts only what is logged after its own mark.
    FailureLog log;
    f.useLocalRunner({});
    f.feed.follow(false);
    // Six steps take in at least five failed passes, for waits of 1, 2, 4 and 5 + 3 and the first
    // step of the next. One logged line and one keyring read for all of them show that later
    // passes stay quiet.
    ASSERT_TRUE(waitUntil([&] { return f.sleeps.size() >= 6; }));
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_EQ(f.keyringReads, 1);
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().first().endsWith(QStringLiteral("following the runner failed: ") + notStarted));

    // A new follow shows "connecting" again: its first failure is logged, and it may ask
    // the keyring once more.
    f.feed.follow(true);
    // The steps so far belong to the first follow. Six more have to come from the second.
    const qsizetype before = f.sleeps.size();
    ASSERT_TRUE(waitUntil([&] { return f.sleeps.size() >= before + 6; }));
    // Both numbers are totals over the two follows, so each follow added exactly one.
    EXPECT_EQ(log.lines().size(), 2);
    EXPECT_EQ(f.keyringReads, 2);
}

TEST(RunnerFeedFollow, AChangeOfRunnerOrAWakeEndsTheWaitAtOnce)
{
    for (const bool wake : {false, true}) {
        SCOPED_TRACE(wake ? "wake" : "settings");
        FeedFixture f;
        f.useLocalRunner({});
        // The poll and the first backoff wait last until cancelled; the new follow's wait does not.
        f.holds = [&f](std::chrono::milliseconds duration) { return duration == 600s || f.sleeps.count(1s) == 1; };
        // Started as a whole and not only followed, because the test needs what start() sets up:
        // the poll of the checks and the WakeWatch found below.
        f.feed.start();
        ASSERT_TRUE(waitUntil([&] { return f.sleeps.count(1s) == 1; }));
        // Sends a request of the test's own through the fake. If the feed had gone on past the
        // held wait, its request would have shown up by then.
        ASSERT_TRUE(f.fake.passLaterRequest());
        EXPECT_TRUE(eventRequests(f.fake).isEmpty());

        // A wake leaves the runner as it was, so the token file is written first to give the new
        // attempt something to connect with. In the other case only the settings change, and the
        // feed has to notice that without a call to follow.
        if (wake) {
            f.writeTokenFile(firstToken);
            Q_EMIT f.feed.findChild<WakeWatch *>()->woke();
        } else {
            f.useRemoteRunner();
        }
        ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() == 1; }));
        EXPECT_EQ(f.sleeps.count(1s), 2); // the old wait, then the new follow's second
        // The local runner gets the token from the file written just before the wake. The remote
        // one gets no Authorization header, which reads as empty.
        EXPECT_EQ(eventRequests(f.fake).first().header("Authorization"), wake ? "Bearer " + firstToken : QByteArray());
    }
}

TEST(RunnerFeedFollow, AForcedFollowDuringALongWaitEndsTheOldTaskAtOnce)
{
    FeedFixture f;
    f.useLocalRunner({});
    // 1, 2, 4, 5+3, 5+5+5+1, then the first step of the 30 second wait is held.
    f.holds = [&f](std::chrono::milliseconds) { return f.sleeps.size() >= 10; };
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return f.sleeps.size() >= 10; }));
    // A step past the held wait would have been taken while a request of the test's own went
    // out and back.
    ASSERT_TRUE(f.fake.passLaterRequest());
    ASSERT_EQ(f.sleeps.size(), 10);

    // The old task is inside its held tenth step. The hold stays on from there, so the new task
    // stops in its first step too, and a twelfth step could only come from an old task still
    // running.
    f.feed.follow(true);
    ASSERT_TRUE(waitUntil([&] { return f.sleeps.size() == 11; }));
    // The old task's step would have been taken while a request of the test's own went out
    // and back.
    ASSERT_TRUE(f.fake.passLaterRequest());
    // Only the new task's one-second wait: the old one took no further step.
    EXPECT_EQ(f.sleeps.size(), 11);
    EXPECT_EQ(f.sleeps.last(), 1s);
    // The old task's offline state is gone, and the new task hasn't made an attempt that could
    // fail.
    EXPECT_EQ(f.feed.state().runner.connection, RunnerConnection::connecting());
}

TEST(RunnerFeedFollow, AForcedFollowClosesTheOpenStreamAndReconnectsAfterOneSecond)
{
    FeedFixture f;
    f.useRemoteRunner();
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() == 1; }));
    // The stream has to be live before the forced follow, or the test would end an attempt and not
    // an open stream.
    ASSERT_TRUE(waitUntil([&] { return f.feed.state().runner.connection.isLive(); }));
    EXPECT_TRUE(f.sleeps.isEmpty()); // the first follow connects at once

    f.feed.follow(true);
    // The old stream is closed from the feed's side; the fake would have kept it open. Otherwise
    // two streams would bring each event twice.
    ASSERT_TRUE(waitUntil([&] { return f.fake.isClientGone(indexOfEventRequest(f.fake, 0)); }));
    ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() == 2; }));
    ASSERT_FALSE(f.sleeps.isEmpty());
    EXPECT_EQ(f.sleeps.first(), 1s);
}

// ---- The token ----

TEST(RunnerFeedFollow, AfterARefusalTheNextRequestCarriesTheTokenWrittenMeanwhile)
{
    FeedFixture f;
    f.useLocalRunner(firstToken);
    f.fake.setToken(secondToken); // the runner restarted with a new token...
    // Runs as the first stream request arrives and only for that one, as the count is 1 just then.
    // The file thus changes after the old token was sent and before the feed looks for another.
    QObject::connect(&f.fake, &FakeRunner::requestReceived, &f.fake, [&f] {
        if (eventRequests(f.fake).size() == 1 && f.fake.requests().last().target == "/v1/events")
            f.writeTokenFile(secondToken); // ...and writes it while the refusal travels
    });
    ConnectionStates states(f.feed);
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() >= 2; }));
    EXPECT_EQ(eventRequests(f.fake).at(0).header("Authorization"), "Bearer " + firstToken);
    EXPECT_EQ(eventRequests(f.fake).at(1).header("Authorization"), "Bearer " + secondToken);
    EXPECT_TRUE(states.seen.contains(refused));
    // The file held a token other than the refused one, so there was no need to ask the keyring.
    EXPECT_EQ(f.keyringReads, 0);
    ASSERT_FALSE(f.sleeps.isEmpty());
    EXPECT_EQ(f.sleeps.first(), 1s);
}

TEST(RunnerFeedFollow, ARefusedTokenIsReplacedFromTheKeyringReadOnceAndNeverShowsLive)
{
    // accepted is what the fake takes and secondBearer what the feed should send after the
    // refusal. They differ in the first two cases, where neither the file nor the keyring has a
    // token the runner would take.
    struct Case
    {
        const char *name;
        std::optional<QString> keyring;
        QByteArray accepted; // the token the runner takes
        QByteArray secondBearer;
    };
    const Case cases[] = {
        {"nothing in the keyring", std::nullopt, secondToken, firstToken},
        {"the same token in the keyring", QString::fromLatin1(firstToken), secondToken, firstToken},
        {"another token in the keyring", QString::fromLatin1(keyringOnlyToken), keyringOnlyToken, keyringOnlyToken},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        f.useLocalRunner(firstToken);
        f.fake.setToken(c.accepted);
        f.keyringToken = c.keyring;
        ConnectionStates states(f.feed);
        f.feed.follow(false);
        ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() >= 2; }));
        EXPECT_EQ(eventRequests(f.fake).at(1).header("Authorization"), "Bearer " + c.secondBearer);
        // Picks the two cases that stay refused. In the third the keyring's token is taken and the
        // stream stays open, so five waits would never come.
        if (c.accepted == secondToken) {
            // Refused again and again: the keyring was asked after the first refusal only,
            // and the runner never showed as connected.
            ASSERT_TRUE(waitUntil([&] { return f.sleeps.size() >= 5; }));
            EXPECT_FALSE(states.wentLive());
            EXPECT_EQ(f.feed.state().runner.connection, refused);
        }
        // Holds for all three cases, whether the keyring had nothing, the refused token or a new
        // one.
        EXPECT_EQ(f.keyringReads, 1);
    }
}

TEST(RunnerFeedFollow, ARunnerElsewhereNeverReceivesTheLocalToken)
{
    FeedFixture f;
    f.useLocalRunner(firstToken);
    // The token is in the file and in the keyring, so neither place may be read for a runner
    // elsewhere.
    f.keyringToken = QString::fromLatin1(firstToken);
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() == 1; }));
    EXPECT_EQ(eventRequests(f.fake).first().header("Authorization"), "Bearer " + firstToken);
    // Requests for the local runner rightly carry the token. One still on its way after the switch
    // would be counted among the remote runner's and fail the check.
    ASSERT_TRUE(connectLoadsRead(f, 1)); // what the connect asks for goes to the runner on this computer

    f.fake.setToken({});
    f.useRemoteRunner(); // the same address, now as a runner elsewhere
    // Where the remote runner's requests begin. Those before it are left out of the check.
    const qsizetype before = f.fake.requests().size();
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() == 2; }));
    ASSERT_TRUE(connectLoadsRead(f, 2));
    // Looks at everything sent since the switch, not only the stream: the loads and the device's
    // registration must leave the token out as well.
    for (qsizetype i = before; i < f.fake.requests().size(); ++i)
        EXPECT_FALSE(f.fake.requests().at(i).hasHeader("Authorization")) << f.fake.requests().at(i).target.constData();
    EXPECT_FALSE(f.feed.followed().runner()->token);
}

// ---- Which runner, and what a new follow keeps ----

TEST(RunnerFeedFollow, FollowingTheSameRunnerAgainDoesNothingAndAForcedFollowKeepsTheMirror)
{
    FeedFixture f;
    f.useRemoteRunner();
    // Counts how often the feed announces a runner. Following the same one again, forced or not,
    // must not add to it.
    int follows = 0;
    f.feed.following().setOnFollow([&follows](bool) { ++follows; });
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() == 1; }));
    ASSERT_TRUE(connectLoadsRead(f, 1));
    EXPECT_EQ(follows, 1);
    // A host the fake never sent. If it is still there after the forced follow, the mirror was
    // neither reset nor loaded anew in between.
    seedStatus(f.feed, [](RunnerStatus &status) { status.runner.host = QStringLiteral("kept"); });
    f.feed.following().setConnection(RunnerConnection::live());
    const qint64 changes = f.feed.followed().runnerChanges();
    const qsizetype requests = f.fake.requests().size();

    f.feed.follow(false);
    ASSERT_TRUE(f.fake.passLaterRequest());
    // An unforced follow of the same runner leaves the stream open, keeps the connection live and
    // starts no wait.
    EXPECT_EQ(f.fake.requests().size(), requests + 1) << "only the test's own request";
    EXPECT_FALSE(f.fake.isClientGone(indexOfEventRequest(f.fake, 0)));
    EXPECT_EQ(f.feed.state().runner.connection, RunnerConnection::live());
    EXPECT_TRUE(f.sleeps.isEmpty());

    // The state goes back to connecting before follow returns, as no event loop runs between the
    // two lines. The host and the count of runner changes stay, because the runner is the same.
    f.feed.follow(true);
    EXPECT_EQ(f.feed.state().runner.connection, RunnerConnection::connecting());
    EXPECT_EQ(f.feed.state().runner.host, QStringLiteral("kept"));
    EXPECT_EQ(f.feed.followed().runnerChanges(), changes);
    ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() == 2; }));
    EXPECT_EQ(follows, 1);
}

TEST(RunnerFeedFollow, SwitchingToAnotherRunnerResetsTheMirror)
{
    FeedFixture f;
    // A second fake has an address of its own, which is what makes this a switch. Its stream is
    // held open so that the feed settles there.
    FakeRunner other;
    other.on("GET", "/v1/status", FakeAnswer::json(200, minimalStatus));
    other.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, "[]"));
    other.on("GET", "/v1/inbox", FakeAnswer::json(200, "[]"));
    other.on("GET", "/v1/events", FakeAnswer::eventStream().hold());
    f.useRemoteRunner();
    QList<bool> follows;
    f.feed.following().setOnFollow([&follows](bool local) { follows.append(local); });
    QList<QList<RunnerMac>> toldMacs;
    f.feed.macSharing().setOnMacs([&toldMacs](const QList<RunnerMac> &macs) { toldMacs.append(macs); });
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() == 1; }));

    // What the old runner gave.
    Job job;
    job.id = QStringLiteral("a");
    job.status = JobStatus::running;
    // From here on each part of the mirror gets something, so that an empty field after the switch
    // means it was reset and not that it was never filled.
    f.feed.following().applyListing({job});
    seedStatus(f.feed, [](RunnerStatus &status) {
        status.runner.host = QStringLiteral("old-host");
        status.cleanup = RunnerStatus::Cleanup{};
    });
    awaitTask(f.feed.following().loadGitHubWork(noGitHubWork));
    f.feed.following().applyRoutines({RunnerRoutine{}});
    RunnerMac mac;
    mac.talvi = QStringLiteral("m");
    f.feed.macSharing().applyMacs({mac});
    RunnerShares::Share share;
    share.grant = QStringLiteral("g");
    f.feed.macSharing().applyShares({share});
    f.feed.macSharing().setRunsOnNext(QStringLiteral("m"));
    // The test keeps its own hold on the token, so it can see after the switch that the refresh
    // was cancelled.
    const CancellationToken macsTask;
    f.feed.macSharing().keepRefresh(macsTask);
    showKept(f.feed);
    // The folder may not exist yet, and the file has to be there before the switch for its removal
    // to mean anything.
    QDir().mkpath(QFileInfo(f.feed.following().keptAnswers().file()).path());
    writePrivateFileAtomically("{}", f.feed.following().keptAnswers().file());
    // Filling the mirror may have moved these counters, so the checks below compare with their
    // values at this point and not with fixed numbers.
    const qint64 changes = f.feed.followed().runnerChanges();
    const qint64 routineChanges = f.feed.state().settings.routineChanges;
    const qint64 switches = f.feed.state().runner.switches;
    SphereStanding::shared().setJoined(QStringLiteral("acme")); // the old runner's workspace
    // SphereStanding is shared by the whole process. This object as the context ends the
    // connection with the test.
    QObject sphereWatch;
    bool sphereForgotten = false;
    QObject::connect(&SphereStanding::shared(), &SphereStanding::runnerSwitched, &sphereWatch,
                     [&] { sphereForgotten = true; });

    // Only the address changes and the follow isn't forced, so the feed has to tell by itself that
    // this is another runner.
    f.settings.setValue(QStringLiteral("runnerURL"), other.base().toString());
    f.feed.follow(false);

    // Everything down to the cancelled token is checked before the event loop runs again. The new
    // runner's answers can't have come yet, so they can't hide something that was left behind.
    EXPECT_EQ(f.feed.followed().runnerChanges(), changes + 1);
    EXPECT_EQ(f.feed.state().runner.switches, switches + 1) << "the views hear of the switch";
    EXPECT_TRUE(sphereForgotten);
    EXPECT_EQ(SphereStanding::shared().joined(), std::nullopt) << "the old runner's workspace goes with it";
    // One announcement for each runner, both as runners elsewhere.
    EXPECT_EQ(follows, QList<bool>({false, false}));
    EXPECT_FALSE(QFile::exists(f.feed.following().keptAnswers().file()));
    EXPECT_FALSE(f.feed.state().runner.showingKept);
    EXPECT_TRUE(f.feed.store().jobs().isEmpty());
    EXPECT_EQ(f.feed.state().working, 0);
    EXPECT_EQ(f.feed.state().runner.host, std::nullopt);
    EXPECT_EQ(f.feed.state().settings.cleanup, std::nullopt);
    EXPECT_FALSE(f.feed.state().settings.gitHubListed);
    // The old runner's routines, computers, shares and choice go with it.
    EXPECT_TRUE(f.feed.state().settings.routines.isEmpty());
    EXPECT_GT(f.feed.state().settings.routineChanges, routineChanges);
    EXPECT_TRUE(f.feed.state().sharing.macs.isEmpty());
    // Whoever listens for the computers is told of the empty list too, and doesn't keep showing
    // the old runner's.
    EXPECT_EQ(toldMacs.last(), QList<RunnerMac>());
    EXPECT_TRUE(f.feed.state().sharing.shares.isEmpty());
    EXPECT_EQ(f.feed.state().sharing.runsOnNext, std::nullopt);
    EXPECT_TRUE(macsTask.isCancelled());

    ASSERT_TRUE(waitUntil([&] { return !other.requests().isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return f.fake.isClientGone(indexOfEventRequest(f.fake, 0)); }));
    ASSERT_FALSE(f.sleeps.isEmpty());
    EXPECT_EQ(f.sleeps.first(), 1s); // a switch connects after one second
}

TEST(RunnerFeedFollow, AnAddressWithoutAHostStartsNoTask)
{
    struct Case
    {
        QString url;
        bool follows;
    };
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral(" \t "), false},
        {QStringLiteral("http://"), false},
        {QStringLiteral("file:///tmp/runner"), false},
        {QStringLiteral("http://exa mple.com"), false},
        {QStringLiteral(" \t%1  "), true}, // the fake's address, trimmed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        FeedFixture f;
        // Only the last case has a place for an address. The spaces and the tab around it stay in
        // the setting, so the feed has to trim them.
        const QString url = c.url.contains(u'%') ? c.url.arg(f.fake.base().toString()) : c.url;
        f.settings.setValue(QStringLiteral("runnerOnThisMac"), false);
        f.settings.setValue(QStringLiteral("runnerURL"), url);
        f.feed.follow(false);
        if (c.follows) {
            EXPECT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() == 1; }));
        } else {
            // By the time the test's own request has passed, a request of the feed's would have
            // arrived as well. This gives the absence of one something to be measured against.
            ASSERT_TRUE(f.fake.passLaterRequest());
            ASSERT_EQ(f.fake.requests().size(), 1) << "only the test's own request";
            EXPECT_TRUE(f.sleeps.isEmpty());
            // The state stays at connecting: no attempt was made, so none has failed and there is
            // no problem to show.
            EXPECT_EQ(f.feed.state().runner.connection, RunnerConnection::connecting());
            EXPECT_FALSE(f.feed.followed().runner());
        }
    }
}

TEST(RunnerFeedFollow, ASecondStartDoesNothing)
{
    FeedFixture f;
    f.useRemoteRunner();
    // Without this the poll's ten minute wait would return at once and be recorded over and over,
    // and a single poll couldn't be told from two.
    f.holdSleeps = true;
    int follows = 0;
    f.feed.following().setOnFollow([&follows](bool) { ++follows; });
    f.feed.start();
    f.feed.start();
    ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() == 1 && f.sleeps.size() == 1; }));
    ASSERT_TRUE(connectLoadsRead(f, 1));
    ASSERT_TRUE(f.fake.passLaterRequest()); // a second follow would have asked by now
    // A second start would have added a second poll, and with it another 600 seconds here, besides
    // a second stream and a second WakeWatch.
    EXPECT_EQ(f.sleeps, Waits({600s})); // one poll of the checks
    EXPECT_EQ(eventRequests(f.fake).size(), 1);
    EXPECT_EQ(f.feed.findChildren<WakeWatch *>().size(), 1);
    EXPECT_EQ(follows, 1);
}

TEST(RunnerFeedFollow, EventsPilingUpPastTheBoundDropTheStreamAndFollowAgain)
{
    const EventQueueBound usual = eventQueueBound();
    // The bound belongs to the whole process, so the usual one has to come back even when a failed
    // ASSERT leaves the test early. Declared before the fixture, the guard runs after the feed is
    // gone.
    const auto restore = qScopeGuard([usual] { setEventQueueBound(usual); });
    // The first number bounds how many events may wait. At 0 the stream is dropped on the very
    // first thing it queues, and the bound on bytes plays no part.
    setEventQueueBound({0, usual.bytes}); // not even the connect fits
    FeedFixture f;
    f.useRemoteRunner();
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() >= 2; }));
    ASSERT_FALSE(f.sleeps.isEmpty());
    EXPECT_EQ(f.sleeps.first(), 1s);
    EXPECT_TRUE(f.fake.isClientGone(indexOfEventRequest(f.fake, 0)));
    // Each attempt meets the same bound, so the feed never gets past it and the problem it shows
    // stays this one.
    EXPECT_TRUE(f.feed.state().runner.connection.isOffline());
    EXPECT_TRUE(f.feed.state().runner.connection.problem.contains(
        QLatin1StringView("more events than Talvo could keep up with")));
}

TEST(RunnerFeedFollow, EventsThatPileUpDuringTheConnectLoadPastTheBoundAreDroppedWithTheStream)
{
    const EventQueueBound usual = eventQueueBound();
    const auto restore = qScopeGuard([usual] { setEventQueueBound(usual); });
    // Three may wait and five arrive, so the bound is passed by events alone while the load still
    // runs.
    setEventQueueBound({3, usual.bytes});
    FeedFixture f;
    // The load waits for the status while five events arrive behind the connect.
    f.fake.on("GET", "/v1/status", FakeAnswer::json(200, minimalStatus).delay(300ms).delayUntil([&f] {
        return !eventRequests(f.fake).isEmpty();
    }));
    QByteArray five;
    // Each of the five is a whole event with a name and no data, ended by the blank line. Sent as
    // one chunk, they arrive together.
    for (int i = 0; i < 5; ++i)
        five += "event: routine\n\n";
    // The stream stays open after the chunk, so the closed client checked below is the feed's
    // doing and not the fake's.
    f.fake.on("GET", "/v1/events", FakeAnswer::eventStream().chunk(five).hold());
    ConnectionStates states(f.feed);
    f.useRemoteRunner();
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return eventRequests(f.fake).size() >= 2; }));
    EXPECT_TRUE(f.fake.isClientGone(indexOfEventRequest(f.fake, 0)));
    ASSERT_FALSE(f.sleeps.isEmpty());
    EXPECT_EQ(f.sleeps.first(), 1s);
    // Searched for among all the states seen, since by the time of the second request the feed may
    // have moved on from the offline state that names the problem.
    EXPECT_TRUE(std::any_of(states.seen.cbegin(), states.seen.cend(), [](const RunnerConnection &c) {
        return c.isOffline() && c.problem.contains(QLatin1StringView("more events than Talvo could keep up with"));
    }));
}

} // namespace
} // namespace talvo::test
