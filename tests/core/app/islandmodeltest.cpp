/*
 * Drives an IslandModel inside a controller fixture whose runner is a fake HTTP server. The talk
 * tests script the runner's answers, send talks, cancels and stops, and wait in the event loop
 * until the recorded requests and the collected replies have settled. The summary tests mostly
 * leave the network out: they put jobs, inbox items, notices and turns straight into the feed and
 * read what the model derives from them. Delays and conditions on the fake's answers decide which
 * of two racing events comes first, so the order of steps in a test matters.
 */
#include "controllerfixture.h"
#include "core/feed/feedfollow.h"
#include "core/feed/feedpermissions.h"

#include "core/app/islandmodel.h"
#include "core/composer/tray.h"
#include "core/feed/alertplace.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/runnerfeed.h"
#include "core/records/api/jobextras.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/job.h"
#include "core/records/worklist.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/inertloginitem.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// The model's clock in SummaryTest and the base of every date the helpers below make, so snoozes
// don't depend on the machine's clock.
const QDateTime islandNow(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());

const QByteArray replyJSON = R"({"kind":"reply","text":"On it.","jobs":[],"conversation":"c1"})";
// The words said and the question's own text differ, so a test can tell which of the two reaches
// the reply callback.
const QByteArray questionJSON =
    R"({"kind":"question","said":"I can fix it two ways.","question":{"text":"Which branch?","options":["main","dev"]},"conversation":"c1"})";

class TalkTest : public testing::Test
{
protected:
    TalkTest()
    {
        f.serveEmptyRunner();
        f.useRemoteRunner();
        f.follow();
        model().setOnReply([this](const QString &text, bool spoken) { replies.append({text, spoken}); });
    }
    IslandModel &model() { return f.controller().model(); }

    ControllerFixture f;
    // Each reply's text, with true when the talk was spoken: ask() gives true, send() and answer()
    // give false.
    QList<std::pair<QString, bool>> replies;
};

TEST_F(TalkTest, TwoQuickTalksBothReachTheRunnerAndOnlyTheSecondAnswerApplies)
{
    f.fake.on("POST", "/v1/plans", FakeAnswer::json(200, replyJSON).delay(150ms));
    model().send(QStringLiteral("Fix the upload"));
    model().send(QStringLiteral("And the retry"));
    EXPECT_EQ(model().talk(), DeskTalk{DeskTalk::ThinkingCase{u"And the retry"_qs}});

    ASSERT_TRUE(waitUntil([&] { return !replies.isEmpty(); }));
    // Both answers have come, the first talk's too.
    ASSERT_TRUE(
        waitUntil([&] { return f.fake.count("POST", "/v1/plans") == 2 && f.fake.isEveryClientGone("/v1/plans"); }));
    // Both talks get the same text, so the single entry is what shows that one answer was dropped.
    EXPECT_EQ(replies, (QList<std::pair<QString, bool>>{{u"On it."_qs, false}}));
    EXPECT_EQ(model().talk(), DeskTalk{DeskTalk::ReplyCase{u"On it."_qs}});
}

TEST_F(TalkTest, ACancelReachesTheRunnerBeforeTheNextTalkAndItsLateAnswerIsDropped)
{
    // The plan's answer falls due after 100 ms, while the cancel, sent later and answered after
    // 150 ms, is still open: a late answer to a cancelled talk.
    f.fake.on("POST", "/v1/plans", FakeAnswer::json(200, replyJSON).delay(100ms));
    f.fake.on("POST", "/v1/plans/cancel", FakeAnswer(200).delay(150ms));
    model().ask(QStringLiteral("Fix the upload"));
    // Without this wait the cancel could go out before the runner had any plan, and the order
    // checked below would mean nothing.
    ASSERT_TRUE(waitUntil([&] { return f.fake.count("POST", "/v1/plans") == 1; }));
    model().cancelTalk();
    EXPECT_EQ(model().talk(), DeskTalk{});
    model().ask(QStringLiteral("Fix the retry instead"));

    ASSERT_TRUE(waitUntil([&] { return f.fake.count("POST", "/v1/plans") == 2; }));
    QList<QByteArray> order;
    // The follow sends requests of its own in between; the prefix keeps the plans and the cancel,
    // and leaves those out.
    for (const RecordedRequest &request : f.fake.requests()) {
        if (request.target.startsWith("/v1/plans"))
            order.append(request.target);
    }
    EXPECT_EQ(order, (QList<QByteArray>{"/v1/plans", "/v1/plans/cancel", "/v1/plans"}));
    // A wait for the first reply alone could end before a wrongly kept second one arrived, so the
    // plan requests must be over too.
    ASSERT_TRUE(waitUntil([&] { return !replies.isEmpty() && f.fake.isEveryClientGone("/v1/plans"); }));
    EXPECT_EQ(replies.size(), 1) << "the cancelled talk's answer is dropped";
    EXPECT_TRUE(replies.constFirst().second) << "a spoken talk";
}

