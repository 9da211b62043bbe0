/*
 * Checks how the feed tracks the permissions that jobs ask for. Extras written per job open and
 * close records in a history, which snoozing, the inbox filter and the answers then work on. Tests
 * of the bookkeeping write extras directly and need no runner, while those that send something
 * first call connect() and then count the requests that reached the fake. Time comes from a clock
 * that the tests set themselves.
 */
#include "feedfixture.h"

#include "core/feed/feedpermissions.h"
#include "core/records/coding/json.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using Record = PermissionRecord;
using Decision = RunnerPermission::Decision;

const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());

// The step "Asking" matters: a later test swaps it for another to see whether the job in an answer
// reaches the list.
const QByteArray jobJSON = R"({"id":"j7","request":"Fix the upload","agent":"codex","account":"acc",
    "repo":"brindle/talvo","branch":"talvo/upload","kind":"fix","task":"","status":"running","step":"Asking",
    "summary":"","created":"2026-03-01T09:30:00Z","commits":3})";

RunnerPermission permission(const QString &id)
{
    RunnerPermission asked;
    asked.id = id;
    asked.title = QStringLiteral("Run npm test");
    return asked;
}

// Without `pending` the job still has extras, just no open request. That differs from a job
// missing from the extras altogether, which drop() produces.
RunnerJobExtras extras(const QString &job, const std::optional<QString> &pending)
{
    RunnerJobExtras made;
    made.id = job;
    if (pending)
        made.permission = permission(*pending);
    return made;
}

// Keeps the order of the history, so comparisons also check where a record was placed. An id joins
// job and permission, as in "j7/p1".
QList<QString> ids(const QList<Record> &records)
{
    QList<QString> found;
    for (const Record &record : records)
        found.append(record.id());
    return found;
}

InboxItem inboxItem(const QString &id, InboxItem::Kind kind)
{
    InboxItem item;
    item.id = id;
    item.kind = kind;
    item.created = start;
    return item;
}

class PermissionsTest : public ::testing::Test
{
protected:
    // The feed reads `clock` at each call, so a test moves time by assigning to it.
    PermissionsTest()
    {
        f.feed.followed().setTime([this] { return clock; });
    }

    // Follows the loopback runner until it is live. Needs the feed's following.
    void connect()
    {
        // The route is replaced before following starts, so that the first listing already holds
        // j7.
        f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, "[" + jobJSON + "]"));
        f.useRemoteRunner();
        f.feed.follow(false);
        // Live alone is not enough: the feed may still be showing answers kept from earlier, and
        // the tests need the jobs of this runner.
        ASSERT_TRUE(
            waitUntil([&] { return f.feed.state().runner.connection.isLive() && !f.feed.state().runner.showingKept; }));
    }

    // Counts by target alone, so requests the feed makes to other targets do not disturb the
    // number.
    qsizetype posted(const QByteArray &target) const
    {
        return std::count_if(f.fake.requests().cbegin(), f.fake.requests().cend(),
                             [&](const RecordedRequest &request) { return request.target == target; });
    }

    FeedFixture f;
    QDateTime clock = start;
};

// The same story through whole maps and through single entries: both must keep the history
// the same way (the single-entry path only looks at its own job).
class HistoryTest
    : public PermissionsTest
    , public ::testing::WithParamInterface<bool>
{
protected:
    // With the parameter true this sets the one entry; otherwise it copies the current map,
    // changes the job in it and sets it whole. The other jobs' extras are the same afterwards on
    // both paths.
    void write(const QString &job, const std::optional<QString> &pending)
    {
        if (GetParam()) {
            f.feed.permissions().setExtrasEntry(job, extras(job, pending));
        } else {
            QHash<QString, RunnerJobExtras> all = f.feed.state().permissions.extras;
            all.insert(job, extras(job, pending));
            f.feed.permissions().setExtras(all);
        }
    }
    // Goes through the whole map in both variants, so the single-entry runs also mix the two
    // paths.
    void drop(const QString &job)
    {
        QHash<QString, RunnerJobExtras> all = f.feed.state().permissions.extras;
        all.remove(job);
        f.feed.permissions().setExtras(all);
    }
};

