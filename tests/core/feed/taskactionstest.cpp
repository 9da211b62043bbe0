/*
 * Runs the operations a person can take on one job against a scripted runner, and checks three
 * things: the request that goes out, the sentence a refusal gives, and what the feed holds
 * afterwards. A shared fixture points a feed at the fake runner and puts one job in it. A test
 * scripts its answers by method and encoded path, runs an operation to its end on a handle made of
 * the feed and a job id, then reads the recorded requests and the feed's state. Answers have to be
 * scripted before the operation that asks for them, and recorded requests pile up within a test.
 */
#include "core/app/taskactions.h"
#include "feedfixture.h"

#include "core/feed/feedpermissions.h"
#include "core/records/coding/json.h"
#include "core/records/jobfixture.h"
#include "core/records/modeldefaults.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/feedseed.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// The answer body is built with the same toJson the records use, so a scripted answer follows
// their coding instead of repeating it by hand.
template<class T>
QByteArray taskBytes(const T &value)
{
    return QJsonDocument(toJson(value).toObject()).toJson(QJsonDocument::Compact);
}

// A body that is empty or no JSON object reads as an empty object, so a missing field shows up as
// a failed comparison and not as a crash.
QJsonObject taskBody(const RecordedRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

// Folds success and refusal into one string that a test can compare: empty when the task finished,
// the error's sentence when it threw an Error. The task's own value is dropped. Any other
// exception passes through and fails the test.
template<class T>
QString taskOutcome(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
        return {};
    } catch (const Error &error) {
        return error.sentence();
    }
}

// The answers left out, as the table of operations wants them.
QCoro::Task<> told(TaskActions actions, QString text, QList<QString> attachments)
{
    // The parameters are taken by value because the coroutine's frame then owns them: the text and
    // list a lambda passes in are temporaries, gone before a suspended task resumes.
    co_await actions.tell(std::move(text), std::move(attachments));
}

// The fixed true is what the expected body shows as "start":true.
QCoro::Task<> filed(TaskActions actions, qint64 index) { co_await actions.fileProposal(index, true); }

// Of all these fields only the grant and the sender reach the wire, as "grant" and "talvi" in the
// body expected for "use a share".
RunnerShares::Share lent()
{
    RunnerShares::Share share;
    share.grant = u"g1"_s;
    share.from = u"talvi-ana"_s;
    share.owner = u"ana"_s;
    share.agent = u"claude"_s;
    share.account = u"Work"_s;
    share.share = 50;
    share.limitCents = 10000;
    share.usedCents = 4000;
    return share;
}

// Members are built afresh for each test, so scripted answers, recorded requests and feed changes
// don't carry over from one to the next.
class TaskActionsTest : public ::testing::Test
{
protected:
    TaskActionsTest()
    {
        // A fixed clock makes times predictable: the test of later() expects 16:00 in its request,
        // an hour past this one.
        f.feed.followed().setTime([] { return at(15); });
        pointAt(f.feed, f.fake.base().toString());
        job = makeJob(Job::Status::interrupted);
        job.id = u"j/1"_s; // travels as one encoded segment
        job.agent = u"claude"_s;
        // The feed is told of the job only through put. A test that changes the member has to put
        // it again before the operations can see the change.
        f.feed.jobs().put(job);
    }
    bool holds(const QString &id) const { return f.feed.store().rowOf(id).has_value(); }
    // The handle points at the fixture's feed, so it must not outlive the test.
    TaskActions actions() { return TaskActions(&f.feed, job.id); }

    FeedFixture f;
    Job job;
};