TEST_F(TalkTest, BlankAndCancelPhrasesNeverReachThePlanner)
{
    f.fake.on("POST", "/v1/plans/cancel", FakeAnswer(200));
    // A filled tray tells the two cases apart: blank text keeps j1, a cancel phrase removes it.
    model().tray().setTasks({u"j1"_qs});
    model().send(QStringLiteral("  \n"));
    EXPECT_EQ(model().tray().tasks(), QList<QString>{u"j1"_qs}) << "a blank send leaves the tray alone";
    EXPECT_EQ(model().asking(), 0);

    model().send(QStringLiteral("never mind"));
    EXPECT_TRUE(model().tray().tasks().isEmpty()) << "a cancel phrase still empties the tray";
    EXPECT_EQ(model().asking(), 1);
    ASSERT_TRUE(waitUntil([&] { return f.fake.count("POST", "/v1/plans/cancel") == 1; }));
    EXPECT_EQ(f.fake.count("POST", "/v1/plans"), 0);
}

TEST_F(TalkTest, AQuestionPassesItsOwnTextAndAFailurePassesItsSentence)
{
    f.fake.on("POST", "/v1/plans", FakeAnswer::json(200, questionJSON));
    model().ask(QStringLiteral("Fix the upload"));
    ASSERT_TRUE(waitUntil([&] { return !replies.isEmpty(); }));
    EXPECT_EQ(replies.constLast().first, u"Which branch?"_qs);
    const auto *question = std::get_if<DeskTalk::QuestionCase>(&model().talk().value);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->said, u"I can fix it two ways."_qs);

    f.fake.on("POST", "/v1/plans", FakeAnswer::json(503, R"({"error":"The planner is busy."})"));
    model().answer(QStringLiteral("main"), question->said, question->question.text);
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 2; }));
    // The sentence comes from the error field of the 503 body, not from a text for the status.
    EXPECT_EQ(replies.constLast(), std::make_pair(u"The planner is busy."_qs, false));
    // The follow may ask for more after the plan went out: read the last plan sent.
    const auto plans = std::find_if(f.fake.requests().rbegin(), f.fake.requests().rend(),
                                    [](const RecordedRequest &request) { return request.target == "/v1/plans"; });
    ASSERT_NE(plans, f.fake.requests().rend());
    EXPECT_TRUE(plans->body.contains("(Talvo asked: Which branch? The user answered: main)"));
}

TEST_F(TalkTest, AnAnswerForAGoneModelIsDropped)
{
    f.fake.on("POST", "/v1/plans", FakeAnswer::json(200, replyJSON).delay(100ms));
    model().ask(QStringLiteral("Fix the upload"));
    ASSERT_TRUE(waitUntil([&] { return f.fake.count("POST", "/v1/plans") == 1; }));
    // Frees the model, so model() is not usable from here on; replies belongs to the test and can
    // still be read.
    f.made.reset();
    // The answer arrives for nobody; nothing may touch the freed model.
    ASSERT_TRUE(waitUntil([&] { return f.fake.isEveryClientGone("/v1/plans"); }));
    EXPECT_TRUE(replies.isEmpty());
}

TEST_F(TalkTest, StoppingAJobAppliesTheAnswerAndDropsAJobTheRunnerLost)
{
    Job held;
    held.id = u"j1"_qs;
    held.repo = u"brindle/talvo"_qs;
    held.status = JobStatus::running;
    Job other = held;
    other.id = u"j2"_qs;
    f.controller().feed().following().applyListing({held, other});
    f.fake.on("POST", "/v1/jobs/j1/stop",
              FakeAnswer::json(200,
                               R"({"id":"j1","request":"Fix it","agent":"codex","account":"acc",)"
                               R"("repo":"brindle/talvo","branch":"b","kind":"fix","task":"","status":"stopped",)"
                               R"("step":"","summary":"","created":"2026-03-01T09:00:00Z"})"));
    f.fake.on("POST", "/v1/jobs/j2/stop", FakeAnswer::json(404, R"({"error":"No such job."})"));

    // The 200 body holds the whole job, and its status replaces running in the row j1 already has.
    awaitTask(model().stop(u"j1"_qs));
    ASSERT_EQ(f.controller().feed().store().jobs().size(), 2);
    EXPECT_EQ(f.controller().feed().store().jobs().at(0).status, JobStatus::stopped);
    // A 404 ends without an exception here: stop() takes the job out of the mirror instead.
    awaitTask(model().stop(u"j2"_qs));
    ASSERT_EQ(f.controller().feed().store().jobs().size(), 1) << "the runner no longer knows j2";
    EXPECT_EQ(f.controller().feed().store().jobs().at(0).id, u"j1"_qs);
}