// Walks two jobs through asking, asking something else, asking nothing and disappearing. Records
// are appended in the order they were first seen and stay at their index when closed, which is why
// the checks can use fixed positions.
TEST_P(HistoryTest, FollowsTheExtrasAndNeverReopens)
{
    write(QStringLiteral("j7"), QStringLiteral("p1"));
    write(QStringLiteral("j8"), QStringLiteral("q1"));
    ASSERT_EQ(ids(f.feed.state().permissions.history), (QList<QString>{u"j7/p1"_s, u"j8/q1"_s}));
    EXPECT_EQ(f.feed.state().permissions.history.at(0).created, start);
    EXPECT_FALSE(f.feed.state().permissions.history.at(0).done);

    // Five seconds on, a closing time can be told from the creation time at start.
    clock = start.addSecs(5);
    write(QStringLiteral("j7"), QStringLiteral("p1")); // nothing new
    EXPECT_EQ(f.feed.state().permissions.history.size(), 2);

    // A new request from the same job closes the old one at 09:00:05. It gets no answer text,
    // because nobody answered it through the feed.
    write(QStringLiteral("j7"), QStringLiteral("p2"));
    ASSERT_EQ(ids(f.feed.state().permissions.history), (QList<QString>{u"j7/p1"_s, u"j8/q1"_s, u"j7/p2"_s}));
    EXPECT_EQ(f.feed.state().permissions.history.at(0).done, start.addSecs(5));
    EXPECT_FALSE(f.feed.state().permissions.history.at(0).answer);
    EXPECT_FALSE(f.feed.state().permissions.history.at(1).done) << "another job's request stays open";
    EXPECT_FALSE(f.feed.state().permissions.history.at(2).done);

    write(QStringLiteral("j8"), std::nullopt);
    EXPECT_TRUE(f.feed.state().permissions.history.at(1).done);

    drop(QStringLiteral("j7"));
    EXPECT_TRUE(f.feed.state().permissions.history.at(2).done) << "a job gone from the extras closes its requests";

    // An id the history already knows is neither added again nor reopened, so the size stays at
    // three and p1 stays done.
    write(QStringLiteral("j7"), QStringLiteral("p1")); // the closed request comes back
    EXPECT_EQ(f.feed.state().permissions.history.size(), 3);
    EXPECT_TRUE(f.feed.state().permissions.history.at(0).done);
}

TEST_P(HistoryTest, StartsAgainAfterTheHistoryWasEmptied)
{
    write(QStringLiteral("j7"), QStringLiteral("p1"));
    write(QStringLiteral("j8"), QStringLiteral("q1"));
    // The extras still hold both jobs, so the write that follows brings nothing new for j8. Its
    // record has to come back all the same, which means that equal extras are no reason to skip
    // the history.
    f.feed.permissions().setHistory({}); // a new runner
    write(QStringLiteral("j8"), QStringLiteral("q1"));
    // Checks for j8 alone, since a whole-map write passes j7 along as well and the single entry
    // does not.
    EXPECT_TRUE(ids(f.feed.state().permissions.history).contains(QStringLiteral("j8/q1")));

    // A history replaced by another of the same length is read again too.
    Record other;
    other.job = QStringLiteral("j9");
    other.permission = permission(QStringLiteral("r1"));
    other.created = start;
    // The list is filled with copies of one record up to the old length, so comparing lengths
    // cannot reveal the replacement.
    QList<Record> replaced(f.feed.state().permissions.history.size(), other);
    f.feed.permissions().setHistory(replaced);
    // Extras without a request must close the j9 record, which the feed knows only from the
    // replaced history.
    write(QStringLiteral("j9"), std::nullopt);
    for (const Record &record : f.feed.state().permissions.history) {
        if (record.job == QStringLiteral("j9")) {
            EXPECT_TRUE(record.done);
        }
    }
}

TEST_P(HistoryTest, TellsOnlyTheJobsWhoseExtrasChanged)
{
    write(QStringLiteral("j7"), QStringLiteral("p1"));
    write(QStringLiteral("j8"), QStringLiteral("q1"));
    QList<QString> told;
    // Connected after the first two writes, so that `told` starts out empty.
    QObject::connect(&f.feed.store(), &FeedStore::jobExtrasChanged, [&](const QString &job) { told.append(job); });

    write(QStringLiteral("j7"), QStringLiteral("p1"));
    EXPECT_TRUE(told.isEmpty()) << "the same extras again";
    write(QStringLiteral("j7"), QStringLiteral("p2"));
    EXPECT_EQ(told, QList<QString>{u"j7"_s});
    told.clear();
    // j9 has no request here; the appearance of its extras is enough to be told.
    write(QStringLiteral("j9"), std::nullopt);
    EXPECT_EQ(told, QList<QString>{u"j9"_s}) << "new extras";
    told.clear();
    drop(QStringLiteral("j8"));
    EXPECT_EQ(told, QList<QString>{u"j8"_s}) << "extras taken out";
    told.clear();
    // True means there were extras to drop: j9 was written above.
    EXPECT_TRUE(f.feed.permissions().dropExtras(QStringLiteral("j9")));
    EXPECT_EQ(told, QList<QString>{u"j9"_s});
}