// What each operation sends: one request, to one encoded path, with exactly its body.
TEST_F(TaskActionsTest, RequestsAndBodies)
{
    // The job comes back unchanged, so each case in the table starts from the same interrupted
    // job, whatever the one before it did with its answer.
    const QByteArray answer = taskBytes(job);
    for (const char *path : {"/v1/jobs/j%2F1/messages", "/v1/jobs/j%2F1/move", "/v1/jobs/j%2F1/dismiss",
                             "/v1/jobs/j%2F1/start", "/v1/jobs/j%2F1/stop"})
        f.fake.on("POST", path, FakeAnswer::json(200, answer));
    f.fake.on("PATCH", "/v1/jobs/j%2F1", FakeAnswer::json(200, answer));
    f.fake.on("POST", "/v1/jobs/j%2F1/proposals/2/file", FakeAnswer::json(200, R"({"issue":"https://x/1"})"));
    // The account id "a 1" has a space on purpose, to show that ids other than the job's are
    // encoded too: it travels as a%201.
    f.fake.on("POST", "/v1/accounts/a%201/reserve",
              FakeAnswer::json(200, R"({"id":"a 1","agent":"codex","name":"Personal"})"));

    // One row of the table. An empty body means that the body is not compared, as for dismiss,
    // start and stop.
    struct Case
    {
        const char *name;
        std::function<QCoro::Task<>(const TaskActions &)> run;
        QByteArray method;
        QByteArray target;
        QByteArray body;
    };
    const QList<Case> cases = {
        {"tell without attachments", [](const TaskActions &a) { return told(a, u" hi "_s, {}); }, "POST",
         "/v1/jobs/j%2F1/messages", R"({"conversation":true,"text":" hi "})"},
        {"tell with attachments", [](const TaskActions &a) { return told(a, u"hi"_s, {u"/tmp/a.png"_s}); }, "POST",
         "/v1/jobs/j%2F1/messages", R"({"attachments":["/tmp/a.png"],"conversation":true,"text":"hi"})"},
        {"message", [](const TaskActions &a) { return a.message(u"go on"_s); }, "POST", "/v1/jobs/j%2F1/messages",
         R"({"text":"go on"})"},
        {"move, the agent alone",
         [](const TaskActions &a) {
             // The two members left empty must not appear as keys: the body expected is the agent
             // alone.
             return a.move(MoveTarget{u"codex"_s, {}, {}});
         },
         "POST", "/v1/jobs/j%2F1/move", R"({"agent":"codex"})"},
        {"run here", [](const TaskActions &a) { return a.runHere(); }, "PATCH", "/v1/jobs/j%2F1", R"({"runsOn":null})"},
        {"use a share", [](const TaskActions &a) { return a.useShare(lent()); }, "PATCH", "/v1/jobs/j%2F1",
         R"({"runsOn":{"grant":"g1","talvi":"talvi-ana"}})"},
        {"file a proposal", [](const TaskActions &a) { return filed(a, 2); }, "POST", "/v1/jobs/j%2F1/proposals/2/file",
         R"({"start":true})"},
        {"use anyway", [](const TaskActions &a) { return a.useAnyway(u"a 1"_s); }, "POST", "/v1/accounts/a%201/reserve",
         R"({"lift":true})"},
        {"dismiss", [](const TaskActions &a) { return a.dismiss(); }, "POST", "/v1/jobs/j%2F1/dismiss", ""},
        {"start now", [](const TaskActions &a) { return a.startNow(); }, "POST", "/v1/jobs/j%2F1/start", ""},
        {"stop", [](const TaskActions &a) { return a.stop(); }, "POST", "/v1/jobs/j%2F1/stop", ""},
    };
    const TaskActions acting = actions();
    for (const Case &c : cases) {
        // Counting before and after proves that exactly one request went out, with no extra read
        // alongside. The check stops the test on failure, since the last request would then belong
        // to another case.
        const qsizetype before = f.fake.requests().size();
        EXPECT_EQ(taskOutcome(c.run(acting)), QString()) << c.name;
        ASSERT_EQ(f.fake.requests().size(), before + 1) << c.name;
        const RecordedRequest &sent = f.fake.requests().constLast();
        EXPECT_EQ(sent.method, c.method) << c.name;
        EXPECT_EQ(sent.target, c.target) << c.name;
        if (!c.body.isEmpty()) {
            // Compared as objects, so key order and spacing between keys don't matter, while the
            // spaces inside " hi " do.
            EXPECT_EQ(taskBody(sent), QJsonDocument::fromJson(c.body).object()) << c.name << ": " << sent.body.data();
        }
    }
}

// Without a runner nothing is sent and nothing claims success, so a note and its draft stay.
TEST_F(TaskActionsTest, WithoutARunnerEveryOperationSaysSo)
{
    // These share one sentence when no runner is set. Reading a report and publishing have their
    // own, so they are checked apart below.
    const QList<std::pair<const char *, std::function<QCoro::Task<>(TaskActions)>>> operations = {
        {"message", [](TaskActions a) { return a.message(u"x"_s); }},
        {"tell", [](TaskActions a) { return told(a, u"x"_s, {}); }},
        {"dismiss", [](TaskActions a) { return a.dismiss(); }},
        {"startNow", [](TaskActions a) { return a.startNow(); }},
        {"useAnyway", [](TaskActions a) { return a.useAnyway(u"a"_s); }},
        {"runHere", [](TaskActions a) { return a.runHere(); }},
        {"useShare", [](TaskActions a) { return a.useShare(lent()); }},
        {"move",
         [](TaskActions a) {
             return a.move(MoveTarget{u"codex"_s, {}, {}});
         }},
    };
    pointAt(f.feed, std::nullopt);
    for (const auto &[name, run] : operations) {
        EXPECT_EQ(taskOutcome(run(actions())), TaskActions::notSetUp()) << name;
        // A default-made handle has neither feed nor job, and has to refuse in the same words
        // instead of reaching through a null pointer.
        EXPECT_EQ(taskOutcome(run(TaskActions())), TaskActions::notSetUp()) << name << " with no feed";
    }
    EXPECT_EQ(taskOutcome(actions().readReport()), u"Set the runner's URL in Settings first."_s);
    EXPECT_EQ(taskOutcome(actions().publishAction()), u"Set the runner's URL in Settings to publish it."_s);

    // The kept answers of the last launch refuse them too, with their own sentence.
    pointAt(f.feed, f.fake.base().toString());
    showKept(f.feed);
    for (const auto &[name, run] : operations)
        EXPECT_EQ(taskOutcome(run(actions())), u"Still reconnecting to the runner: try again in a moment."_s) << name;
    // Covers all the rounds above, as the list has been filling since the fixture was made.
    EXPECT_TRUE(f.fake.requests().isEmpty());
}

// The job leaves the feed only when the runner says it no longer has it.
TEST_F(TaskActionsTest, A404FromTheJobDropsItAndOtherRefusalsDoNot)
{
    f.fake.on("POST", "/v1/jobs/j%2F1/dismiss", FakeAnswer::json(409, R"({"error":"It's busy."})"));
    EXPECT_EQ(taskOutcome(actions().dismiss()), u"It's busy."_s);
    EXPECT_TRUE(holds(job.id));

    // Scripting the same path again takes the place of the 409, so only the status and sentence
    // differ between the two halves.
    f.fake.on("POST", "/v1/jobs/j%2F1/dismiss", FakeAnswer::json(404, R"({"error":"No such job."})"));
    EXPECT_EQ(taskOutcome(actions().dismiss()), u"No such job."_s);
    EXPECT_FALSE(holds(job.id));
}

// A missing report is not a missing job: the job goes only when a GET of it agrees.
TEST_F(TaskActionsTest, AMissingReportDropsTheJobOnlyWhenTheJobIsGoneToo)
{
    f.fake.on("GET", "/v1/jobs/j%2F1/report", FakeAnswer::json(404, R"({"error":"No report."})"));
    f.fake.on("GET", "/v1/jobs/j%2F1", FakeAnswer::json(200, taskBytes(job)));
    EXPECT_EQ(taskOutcome(actions().readReport()), u"No report."_s);
    EXPECT_TRUE(holds(job.id));

    // Only the answer for the job changes; the report's 404 stays scripted. The user still reads
    // "No report.", the refusal of what they asked for, and not the sentence of the follow-up GET.
    f.fake.on("GET", "/v1/jobs/j%2F1", FakeAnswer::json(404, R"({"error":"No such job."})"));
    EXPECT_EQ(taskOutcome(actions().readReport()), u"No report."_s);
    EXPECT_FALSE(holds(job.id));
}

// The order later() tries things in: the job's inbox item, then its open permission record, then
// nothing, which gives false.
TEST_F(TaskActionsTest, LaterPutsOffTheInboxItemBeforeAPermission)
{
    RunnerJobExtras extras;
    extras.id = job.id;
    extras.permission = RunnerPermission{u"p1"_s, u"Bash"_s, u"Run ls"_s, {}, {}, {}, {}};
    job.status = Job::Status::running;
    f.feed.jobs().put(job);
    // Setting extras with a pending request opens a record in the history, which the second half
    // of the test needs.
    f.feed.permissions().setExtrasEntry(job.id, extras);
    ASSERT_EQ(f.feed.state().permissions.history.size(), 1);

    // Neither an item nor an open record of another job counts.
    InboxItem other;
    other.id = u"i0"_s;
    other.job = u"other"_s;
    other.created = at(9);
    InboxItem item;
    item.id = u"i1"_s;
    item.job = job.id;
    item.created = at(9);
    // The other job's item is listed first, so code that took the first item without matching the
    // job would send to i0 and fail.
    f.feed.inbox().applyListing({other, item}, {});
    InboxItem answered = item;
    answered.later = at(16);
    f.fake.on("POST", "/v1/inbox/i1/answer", FakeAnswer::json(200, taskBytes(answered)));

    EXPECT_TRUE(awaitTask(actions().later()));
    ASSERT_EQ(f.fake.requests().size(), 1);
    EXPECT_EQ(taskBody(f.fake.requests().constFirst()).value(u"later"_s).toString(), u"2026-03-01T16:00:00Z"_s);
    EXPECT_FALSE(f.feed.state().permissions.history.constFirst().later) << "the permission is left alone";

    // With the item gone, the permission record is put off, and nothing is sent for it.
    f.feed.inbox().applyListing({other}, {});
    EXPECT_TRUE(awaitTask(actions().later()));
    // Still the one request from the first half, so putting off a permission is a change in the
    // feed alone.
    EXPECT_EQ(f.fake.requests().size(), 1);
    EXPECT_TRUE(f.feed.state().permissions.history.constFirst().later);

    // The inbox and the history both hold entries here, but none for this id.
    EXPECT_FALSE(awaitTask(TaskActions(&f.feed, u"nothing"_s).later()));
}

// An answer names the permission the user saw; a newer one is not answered by mistake.
TEST_F(TaskActionsTest, APermissionAnswerGoesOnlyToThePermissionShown)
{
    RunnerJobExtras extras;
    extras.id = job.id;
    extras.permission = RunnerPermission{u"p2"_s, u"Bash"_s, u"Run rm"_s, {}, {}, {}, {}};
    job.status = Job::Status::running;
    f.feed.jobs().put(job);
    f.feed.permissions().setExtrasEntry(job.id, extras);
    // The feed holds p2 while the answer names p1, so it is refused from the feed's own state,
    // before any request.
    EXPECT_EQ(taskOutcome(actions().permission(RunnerPermission::Decision::allow, std::nullopt, u"p1"_s)),
              u"It asks something else now."_s);
    EXPECT_TRUE(f.fake.requests().isEmpty());

    f.fake.on("POST", "/v1/jobs/j%2F1/permission", FakeAnswer::json(200, taskBytes(job)));
    EXPECT_EQ(taskOutcome(actions().permission(RunnerPermission::Decision::allow, std::nullopt, u"p2"_s)), QString());
    ASSERT_EQ(f.fake.requests().size(), 1);
    EXPECT_EQ(taskBody(f.fake.requests().constFirst()).value(u"decision"_s).toString(), u"allow"_s);
}

TEST_F(TaskActionsTest, FactsFollowTheFeed)
{
    Job review = job;
    review.id = u"r"_s;
    // Naming the job it reviews is what makes this a review; its other fields are copied from a
    // job that can move.
    review.reviewOf = job.id;
    f.feed.jobs().put(review);
    EXPECT_TRUE(actions().canMove());
    EXPECT_FALSE(TaskActions(&f.feed, review.id).canMove());
    EXPECT_EQ(taskOutcome(TaskActions(&f.feed, review.id).move(MoveTarget{u"codex"_s, {}, {}})),
              u"A review can't move to another agent."_s);

    // Attachments go only to the runner on this computer, and only once the job has ended.
    EXPECT_FALSE(actions().attaches());
    // The third argument marks the runner as local, which the next check confirms. The job is
    // still interrupted here, so both conditions for attaching hold.
    pointAt(f.feed, f.fake.base().toString(), true, u"t"_s);
    ASSERT_TRUE(f.feed.state().runner.local);
    EXPECT_TRUE(actions().attaches());
    // The runner stays local and only the status changes, which shows that a local runner is not
    // enough by itself.
    job.status = Job::Status::running;
    f.feed.jobs().put(job);
    EXPECT_FALSE(actions().attaches());
}

} // namespace
} // namespace talvo::test