// A stop the runner refuses tells its sentence to the view that asked, and keeps the job;
// stop() is the same without a word.
TEST_F(TalkTest, ARefusedStopTellsItsSentence)
{
    Job held;
    held.id = u"j1"_qs;
    held.repo = u"brindle/talvo"_qs;
    held.status = JobStatus::running;
    f.controller().feed().following().applyListing({held});
    f.fake.on("POST", "/v1/jobs/j1/stop", FakeAnswer::json(409, R"({"error":"It is already stopping."})"));

    try {
        awaitTask(model().stopJob(u"j1"_qs));
        // Reached only when nothing was thrown; ADD_FAILURE() records that and lets the checks on
        // stop() run too.
        ADD_FAILURE() << "the refusal was swallowed";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.sentence(), u"It is already stopping."_qs);
        EXPECT_EQ(error.status(), 409);
    }
    // The fake still answers 409. An exception leaving this wait would fail the test, and a
    // refusal, unlike a 404, must leave the job in the mirror.
    awaitTask(model().stop(u"j1"_qs));
    ASSERT_EQ(f.controller().feed().store().jobs().size(), 1);
    EXPECT_EQ(f.controller().feed().store().jobs().at(0).status, JobStatus::running);
}

// The runner the user switched away from while a stop waited neither changes the job nor
// takes it out of the new runner's mirror.
TEST_F(TalkTest, AStopAnsweredByARunnerSwitchedAwayFromChangesNothing)
{
    Job held;
    held.id = u"j1"_qs;
    held.repo = u"brindle/talvo"_qs;
    held.status = JobStatus::running;
    RunnerFeed &feed = f.controller().feed();
    feed.following().applyListing({held});
    const QByteArray stopped = R"({"id":"j1","request":"Fix it","agent":"codex","account":"acc",)"
                               R"("repo":"brindle/talvo","branch":"b","kind":"fix","task":"","status":"stopped",)"
                               R"("step":"","summary":"","created":"2026-03-01T09:00:00Z"})";
    const auto stopsAsked = [&] { return f.fake.count("POST", "/v1/jobs/j1/stop"); };
    // Either answer would show if it were applied: 200 would turn j1 to stopped, 404 would remove
    // it.
    for (const int status : {200, 404}) {
        SCOPED_TRACE(status);
        const JobRows before = feed.store().jobs();
        // Answered only once the runner was switched.
        const auto switched = std::make_shared<bool>(false);
        // The flag is shared with the fake's condition, which may outlive this round of the loop.
        f.fake.on("POST", "/v1/jobs/j1/stop",
                  FakeAnswer::json(status, status == 200 ? stopped : QByteArray(R"({"error":"No such job."})"))
                      .delayUntil([switched] { return *switched; }));
        const qsizetype sent = stopsAsked();
        // A QCoro task starts running when called, so the stop is sent here although it is awaited
        // only after the switch.
        QCoro::Task<> stopping = model().stop(u"j1"_qs);
        // The request must have arrived before the switch; otherwise the stop might go to the new
        // runner, or not go at all.
        ASSERT_TRUE(waitUntil([&] { return stopsAsked() == sent + 1; }));
        // Switching before the answer is released is the heart of the test: the other way round,
        // the answer could still be applied.
        feed.followed().switchRunner();
        *switched = true;
        awaitTask(std::move(stopping));
        EXPECT_EQ(feed.store().jobs(), before);
    }
}

// ---- Summary values ----

Job islandJob(const QString &id, JobStatus status)
{
    Job made;
    made.id = id;
    made.repo = QStringLiteral("brindle/talvo");
    made.status = status;
    made.created = islandNow.addSecs(-600);
    return made;
}