// Each HistoryTest runs twice, and the names replace the bare parameter in the test's name: false
// is the whole map, true the single entry.
INSTANTIATE_TEST_SUITE_P(Writes, HistoryTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "OneEntry" : "WholeMap"; });

TEST_F(PermissionsTest, HistoryChangesBeforeTheExtrasAreReported)
{
    // Starts at -1, so a signal that is never sent cannot pass for an empty history. The handler
    // reads the state while the signal is being delivered, so 1 means the record was added first.
    qsizetype seen = -1;
    QObject::connect(&f.feed.permissions(), &FeedPermissions::extrasChanged,
                     [&] { seen = f.feed.state().permissions.history.size(); });
    f.feed.permissions().setExtrasEntry(QStringLiteral("j7"), extras(QStringLiteral("j7"), QStringLiteral("p1")));
    EXPECT_EQ(seen, 1);
}

TEST_F(PermissionsTest, SnoozePutsAnOpenRecordOffForAnHour)
{
    f.feed.permissions().setExtrasEntry(QStringLiteral("j7"), extras(QStringLiteral("j7"), QStringLiteral("p1")));
    f.feed.permissions().setExtrasEntry(QStringLiteral("j8"), extras(QStringLiteral("j8"), QStringLiteral("q1")));
    f.feed.permissions().setExtrasEntry(QStringLiteral("j8"), extras(QStringLiteral("j8"), std::nullopt)); // j8/q1 done

    QSignalSpy changes(&f.feed.store(), &FeedStore::permissionRecordChanged);
    // A closed record and an id that does not exist are both left alone, without a change signal.
    f.feed.permissions().snooze(QStringLiteral("j8/q1"));
    f.feed.permissions().snooze(QStringLiteral("j9/x"));
    EXPECT_EQ(changes.size(), 0);
    EXPECT_FALSE(f.feed.state().permissions.history.at(1).later);

    f.feed.permissions().snooze(QStringLiteral("j7/p1"));
    const Record &record = f.feed.state().permissions.history.at(0);
    // The hour ends inclusively: at 09:59:59 the record is still put off, at 10:00:00 it is open
    // again.
    EXPECT_EQ(record.later, start.addSecs(3600));
    EXPECT_FALSE(record.isOpen(start));
    EXPECT_FALSE(record.isOpen(start.addSecs(3599)));
    EXPECT_TRUE(record.isOpen(start.addSecs(3600)));
    EXPECT_TRUE(record.isOpen(start.addSecs(7200)));
}

TEST_F(PermissionsTest, RecordsOutsideTheInboxSkipPermissionItemsOnly)
{
    // All three jobs use the same permission id, so a record has to be matched to its inbox item
    // by job as well.
    for (const QString &job : {u"j7"_s, u"j8"_s, u"j9"_s})
        f.feed.permissions().setExtrasEntry(job, extras(job, QStringLiteral("p1")));
    // The j9 item has the fitting id but is a question, so it does not hide the record.
    f.feed.inbox().applyListing({inboxItem(QStringLiteral("j7-permission-p1"), InboxItem::Kind::permission),
                                 inboxItem(QStringLiteral("j9-permission-p1"), InboxItem::Kind::question)},
                                {});
    // An item in the inbox history hides its record just as a listed one does, which leaves j9
    // alone.
    f.feed.inbox().applyHistory({inboxItem(QStringLiteral("j8-permission-p1"), InboxItem::Kind::permission)}, {});
    EXPECT_EQ(ids(f.feed.permissions().recordsOutsideInbox()), (QList<QString>{u"j9/p1"_s}));

    // With the listing empty j7 comes back, although its request is closed by then; j8 stays
    // hidden by the history.
    f.feed.inbox().applyListing({}, {});
    f.feed.permissions().setExtrasEntry(QStringLiteral("j7"), extras(QStringLiteral("j7"), std::nullopt));
    EXPECT_EQ(ids(f.feed.permissions().recordsOutsideInbox()), (QList<QString>{u"j7/p1"_s, u"j9/p1"_s}))
        << "done records are listed too";
}

