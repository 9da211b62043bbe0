/*
 * Checks what the island controller does when it is built, when it starts, when everything is
 * stopped and when jobs or the runner change. ControllerFixture surrounds it with a fake runner
 * that records requests, a list of start steps and a collector of alerts, and the tests read the
 * effects there. A test that needs a runner prepares the answers and settings first, then follows
 * the runner, and only then acts. Answers arrive through the event loop, so their effects are
 * awaited with waitUntil, while immediate effects are checked right after the call.
 */
#include "controllerfixture.h"
#include "core/feed/feedfollow.h"

#include "core/app/islandmodel.h"
#include "core/app/updater.h"
#include "core/composer/stopallkey.h"
#include "core/composer/voice.h"
#include "core/feed/runnerfeed.h"
#include "core/mac/macchecks.h"
#include "core/platform/sleep.h"
#include "core/records/job.h"
#include "support/awaittask.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// Only the id and the status vary. Both are pasted in without escaping, so they must not contain
// quotes or backslashes.
QByteArray jobJSON(const QByteArray &id, const QByteArray &status)
{
    return R"({"id":")" + id
        + R"(","request":"Fix the upload","agent":"codex","account":"acc",)"
          R"("repo":"brindle/talvo","branch":"talvo/upload","kind":"fix","task":"","status":")"
        + status + R"(","step":"","summary":"","created":"2026-03-01T09:00:00Z"})";
}

// This makes a record for tests that put jobs straight into the feed, with no runner and no JSON
// involved.
Job job(const QString &id, Job::Status status)
{
    Job made;
    made.id = id;
    made.repo = QStringLiteral("brindle/talvo");
    made.status = status;
    return made;
}

// Each entry is the method, a space and the target, in the order the runner recorded them, so a
// test can compare the whole traffic at once.
QList<QByteArray> targets(const FakeRunner &fake)
{
    QList<QByteArray> found;
    for (const RecordedRequest &request : fake.requests())
        found.append(request.method + ' ' + request.target);
    return found;
}

TEST(IslandControllerTest, ConstructionTouchesNothingOutside)
{
    ControllerFixture f;
    // The answers are in place although none should be asked for, so a stray request would be
    // recorded like any normal one.
    f.serveEmptyRunner();
    f.useRemoteRunner();
    // A request construction sent reaches the runner before a later one is answered, and a
    // zero-delay timer it queued has fired by then.
    ASSERT_TRUE(f.fake.passLaterRequest());
    EXPECT_EQ(targets(f.fake), QList<QByteArray>{"DELETE /v1/jobs/later"}) << "only the later one";
    EXPECT_TRUE(f.steps.isEmpty()) << f.steps.join(u", ").toStdString();
    EXPECT_FALSE(f.controller().talkKey().started());
    EXPECT_FALSE(f.controller().stopAllKey().started());
    EXPECT_FALSE(f.controller().updater().started());
    // Comparing addresses shows that the model refers to the controller's own updater, not to a
    // second one with its own state.
    EXPECT_EQ(&f.controller().model().updater(), &f.controller().updater());
    EXPECT_EQ(&f.controller().model().availability(), &f.controller().availability());
}

TEST(IslandControllerTest, StartRunsItsStepsInOrderOnce)
{
    ControllerFixture f;
    f.serveEmptyRunner();
    f.useRemoteRunner();
    // Following also starts the controller, which is why the explicit start() below counts as the
    // second one.
    f.follow();
    // The list is compared whole, so an extra, missing or reordered step fails.
    EXPECT_EQ(f.steps, (QList<QString>{u"power watch"_qs, u"remote"_qs, u"timed loop"_qs}));
    EXPECT_TRUE(f.controller().talkKey().started());
    EXPECT_TRUE(f.controller().stopAllKey().started());
    EXPECT_FALSE(f.controller().updater().started()) << "the application starts the updater itself";

    f.controller().start();
    EXPECT_EQ(f.steps.size(), 3) << "a second start does nothing";
}