InboxItem item(const QString &id, const QString &jobID)
{
    InboxItem made;
    made.id = id;
    made.job = jobID;
    made.kind = InboxItem::Kind::question;
    made.created = islandNow.addSecs(-60);
    return made;
}

// Neither snoozed nor done, since later and done stay unset; a test sets them for those cases.
WatchNotice notice(const QString &id, const QString &kind, const QString &jobID)
{
    WatchNotice made;
    made.id = id;
    made.kind = kind;
    made.job = jobID;
    made.created = islandNow.addSecs(-60);
    return made;
}

// Feeds the model by hand and fixes its clock, so the derived counts and lines depend only on what
// the test put in.
class SummaryTest : public testing::Test
{
protected:
    SummaryTest()
    {
        model().setTime([] { return islandNow; });
    }
    IslandModel &model() { return f.controller().model(); }
    RunnerFeed &feed() { return f.controller().feed(); }

    ControllerFixture f;
};

TEST_F(SummaryTest, NeedsYouCountsEachJobOnceAndSkipsGitHubAndSnoozedNotices)
{
    Job failed = islandJob(u"j1"_qs, JobStatus::failed);
    Job running = islandJob(u"j2"_qs, JobStatus::running);
    feed().following().applyListing({failed, running});
    EXPECT_EQ(model().needsYouCount(), 1);

    feed().inbox().applyListing({item(u"i1"_qs, u"j1"_qs), item(u"i2"_qs, QString()), item(u"i3"_qs, u"j2"_qs)}, {});
    EXPECT_EQ(model().needsYouCount(), 3) << "j1 through its job and its item once, i2, j2";

    WatchNotice snoozed = notice(u"n3"_qs, u"watch"_qs, QString());
    snoozed.later = islandNow.addDays(1);
    WatchNotice done = notice(u"n4"_qs, u"watch"_qs, QString());
    done.done = islandNow;
    // Of the five, only n5 adds to the three counted so far: n1 is from GitHub, n3 is put off for
    // a day, n4 is done, and n2 points at j2, already counted through i3.
    feed().inbox().replaceNotices({notice(u"n1"_qs, u"github"_qs, QString()), notice(u"n2"_qs, u"watch"_qs, u"j2"_qs),
                                   snoozed, done, notice(u"n5"_qs, u"watch"_qs, QString())});
    EXPECT_EQ(model().needsYouCount(), 4) << "n2 is j2 again; n5 counts on its own";
}

// Each step adds a state and clears none, so at the end a running job, a thinking talk and
// listening hold at once and the activity shows which one wins.
TEST_F(SummaryTest, ActivityPrefersListeningThenThinkingThenWork)
{
    EXPECT_EQ(model().activity(), u"idle"_qs);
    feed().following().applyListing({islandJob(u"j1"_qs, JobStatus::running)});
    EXPECT_EQ(model().activity(), u"working"_qs);
    model().setTalk({DeskTalk::ThinkingCase{u"Fix it"_qs}});
    EXPECT_EQ(model().activity(), u"loading"_qs);
    model().setListening(true);
    EXPECT_EQ(model().activity(), u"listening"_qs);
}

TEST_F(SummaryTest, UnreadReplyFollowsTheNewestAssistantTurn)
{
    EXPECT_FALSE(model().hasUnreadReply()) << "no assistant turn yet";
    // With no assistant turn to mark, the read mark stays unset.
    model().markReplyRead();
    EXPECT_FALSE(model().readReply());

    Turn said;
    said.id = u"t1"_qs;
    said.date = islandNow;
    said.who = Turn::Who::talvo;
    said.text = u"On it."_qs;
    said.conversation = u"c1"_qs;
    feed().conversation().applyTurn(said, TurnExtras{});
    EXPECT_TRUE(model().hasUnreadReply());
    model().markReplyRead();
    EXPECT_FALSE(model().hasUnreadReply());

    Turn newer = said;
    // A new id and a later date make t2 the newest turn, and the mark left on t1 does not cover
    // it.
    newer.id = u"t2"_qs;
    newer.date = islandNow.addSecs(5);
    feed().conversation().applyTurn(newer, TurnExtras{});
    EXPECT_TRUE(model().hasUnreadReply());
}