TEST_F(PermissionsTest, WithoutARunnerNothingIsAnsweredOrPublished)
{
    // A request is pending, so the refusal below comes from the missing runner and not from having
    // nothing to answer.
    f.feed.permissions().setExtrasEntry(QStringLiteral("j7"), extras(QStringLiteral("j7"), QStringLiteral("p1")));
    try {
        awaitTask(f.feed.permissions().answer(QStringLiteral("j7"), Decision::allow, std::nullopt, std::nullopt));
        FAIL() << "answered without a runner";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("Set the runner's URL in Settings to answer it."));
    }
    try {
        awaitTask(f.feed.permissions().publishJob(QStringLiteral("j7"), QStringLiteral("Open a pull request")));
        FAIL() << "published without a runner";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("Set the runner's URL in Settings to publish it."));
    }
}

TEST_F(PermissionsTest, AnswersRecordTheDecisionAndClearTheRequest)
{
    connect();
    // For each decision, the word sent to the runner and the text kept in the record.
    const struct
    {
        Decision decision;
        const char *raw;
        const char *recorded;
    } cases[] = {
        {Decision::allow, "allow", "Allowed once"},
        {Decision::always, "always", "Always allowed"},
        {Decision::deny, "deny", "Denied"},
    };
    // The job sent back differs from the listed one in its step, so the last check of the loop can
    // see that the answer updated the list.
    QByteArray answered = jobJSON;
    answered.replace(R"("step":"Asking")", R"("step":"Running the tests")");
    f.fake.on("POST", "/v1/jobs/j7/permission", FakeAnswer::json(200, answered));
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw);
        // Each round asks under a new id, p1 to p3. A closed request does not reopen, so a reused
        // id would find its record already done.
        const QString pending = QStringLiteral("p%1").arg(++round);
        f.feed.permissions().setExtrasEntry(QStringLiteral("j7"), extras(QStringLiteral("j7"), pending));
        // The feed makes requests of its own meanwhile (registering this computer): count answers only.
        const qsizetype before = posted("/v1/jobs/j7/permission");
        awaitTask(f.feed.permissions().answer(QStringLiteral("j7"), c.decision, QStringLiteral("fine"), pending));

        ASSERT_EQ(posted("/v1/jobs/j7/permission"), before + 1);
        // Searches from the end for the newest answer, since the feed's own requests may have
        // arrived after it.
        const auto last =
            std::find_if(f.fake.requests().crbegin(), f.fake.requests().crend(),
                         [](const RecordedRequest &request) { return request.target == "/v1/jobs/j7/permission"; });
        const QJsonObject body = QJsonDocument::fromJson(last->body).object();
        EXPECT_EQ(body.value(u"id"_s).toString(), pending);
        EXPECT_EQ(body.value(u"decision"_s).toString(), QLatin1String(c.raw));
        EXPECT_EQ(body.value(u"message"_s).toString(), QStringLiteral("fine"));
        const Record &record = f.feed.state().permissions.history.constLast();
        EXPECT_EQ(record.id(), QStringLiteral("j7/") + pending);
        EXPECT_EQ(record.answer, QString::fromLatin1(c.recorded));
        EXPECT_EQ(record.done, start);
        // value() gives empty extras for a missing job, so this holds whether the entry was
        // cleared or removed.
        EXPECT_FALSE(f.feed.state().permissions.extras.value(QStringLiteral("j7")).permission);
        ASSERT_FALSE(f.feed.store().jobs().isEmpty());
        EXPECT_EQ(f.feed.store().jobs().constFirst().step, QStringLiteral("Running the tests"));
    }
}

TEST_F(PermissionsTest, APermissionAnsweredTwiceIsSentOnce)
{
    connect();
    f.feed.permissions().setExtrasEntry(QStringLiteral("j7"), extras(QStringLiteral("j7"), QStringLiteral("p1")));
    // The delay keeps the first answer under way while the second is given.
    f.fake.on("POST", "/v1/jobs/j7/permission", FakeAnswer::json(200, jobJSON).delay(200ms));

    // A second click while the first answer travels, and one after it arrived.
    QCoro::Task<> first =
        f.feed.permissions().answer(QStringLiteral("j7"), Decision::allow, std::nullopt, QStringLiteral("p1"));
    // A QCoro task starts running when it is created, so the first answer is already on its way
    // here and the second is refused instead of being sent.
    EXPECT_THROW(awaitTask(f.feed.permissions().answer(QStringLiteral("j7"), Decision::deny, std::nullopt,
                                                       QStringLiteral("p1"))),
                 RunnerError);
    awaitTask(std::move(first));
    // Naming no request, with none pending, ends quietly; naming p1, as below, is an error because
    // that request is gone.
    awaitTask(f.feed.permissions().answer(QStringLiteral("j7"), Decision::deny, std::nullopt, std::nullopt));
    try {
        awaitTask(
            f.feed.permissions().answer(QStringLiteral("j7"), Decision::deny, std::nullopt, QStringLiteral("p1")));
        FAIL() << "answered a request that is gone";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("It isn't waiting for your OK any more."));
    }
    // Four calls, one request sent. The record keeps the decision of that one, so the later
    // denials leave no trace.
    EXPECT_EQ(posted("/v1/jobs/j7/permission"), 1);
    EXPECT_EQ(f.feed.state().permissions.history.constFirst().answer, QStringLiteral("Allowed once"));
}