TEST(IslandControllerTest, StopAllReportsHowManyJobsStopped)
{
    // `applied` lists the ids expected in the feed at the moment the notification is posted; the
    // first case stops nothing and so expects none.
    struct Case
    {
        QByteArray answer;
        QString title;
        QList<QString> applied;
    };
    const QList<Case> cases{
        {R"({"stopped":0,"jobs":[]})", u"Nothing is running."_qs, {}},
        {R"({"stopped":1,"jobs":[)" + jobJSON("a", "stopped") + "]}", u"Stopped 1 job."_qs, {u"a"_qs}},
        {R"({"stopped":2,"jobs":[)" + jobJSON("a", "stopped") + "," + jobJSON("b", "stopped") + "]}",
         u"Stopped 2 jobs."_qs,
         {u"a"_qs, u"b"_qs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Each case gets a fresh fixture, so jobs and alerts from one case cannot satisfy the
        // next.
        ControllerFixture f;
        f.serveEmptyRunner();
        f.useRemoteRunner();
        f.fake.on("POST", "/v1/stop-all", FakeAnswer::json(200, c.answer));
        f.follow();
        QList<QString> inFeedAtPost;
        // The feed is read inside the callback. Looking after the wait would only show that the
        // jobs arrived at some point, not that they came before the notification.
        f.alerts.onPost = [&](const Alert &) {
            for (const Job &held : f.controller().feed().store().jobs())
                inFeedAtPost.append(held.id);
        };
        f.controller().stopAllAgents();
        ASSERT_TRUE(waitUntil([&] { return !f.alerts.shown.isEmpty(); }));
        EXPECT_EQ(f.alerts.titles(), QList<QString>{c.title});
        EXPECT_EQ(f.alerts.shown.first().id, u"stop-all"_qs);
        EXPECT_EQ(f.alerts.shown.first().thread, u"jobs"_qs);
        EXPECT_TRUE(f.alerts.shown.first().body.isEmpty());
        // The order of jobs in the store is not what is tested, so the ids are sorted to match the
        // alphabetical lists in the cases.
        std::sort(inFeedAtPost.begin(), inFeedAtPost.end());
        EXPECT_EQ(inFeedAtPost, c.applied) << "returned jobs reach the feed before the notification";
    }
}

// Jobs stopped by the runner the user switched away from while the stop waited stay out of
// the new runner's mirror; the notification still says what happened.
TEST(IslandControllerTest, JobsStoppedByARunnerSwitchedAwayFromStayOut)
{
    ControllerFixture f;
    f.serveEmptyRunner();
    f.useRemoteRunner();
    // The delay keeps the answer back long enough for the switch to happen while the stop is still
    // waiting.
    f.fake.on("POST", "/v1/stop-all",
              FakeAnswer::json(200, R"({"stopped":1,"jobs":[)" + jobJSON("a", "stopped") + "]}").delay(200ms));
    f.follow();
    const auto stopAllAsked = [&] {
        for (const RecordedRequest &request : f.fake.requests()) {
            if (request.target == "/v1/stop-all")
                return true;
        }
        return false;
    };
    f.controller().stopAllAgents();
    // The request must have reached the first runner before the switch, or the test would not
    // cover an answer that comes from the runner left behind.
    ASSERT_TRUE(waitUntil(stopAllAsked));
    f.controller().feed().followed().switchRunner();
    ASSERT_TRUE(waitUntil([&] { return !f.alerts.shown.isEmpty(); }));
    EXPECT_EQ(f.alerts.titles(), QList<QString>{u"Stopped 1 job."_qs});
    EXPECT_TRUE(f.controller().feed().store().jobs().isEmpty());
}

TEST(IslandControllerTest, StopAllWithoutARunnerOrWithARefusedPort)
{
    {
        ControllerFixture f; // the runner on this computer, with no token: no runner yet
        f.settings.setValue(QStringLiteral("runnerOnThisMac"), true);
        f.controller().stopAllAgents();
        ASSERT_TRUE(waitUntil([&] { return !f.alerts.shown.isEmpty(); }));
        EXPECT_EQ(f.alerts.titles(), QList<QString>{u"Nothing is running."_qs});
    }
    {
        ControllerFixture f;
        f.serveEmptyRunner();
        f.useRemoteRunner();
        f.follow();
        // Listening on a free port yields a real number, and the end of the inner block closes the
        // listener again. Nothing accepts connections there afterwards, so the stop is refused
        // rather than left to time out.
        quint16 closed = 0;
        {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
            closed = probe.serverPort();
        }
        f.settings.setValue(QStringLiteral("runnerURL"), QStringLiteral("http://127.0.0.1:%1").arg(closed));
        // The new address reaches the followed runner some time after the setting changes. Without
        // this wait the stop could still go to the fake runner and succeed.
        ASSERT_TRUE(waitUntil([&] { return f.controller().feed().followed().runner()->base.port() == closed; }));
        f.controller().stopAllAgents();
        ASSERT_TRUE(waitUntil([&] { return !f.alerts.shown.isEmpty(); }));
        // Only the start is compared, because the rest is the network error's own text.
        EXPECT_TRUE(f.alerts.titles().constFirst().startsWith(u"Couldn't reach the runner: "_qs))
            << f.alerts.titles().constFirst().toStdString();
    }
}

TEST(IslandControllerTest, StopAllCancelsAHandsFreeTalkFirstButOnlyMarksAHeldKey)
{
    // In both modes the turn is marked as stopped and ended. Only the hands-free talk is
    // cancelled; a held key keeps the model listening.
    for (const bool handsFree : {true, false}) {
        SCOPED_TRACE(handsFree ? "hands-free" : "key held");
        ControllerFixture f;
        f.serveEmptyRunner();
        f.useRemoteRunner();
        f.fake.on("POST", "/v1/stop-all", FakeAnswer::json(200, R"({"stopped":0,"jobs":[]})"));
        f.follow();
        IslandController &c = f.controller();
        c.handleTalkKey(TalkKey::Event::start(TalkKey::Key::controlOption));
        c.talkKey().setTalking(true);
        c.talkKey().setHandsFree(handsFree);
        const qsizetype before = f.fake.requests().size();
        // Starting with true makes the hands-free case fail if the stop request is never seen,
        // since that case expects false.
        bool listeningAtRequest = true;
        // The state is sampled when the runner receives the request, which proves the order of
        // cancel and request and not just the final state.
        QObject::connect(&f.fake, &FakeRunner::requestReceived, [&] {
            if (f.fake.requests().constLast().target == "/v1/stop-all")
                listeningAtRequest = c.model().listening();
        });

        c.stopAllAgents();
        EXPECT_TRUE(c.talkTurn().stoppedSinceSend);
        EXPECT_TRUE(c.talkTurn().endedSinceSend);
        // There is no wait after stopAllAgents(), so the cancel has to happen within the call
        // itself.
        EXPECT_EQ(c.model().listening(), !handsFree) << "the cancel comes before the request is sent";
        EXPECT_EQ(c.model().voice().phase() == Voice::Phase::idle, handsFree);
        ASSERT_TRUE(waitUntil([&] { return f.fake.requests().size() > before; }));
        EXPECT_EQ(listeningAtRequest, !handsFree);
    }
}

TEST(IslandControllerTest, KeepAwakeFollowsEveryChangeOfJobsAndPlace)
{
    ControllerFixture f; // no runner: the feed never follows, the test sets its state
    IslandController &c = f.controller();
    RunnerFeed &feed = c.feed();
    c.start();
    EXPECT_FALSE(c.availability().runningJobs());

    // The steps build on each other, so their order matters. Job a runs elsewhere: not awake. The
    // runner comes home: awake. Job a finishes: not awake. Queued job b arrives: awake, until the
    // runner leaves, and again once it returns. Awake thus needs both an unfinished job and a
    // runner on this computer.
    struct Step
    {
        const char *what;
        std::function<void()> change;
        bool awake;
    };
    const QList<Step> steps{
        {"running jobs elsewhere", [&] { feed.following().applyListing({job(u"a"_qs, Job::Status::running)}); }, false},
        {"the runner comes home", [&] { feed.following().point(feed.followed().url(), true); }, true},
        {"the job finishes", [&] { feed.following().applyListing({job(u"a"_qs, Job::Status::done)}); }, false},
        {"a queued job", [&] { feed.following().applyListing({job(u"b"_qs, Job::Status::queued)}); }, true},
        {"the runner leaves", [&] { feed.following().point(feed.followed().url(), false); }, false},
        {"back again", [&] { feed.following().point(feed.followed().url(), true); }, true},
    };
    for (const Step &step : steps) {
        step.change();
        // The check follows each change directly, so the controller has to react within the change
        // and not on a later timer.
        EXPECT_EQ(c.availability().runningJobs(), step.awake) << step.what;
    }
}

TEST(IslandControllerTest, AMacCheckRunningHereKeepsTheComputerAwakeWhereverTheRunnerIs)
{
    ControllerFixture f;
    f.settings.setValue(QStringLiteral("runMergeChecks"), true);
    IslandController &c = f.controller();
    c.start();
    CancellationToken checkEnds;
    // The real check is replaced by an hour's sleep that ends early only through the token, so the
    // test decides when the check finishes.
    c.feed().checks().setRun([checkEnds](Runner) { return sleepFor(std::chrono::hours(1), checkEnds); });

    // The feed has no runner and no jobs here, so the running check is the only possible reason to
    // stay awake.
    c.feed().checks().runNext(f.fake.runner());
    EXPECT_TRUE(c.availability().runningJobs());
    EXPECT_TRUE(c.updater().busy()) << "a restart waits for the check";
    checkEnds.cancel();
    // Cancelling does not clear the busy state at once; the sleeping task first has to resume and
    // finish in the event loop.
    ASSERT_TRUE(waitUntil([&] { return !c.feed().checks().busy(); }));
    EXPECT_FALSE(c.availability().runningJobs());
    EXPECT_FALSE(c.updater().busy());
}

TEST(IslandControllerTest, AStopAllAnsweredAfterTheControllerWentPostsNothing)
{
    ControllerFixture f;
    f.serveEmptyRunner();
    f.useRemoteRunner();
    // The delay leaves time to destroy the controller after the request has arrived and before the
    // answer goes out.
    f.fake.on("POST", "/v1/stop-all", FakeAnswer::json(200, R"({"stopped":0,"jobs":[]})").delay(100ms));
    f.follow();
    f.controller().stopAllAgents();
    ASSERT_TRUE(waitUntil([&] { return targets(f.fake).contains("POST /v1/stop-all"); }));
    // From here on f.controller() must not be used. The alerts belong to the fixture, so they can
    // still be read after the controller is gone.
    f.made.reset();
    // The answer has been read, and what follows it on the client has run.
    ASSERT_TRUE(waitUntil([&] { return f.fake.isEveryClientGone(); }));
    spinFor(0ms);
    EXPECT_TRUE(f.alerts.shown.isEmpty());
}

} // namespace
} // namespace talvo::test