TEST(WorkListTest, SummaryLineSaysCountsThenTheSummary)
{
    struct Case
    {
        qint64 working, waiting;
        std::optional<QString> summary;
        QString line;
    };
    // With no work at all the line is the summary alone, or "All quiet." Otherwise the counts come
    // first, and a missing summary becomes "Nothing needs you." The summary is passed without its
    // full stop, which the line adds.
    const QList<Case> cases{
        {0, 0, std::nullopt, u"All quiet."_qs},
        {0, 0, u"1 job failed"_qs, u"1 job failed."_qs},
        {1, 0, std::nullopt, u"1 agent is working. Nothing needs you."_qs},
        {1, 2, std::nullopt, u"1 agent is working, 2 waiting. Nothing needs you."_qs},
        {3, 0, u"1 job failed"_qs, u"3 agents are working. 1 job failed."_qs},
        {3, 1, std::nullopt, u"3 agents are working, 1 waiting. Nothing needs you."_qs},
        {0, 1, std::nullopt, u"1 job is waiting. Nothing needs you."_qs},
        {0, 4, u"2 jobs are ready to publish"_qs, u"4 jobs are waiting. 2 jobs are ready to publish."_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WorkList::summaryLine(c.working, c.waiting, c.summary), c.line);
}

TEST_F(SummaryTest, MenuStatusCountsWorkAndSumsUpWhatWaits)
{
    EXPECT_EQ(model().menuStatus(), u"All quiet."_qs);
    feed().following().applyListing({islandJob(u"j1"_qs, JobStatus::failed), islandJob(u"j2"_qs, JobStatus::running)});
    EXPECT_EQ(model().menuStatus(),
              WorkList::summaryLine(feed().state().working, feed().state().waiting, u"1 job failed"_qs));
    // Spelled out as well, so a mistake in summaryLine() can't hide by being on both sides of the
    // comparison above.
    EXPECT_TRUE(model().menuStatus().endsWith(u" 1 job failed."_qs)) << model().menuStatus().toStdString();
}

// Until the runner answers, the summary of the answers kept from the last run first says
// that Talvo is reaching the runner, or that it can't, and nothing says all is quiet; the
// runner's answer ends that.
TEST(IslandModelSummary, TheKeptSummarySaysTheRunnerIsBeingReachedUntilItAnswers)
{
    struct Case
    {
        const char *name;
        bool refused; // a closed port, else a runner that answers after a while
        bool kept; // a job kept from the last run
        QString line;
    };
    const QList<Case> cases{
        {"a runner that does not answer yet", false, true,
         u"Connecting to the runner\u2026 1 agent is working. Nothing needs you."_qs},
        {"a refused connection", true, true,
         u"Talvo can't reach the runner. 1 agent is working. Nothing needs you."_qs},
        {"a refused connection with nothing kept", true, false, u"Talvo can't reach the runner."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the fixture so that it outlives it: the fake's condition holds a
        // reference to it.
        bool seen = false; // the runner answers once the line before its answer was seen
        ControllerFixture f;
        f.serveEmptyRunner();
        // Holding back the event stream keeps the connecting line up until the test has seen it;
        // without that the runner could answer first.
        f.fake.on("GET", "/v1/events", FakeAnswer::eventStream().delayUntil([&seen] { return seen; }).hold());
        const QString url = c.refused ? u"http://127.0.0.1:%1"_qs.arg(closedLoopbackPort()) : f.fake.base().toString();
        RunnerFeed &feed = f.controller().feed();
        IslandModel &model = f.controller().model();
        if (c.kept) {
            // Kept under the same address the settings name below, and before start(), so the
            // model finds it as the last run's answer.
            awaitTask(feed.following().keptAnswers().keep(
                KeptAnswers::Kept{url, serializeJson(QJsonArray{encodeJson(islandJob(u"j1"_qs, JobStatus::running))}),
                                  std::nullopt, std::nullopt}));
        }
        // Both settings must be in place before start(), so that it follows the runner at url and
        // not one on this machine.
        f.settings.setValue(u"runnerOnThisMac"_qs, false);
        f.settings.setValue(u"runnerURL"_qs, url);
        QSignalSpy told(&model, &IslandModel::menuLinesChanged);
        f.controller().start();
        ASSERT_TRUE(waitUntil([&] { return model.menuStatus() == c.line; })) << model.menuStatus().toStdString();
        EXPECT_FALSE(told.isEmpty());
        seen = true;
        if (c.refused)
            continue;
        // The runner answers: its own summary, with nothing before it.
        ASSERT_TRUE(waitUntil([&] { return feed.state().runner.connection.isLive(); }));
        ASSERT_TRUE(waitUntil([&] {
            return model.menuStatus()
                == WorkList::summaryLine(feed.state().working, feed.state().waiting, std::nullopt);
        })) << model.menuStatus().toStdString();
    }
}

TEST_F(SummaryTest, TheMenuLinesAreToldOnceForTheChangesOfOneTurn)
{
    int told = 0;
    QObject::connect(&model(), &IslandModel::menuLinesChanged, [&told] { ++told; });
    // The jobs, the counts and the inbox change within one turn of the event loop.
    feed().following().applyListing({islandJob(u"j1"_qs, JobStatus::failed), islandJob(u"j2"_qs, JobStatus::running)});
    feed().inbox().applyListing({item(u"i1"_qs, u"j1"_qs)}, {});
    // Still zero inside the same turn: the signal waits for the event loop, which is what lets
    // several changes share one.
    EXPECT_EQ(told, 0);
    ASSERT_TRUE(waitUntil([&] { return told > 0; }));
    // Whatever the changes queued for the loop's next turns comes before a turn queued now.
    ASSERT_TRUE(passTimer(0ms));
    EXPECT_EQ(told, 1);
}

TEST_F(SummaryTest, AJobsConversationIsFoundInTheThreadUntilTheListIsServed)
{
    Turn said;
    said.who = Turn::Who::talvo;
    said.text = u"Started it."_qs;
    said.jobs = QList<QString>{u"j1"_qs};
    said.conversation = u"c1"_qs;
    feed().conversation().applyTurn(said, TurnExtras{});
    RunnerJobExtras extras;
    extras.conversation = u"c9"_qs;
    feed().permissions().setExtrasEntry(u"j2"_qs, extras);

    EXPECT_TRUE(model().hasConversation(u"j1"_qs)) << "a shown turn lists it";
    EXPECT_FALSE(model().hasConversation(u"j2"_qs)) << "the extras count only once the list is served";
    model().openConversation(u"j2"_qs);
    // Asking to open a conversation the model can't find yet leaves the list hidden.
    EXPECT_FALSE(feed().conversations().shown());

    RunnerConversation listed;
    listed.id = u"c9"_qs;
    listed.title = u"Uploads"_qs;
    listed.lastActivity = islandNow;
    // From here on a job's conversation is looked up through its extras and must be in the served
    // list; the turn that named j1 no longer counts.
    feed().conversations().apply(QList<RunnerConversation>{listed});
    EXPECT_FALSE(model().hasConversation(u"j1"_qs)) << "the served list decides now";
    EXPECT_TRUE(model().hasConversation(u"j2"_qs));
    EXPECT_EQ(model().conversationID(u"j2"_qs), u"c9"_qs);
    extras.conversation = u"gone"_qs;
    feed().permissions().setExtrasEntry(u"j3"_qs, extras);
    EXPECT_FALSE(model().hasConversation(u"j3"_qs)) << "a conversation the list lacks";
}

TEST_F(SummaryTest, TheFeedAsksTheModelWhatIsOnScreen)
{
    // The callback reads this variable at each call, so the test moves the window by assigning it.
    // While it is empty no place matches.
    std::optional<AlertPlace> shown;
    model().setWindowShows([&](const AlertPlace &place) { return place == shown; });
    // Both jobs are marked as on screen, yet only the window's place holds back an alert: j2 is
    // still notified below.
    model().setJobOnScreen(u"j1"_qs, true);
    model().setJobOnScreen(u"j2"_qs, true);
    feed().following().applyListing({islandJob(u"j1"_qs, JobStatus::running), islandJob(u"j2"_qs, JobStatus::running)});
    feed().jobAlerts().refresh(); // what the jobs stand at now is known, not news
    feed().following().applyListing({islandJob(u"j1"_qs, JobStatus::failed), islandJob(u"j2"_qs, JobStatus::failed)});

    shown = AlertPlace::job(u"j1"_qs);
    feed().jobAlerts().refresh();
    ASSERT_EQ(f.alerts.shown.size(), 1) << "the job the window shows is not notified";
    EXPECT_EQ(f.alerts.shown.constFirst().id, u"j2"_qs);

    // Dropping j2 with the runner's 404 also takes it out of the set filled above; j1 stays.
    feed().jobs().dropGone(u"j2"_qs, 404);
    EXPECT_EQ(model().jobsOnScreen(), QSet<QString>{u"j1"_qs}) << "a job the runner lost leaves the screen";
}

} // namespace
} // namespace talvo::test