TEST_F(PermissionsTest, AnAnswerToAnotherRequestIsRefused)
{
    connect();
    // The job now asks p2, while the answer below is meant for p1, as when a click lands on an
    // outdated question.
    f.feed.permissions().setExtrasEntry(QStringLiteral("j7"), extras(QStringLiteral("j7"), QStringLiteral("p2")));
    try {
        awaitTask(
            f.feed.permissions().answer(QStringLiteral("j7"), Decision::allow, std::nullopt, QStringLiteral("p1")));
        FAIL() << "answered another request";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("It asks something else now."));
        // No HTTP status, because the feed refused by itself before sending anything.
        EXPECT_FALSE(error.status());
    }
    EXPECT_EQ(posted("/v1/jobs/j7/permission"), 0);
}

TEST_F(PermissionsTest, ARefusedAnswerChangesNothingAndCanBeGivenAgain)
{
    connect();
    f.feed.permissions().setExtrasEntry(QStringLiteral("j7"), extras(QStringLiteral("j7"), QStringLiteral("p1")));
    // Taken before the attempt, to compare the list with afterwards.
    const JobRows jobs = f.feed.store().jobs();
    f.fake.on("POST", "/v1/jobs/j7/permission", FakeAnswer::json(500, R"({"error":"The agent is gone."})"));
    try {
        awaitTask(
            f.feed.permissions().answer(QStringLiteral("j7"), Decision::allow, std::nullopt, QStringLiteral("p1")));
        FAIL() << "a refusal passed";
    } catch (const RunnerError &error) {
        // The sentence is the error text of the runner's body, and the status comes along with it.
        EXPECT_EQ(error.sentence(), QStringLiteral("The agent is gone."));
        EXPECT_EQ(error.status(), 500);
    }
    // The record stays open and the request stays in the extras; without both, the second try
    // below would have nothing to answer.
    EXPECT_FALSE(f.feed.state().permissions.history.constFirst().done);
    EXPECT_TRUE(f.feed.state().permissions.extras.value(QStringLiteral("j7")).permission);
    EXPECT_EQ(f.feed.store().jobs(), jobs);

    f.fake.on("POST", "/v1/jobs/j7/permission", FakeAnswer::json(200, jobJSON));
    awaitTask(f.feed.permissions().answer(QStringLiteral("j7"), Decision::allow, std::nullopt, QStringLiteral("p1")));
    // The refused attempt and the accepted one.
    EXPECT_EQ(posted("/v1/jobs/j7/permission"), 2);
    EXPECT_TRUE(f.feed.state().permissions.history.constFirst().done);
}

TEST(PublishTextTest, IsTheTagTheJobTheActionAndTheMoment)
{
    // The parts after the tag are joined by line breaks, with none at the end. The check mark in
    // the action becomes its three UTF-8 bytes, E2 9C 93.
    EXPECT_EQ(FeedPermissions::publishText(QStringLiteral("j7"), QStringLiteral("Open a pull request ✓"),
                                           QStringLiteral("2026-03-01T09:30:00Z")),
              MacDevice::publishTag() + QByteArray("j7\nOpen a pull request \xE2\x9C\x93\n2026-03-01T09:30:00Z"));
}

TEST_F(PermissionsTest, PublishingThatCannotBeApprovedSendsNothing)
{
    connect();
    const JobRows jobs = f.feed.store().jobs();
    // The runner knows no approving device of this computer here.
    EXPECT_THROW(
        awaitTask(f.feed.permissions().publishJob(QStringLiteral("j7"), QStringLiteral("Open a pull request"))), Error);
    // The failure comes before the publish request, so the runner hears nothing of it and the job
    // list is as it was.
    EXPECT_EQ(posted("/v1/jobs/j7/publish"), 0);
    EXPECT_EQ(f.feed.store().jobs(), jobs);
}

} // namespace
} // namespace talvo::test
