/*
 * Tests what a user can do through the feed: answer the inbox, change, load and stop jobs and
 * turns, and save settings. The actions are coroutines; they send a request to a fake runner, put
 * its answer in the feed's mirror (the jobs in store() and the values in state()), and mostly
 * throw an error with a sentence to show. The tests check that an action is refused before it
 * sends, that an answer lands as it should, and that an answer from a runner switched away from is
 * dropped. Many run from a table whose rows hold the action as a function, so that it starts only
 * once the feed is set up. The last tests cover echoes, withdrawn notifications and signed
 * confirmations.
 */
#include "core/feed/feedactions.h"
#include "core/feed/feedfollow.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedturns.h"
#include "feedfixture.h"

#include "core/feed/alertplace.h"
#include "core/feed/conversationlist.h"
#include "core/platform/settings.h"
#include "core/records/api/modelsettings.h"
#include "core/records/coding/json.h"
#include "core/records/jobfixture.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/feedseed.h"
#include "support/signallog.h"
#include "support/signaturecheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// What a guarded action ends with while kept answers are shown. Comparing with it tells that
// refusal from other failures.
const QString reconnecting = u"Still reconnecting to the runner: try again in a moment."_s;

// Encodes a record as the runner would send it, so that a test can hand it to the fake as an
// answer.
template<class T>
QByteArray bytes(const T &value)
{
    // QJsonDocument has one constructor for objects and one for arrays, so the kind has to be
    // picked here. A value that is neither would come out as an empty array.
    const QJsonValue json = toJson(value);
    return json.isObject() ? QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
}

// A job that differs from makeJob's only in id and hour of creation. Tests build the same job
// again to compare it with the one in the store, so equal arguments must give equal jobs.
Job jobAt(const QString &id, int hour)
{
    Job job = makeJob();
    job.id = id;
    // The hours fall on 1 March 2026 in UTC: at(16) is sent as 2026-03-01T16:00:00Z.
    job.created = at(hour);
    return job;
}

// An empty body and "{}" both come out as an empty object, so a test that wants no body at all has
// to look at request.body itself.
QJsonObject bodyOf(const RecordedRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

// The sentence an action's task ends with, or "" when it succeeds.
QString outcome(QCoro::Task<> task)
{
    // Only the feed's own errors become a sentence. Other exceptions pass through and fail the
    // test.
    try {
        awaitTask(std::move(task));
        return {};
    } catch (const Error &error) {
        return error.sentence();
    }
}

class FeedActions : public ::testing::Test
{
protected:
    FeedActions()
    {
        // The feed's clock stands at 15:00, so a time that an action takes from it can be compared
        // exactly.
        f.feed.followed().setTime([] { return at(15); });
        point();
    }
    void point() { pointAt(f.feed, f.fake.base().toString()); }
    QList<RecordedRequest> requestsTo(const QByteArray &prefix) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : f.fake.requests())
            if (request.target.startsWith(prefix))
                found.append(request);
        return found;
    }

    FeedFixture f;
};

// One action with the way it must be refused. Two tests walk the same table: one without a runner,
// one with a runner but only kept answers to show.
struct Refusal
{
    const char *name;
    // Takes the feed as an argument because the table is built before a test has one.
    std::function<QCoro::Task<>(RunnerFeed &)> action;
    QString missing; // thrown without a runner
    bool guarded; // refused while the kept answers are shown
};

// The ids name nothing the feed holds, as a refusal must come before they matter. stopTurn has no
// row: it doesn't throw but leaves its sentence in stopProblem, so it is tested apart.
const QList<Refusal> refusals = {
    {"answerInbox", [](RunnerFeed &feed) { return feed.actions().answerInbox(u"i1"_s, u"Yes"_s); },
     u"Set the runner's URL in Settings to answer it."_s, true},
    {"answerWatchNotice", [](RunnerFeed &feed) { return feed.actions().answerWatchNotice(u"n1"_s, u"Ok"_s); },
     u"Set the runner's URL in Settings to answer it."_s, true},
    {"archiveJob", [](RunnerFeed &feed) { return feed.actions().archiveJob(u"j1"_s, true); },
     u"Set the runner's URL in Settings first."_s, true},
    {"renameJob", [](RunnerFeed &feed) { return feed.actions().renameJob(u"j1"_s, u"New"_s); },
     u"Set the runner's URL in Settings first."_s, true},
    {"deleteJob", [](RunnerFeed &feed) { return feed.actions().deleteJob(u"j1"_s); },
     u"Set the runner's URL in Settings first."_s, true},
    {"setMode", [](RunnerFeed &feed) { return feed.actions().setMode(u"j1"_s, RunnerMode::plan); },
     u"Set the runner's URL in Settings to change it."_s, true},
    {"loadJob", [](RunnerFeed &feed) { return feed.actions().loadJob(u"j1"_s); },
     u"Set the runner's URL in Settings to open it."_s, false},
    {"startGitHubWork", [](RunnerFeed &feed) { return feed.actions().startGitHubWork(u"w1"_s); },
     u"Talvo isn't following a runner."_s, false},
    {"saveAccountFailover", [](RunnerFeed &feed) { return feed.actions().saveAccountFailover(true); },
     u"Set the runner's URL in Settings first."_s, false},
    {"saveModels", [](RunnerFeed &feed) { return feed.actions().saveModels(ModelSettings{}); },
     u"Set the runner's URL in Settings first."_s, false},
    {"saveDefaultMode", [](RunnerFeed &feed) { return feed.actions().saveDefaultMode(RunnerMode::ask); },
     u"Set the runner's URL in Settings first."_s, false},
};

TEST_F(FeedActions, EveryActionNamesWhatIsMissingWithoutARunner)
{
    // No address, an address without a host, and the runner here before its token is known.
    const QList<std::function<void()>> noRunner = {
        [&] { pointAt(f.feed, std::nullopt); },
        [&] { pointAt(f.feed, u"runner"_s); },
        [&] { pointAt(f.feed, f.fake.base().toString(), true, std::nullopt); },
    };
    // Three ways to have no runner times eleven actions gives 33 refusals, none of which may reach
    // the fake.
    for (const auto &setUp : noRunner) {
        setUp();
        for (const Refusal &refusal : refusals) {
            // The missing runner wins over the kept answers.
            showKept(f.feed);
            EXPECT_EQ(outcome(refusal.action(f.feed)), refusal.missing) << refusal.name;
        }
        // A runner that cannot be reached leaves a problem of its own first.
        Runner unreachable;
        // Nothing is expected to listen on port 1, so the connection fails, and it isn't the
        // fake's address, so the fake's record stays empty.
        unreachable.base = QUrl(u"http://127.0.0.1:1"_s);
        awaitTask(f.feed.actions().stopTurn(unreachable));
        // Without another sentence here first, the check below could pass on one left over from
        // the round before.
        ASSERT_NE(f.feed.state().conversations.stopProblem, u"Set the runner's URL in Settings first."_s);
        // Without an argument, stopTurn takes the runner the feed follows, and there is none.
        awaitTask(f.feed.actions().stopTurn());
        EXPECT_EQ(f.feed.state().conversations.stopProblem, u"Set the runner's URL in Settings first."_s);
    }
    EXPECT_TRUE(f.fake.requests().isEmpty());
}

TEST_F(FeedActions, KeptAnswersHoldBackOnlyTheGuardedActions)
{
    showKept(f.feed);
    for (const Refusal &refusal : refusals) {
        // The fake's record grows through the loop, so each action is measured against the count
        // just before it.
        const qsizetype before = f.fake.requests().size();
        const QString said = outcome(refusal.action(f.feed));
        if (refusal.guarded) {
            EXPECT_EQ(said, reconnecting) << refusal.name;
            EXPECT_EQ(f.fake.requests().size(), before) << refusal.name << " must send nothing";
        } else {
            // The fake has no answers set for these, so they may well fail. What counts is that
            // the failure isn't the guard's and that a request went out.
            EXPECT_NE(said, reconnecting) << refusal.name;
            EXPECT_EQ(f.fake.requests().size(), before + 1) << refusal.name << " goes to the runner";
        }
    }
}

TEST_F(FeedActions, RunnerAddressIsTrimmedAndTheTokenGoesOnlyToTheRunnerHere)
{
    // Spaces and tabs on both sides, as a pasted address may have them. The token is given
    // although the runner is not the one here.
    pointAt(f.feed, u" \t"_s + f.fake.base().toString() + u"\t "_s, false, u"t0k"_s);
    // Must stop the test when it fails, since the next lines read through the optional.
    ASSERT_TRUE(f.feed.followed().runner());
    EXPECT_EQ(f.feed.followed().runner()->base, f.fake.base());
    EXPECT_FALSE(f.feed.followed().runner()->token) << "a runner elsewhere is reached without the token";
}

TEST_F(FeedActions, PlaceName)
{
    struct Case
    {
        const char *name;
        std::optional<QString> url;
        bool local;
        std::optional<QString> host;
        QString expected;
    };
    // The rows go down in rank: the runner here wins even over a reported host, then the reported
    // host, then the address, of which build.example.org gives "build", and last a general name.
    const QList<Case> cases = {
        {"here, even without a runner", std::nullopt, true, u"reported"_s, u"This computer"_s},
        {"the reported host", u"http://a.b.c:7777"_s, false, u"studio"_s, u"studio"_s},
        {"the first label of the address", u"http://build.example.org:7777"_s, false, std::nullopt, u"build"_s},
        {"no runner", std::nullopt, false, std::nullopt, u"The runner"_s},
    };
    for (const Case &c : cases) {
        // A feed for each row, or the host reported in one would still be known in the next.
        FeedFixture fixture;
        pointAt(fixture.feed, c.url, c.local);
        if (c.host)
            seedStatus(fixture.feed, [&](RunnerStatus &status) { status.runner.host = *c.host; });
        EXPECT_EQ(fixture.feed.actions().placeName(), c.expected) << c.name;
    }
}

// Each action's one request and what it leaves in the mirror.
TEST_F(FeedActions, RequestsAndTheirEffects)
{
    Job j1 = jobAt(u"j1"_s, 10);
    f.fake.on("POST", "/v1/jobs/j1/archive", FakeAnswer::json(200, bytes(j1)));
    Job renamed = j1;
    // The title a user gives is sent as "title" and comes back in the job's request field.
    renamed.request = u"Renamed"_s;
    f.fake.on("PATCH", "/v1/jobs/j1", FakeAnswer::json(200, bytes(renamed)));
    f.fake.on("POST", "/v1/jobs/j1/mode", FakeAnswer::json(200, bytes(j1)));
    f.fake.on("DELETE", "/v1/jobs/j1", FakeAnswer::json(200, "{}"));
    // Says true although the action below saves false, so the check can tell the runner's answer
    // from the value that was sent.
    f.fake.on("PUT", "/v1/settings/jobs", FakeAnswer::json(200, R"({"maxRunning":2,"accountFailover":true})"));
    ModelSettings models;
    models.claude.model = u"sonnet"_s;
    f.fake.on("PUT", "/v1/settings/models", FakeAnswer::json(200, bytes(models)));
    f.fake.on("PUT", "/v1/settings/permissions", FakeAnswer::json(200, "{}"));
    // The id o/r#1 has to be encoded: a bare slash would split the path and a bare # would end it.
    f.fake.on("POST", "/v1/github/work/o%2Fr%231/start", FakeAnswer::json(200, bytes(jobAt(u"g1"_s, 11))));

    struct Case
    {
        const char *name;
        std::function<QCoro::Task<>()> action;
        QByteArray method;
        QByteArray target;
        QByteArray body; // compact JSON; empty for none
        std::function<void()> check;
    };
    // The rows share one feed and run in this order. Archiving brings j1 into the empty store, and
    // renaming relies on finding it there: a count of one then shows that the job was replaced and
    // not added again.
    const QList<Case> cases = {
        {"archive", [&] { return f.feed.actions().archiveJob(u"j1"_s, true); }, "POST", "/v1/jobs/j1/archive",
         R"({"archived":true})",
         [&] {
             EXPECT_EQ(f.feed.store().jobs().value(0).id, u"j1"_s);
             EXPECT_EQ(f.feed.state().permissions.extras.value(u"j1"_s).id, u"j1"_s);
             // The job was created at 10:00, so 15:00 can only be the feed's clock. The next row
             // restores the job and must clear this time again.
             EXPECT_EQ(f.feed.state().permissions.extras.value(u"j1"_s).archived, at(15)) << "archived now";
         }},
        {"restore", [&] { return f.feed.actions().archiveJob(u"j1"_s, false); }, "POST", "/v1/jobs/j1/archive",
         R"({"archived":false})",
         [&] { EXPECT_EQ(f.feed.state().permissions.extras.value(u"j1"_s).archived, std::nullopt); }},
        {"rename", [&] { return f.feed.actions().renameJob(u"j1"_s, u"Renamed"_s); }, "PATCH", "/v1/jobs/j1",
         R"({"title":"Renamed"})",
         [&] {
             ASSERT_EQ(f.feed.store().jobs().size(), 1) << "replaced in place";
             EXPECT_EQ(f.feed.store().jobs().value(0).request, u"Renamed"_s);
         }},
        {"mode", [&] { return f.feed.actions().setMode(u"j1"_s, RunnerMode::acceptEdits); }, "POST", "/v1/jobs/j1/mode",
         R"({"mode":"acceptEdits"})",
         [&] { EXPECT_EQ(f.feed.state().permissions.extras.value(u"j1"_s).mode, u"acceptEdits"_s); }},
        {"delete", [&] { return f.feed.actions().deleteJob(u"j1"_s); }, "DELETE", "/v1/jobs/j1", "", [] {}},
        {"failover", [&] { return f.feed.actions().saveAccountFailover(false); }, "PUT", "/v1/settings/jobs",
         R"({"accountFailover":false})",
         [&] { EXPECT_EQ(f.feed.state().settings.accountFailover, true) << "the runner's answer"; }},
        {"models", [&] { return f.feed.actions().saveModels(models); }, "PUT", "/v1/settings/models", bytes(models),
         [&] { EXPECT_EQ(f.feed.state().settings.models, models); }},
        {"default mode", [&] { return f.feed.actions().saveDefaultMode(RunnerMode::plan); }, "PUT",
         "/v1/settings/permissions", R"({"mode":"plan"})",
         [&] { EXPECT_EQ(f.feed.state().settings.defaultMode, RunnerMode::plan); }},
        {"GitHub work", [&] { return f.feed.actions().startGitHubWork(u"o/r#1"_s); }, "POST",
         "/v1/github/work/o%2Fr%231/start", "",
         [&] { EXPECT_EQ(f.feed.store().jobs().value(0).id, u"g1"_s) << "put first"; }},
    };
    for (const Case &c : cases) {
        const qsizetype before = f.fake.requests().size();
        EXPECT_EQ(outcome(c.action()), QString()) << c.name;
        // Has to stop the test when it fails, because constLast needs a request to be there.
        ASSERT_EQ(f.fake.requests().size(), before + 1) << c.name;
        const RecordedRequest &sent = f.fake.requests().constLast();
        EXPECT_EQ(sent.method, c.method) << c.name;
        EXPECT_EQ(sent.target, c.target) << c.name;
        // Looked at apart, since bodyOf would take "{}" for an empty body as well.
        if (c.body.isEmpty())
            EXPECT_TRUE(sent.body.isEmpty()) << c.name;
        else
            EXPECT_EQ(bodyOf(sent), QJsonDocument::fromJson(c.body).object()) << c.name;
        // The action has ended by now, so its answer is in the mirror.
        c.check();
    }
}

TEST_F(FeedActions, AFailedJobChangeChangesNothingAndKeepsTheRunnersSentence)
{
    // Gives the feed a job to lose or change, which a failure must not do.
    f.feed.following().applyListing({jobAt(u"j1"_s, 10)});
    f.fake.on("PATCH", "/v1/jobs/j1", FakeAnswer::json(409, R"({"error":"The job is busy."})"));
    f.fake.on("POST", "/v1/jobs/j1/mode", FakeAnswer::json(500, R"({"error":"Nope."})"));
    // Caught here and not through outcome(), which gives back the sentence alone, as the status is
    // checked too.
    try {
        awaitTask(f.feed.actions().renameJob(u"j1"_s, u"New"_s));
        ADD_FAILURE() << "renaming must fail";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.message(), u"The job is busy."_s);
        EXPECT_EQ(error.status(), 409);
    }
    EXPECT_EQ(outcome(f.feed.actions().setMode(u"j1"_s, RunnerMode::plan)), u"Nope."_s);
    // Neither the title nor the mode was put in ahead of the answer: the job equals a newly made
    // one and no extras were added.
    EXPECT_EQ(f.feed.store().jobs(), QList<Job>{jobAt(u"j1"_s, 10)});
    EXPECT_TRUE(f.feed.state().permissions.extras.isEmpty());
}

TEST_F(FeedActions, PlainInboxAnswers)
{
    InboxItem item;
    // The plus sign must reach the runner as %2B, as in the target of the answer below.
    item.id = u"i+1"_s;
    item.title = u"Merge it?"_s;
    item.created = at(9);
    f.fake.on("POST", "/v1/inbox/i%2B1/answer", FakeAnswer::json(200, bytes(item)));
    // Arrives with status 200 but can't be read as an inbox item. The action must then fail with a
    // sentence of its own.
    f.fake.on("POST", "/v1/inbox/i2/answer", FakeAnswer::json(200, R"({"id":"i2","kind":"nonsense"})"));
    // Words that ask for a confirmation, but the item is not open: a plain answer.
    InboxWords words;
    words.confirm = RunnerConfirm{u"merge"_s, u"#1"_s, std::nullopt};
    // Hands the feed words for i+1 while its list of items is still empty, so there is no open
    // item for them to belong to.
    f.feed.inbox().applyListing(f.feed.state().inbox.items, {{u"i+1"_s, words}});

    // Both extra values go along with a plain answer, even when its text is "Confirm". A signed
    // one leaves them out.
    awaitTask(f.feed.actions().answerInbox(u"i+1"_s, u"Confirm"_s, true, at(16)));
    ASSERT_EQ(f.fake.requests().size(), 1);
    EXPECT_EQ(bodyOf(f.fake.requests().at(0)),
              QJsonDocument::fromJson(R"({"answer":"Confirm","done":true,"later":"2026-03-01T16:00:00Z"})").object());

    awaitTask(f.feed.actions().answerInbox(u"i+1"_s, std::nullopt));
    EXPECT_EQ(bodyOf(f.fake.requests().at(1)), QJsonObject()) << "absent values are left out";

    EXPECT_EQ(outcome(f.feed.actions().answerInbox(u"i2"_s, u"Yes"_s)), u"The runner's answer couldn't be read."_s);
}

TEST_F(FeedActions, LoadingAJob)
{
    // Created at 12:00 and 8:00, which leaves a gap for the job of 10:00 and room at the end for
    // the one of 7:00.
    f.feed.following().applyListing({jobAt(u"new"_s, 12), jobAt(u"old"_s, 8)});
    f.fake.on("GET", "/v1/jobs/mid", FakeAnswer::json(200, bytes(jobAt(u"mid"_s, 10))));
    f.fake.on("GET", "/v1/jobs/oldest", FakeAnswer::json(200, bytes(jobAt(u"oldest"_s, 7))));

    awaitTask(f.feed.actions().loadJob(u"new"_s));
    EXPECT_TRUE(f.fake.requests().isEmpty()) << "a held job is not asked for";

    awaitTask(f.feed.actions().loadJob(u"mid"_s));
    awaitTask(f.feed.actions().loadJob(u"oldest"_s));
    QList<QString> order;
    for (const Job &job : f.feed.store().jobs())
        order.append(job.id);
    // mid (10:00) goes between new (12:00) and old (8:00), and oldest (7:00) goes after old: a
    // loaded job is sorted in, not put first.
    EXPECT_EQ(order, (QList<QString>{u"new"_s, u"mid"_s, u"old"_s, u"oldest"_s})) << "newest first by creation";
    EXPECT_TRUE(f.feed.state().permissions.extras.contains(u"mid"_s)) << "the job object carries its extras";
}

TEST_F(FeedActions, AJobIsAskedForOnceAtATimeAndAMissingOneOnlyOnce)
{
    f.fake.on("GET", "/v1/jobs/gone", FakeAnswer::json(404, R"({"error":"No such job."})"));
    // Counts by the exact target, because requests for two different jobs are recorded in this
    // test.
    const auto asked = [&](const QByteArray &target) {
        return std::count_if(f.fake.requests().cbegin(), f.fake.requests().cend(),
                             [&](const RecordedRequest &request) { return request.target == target; });
    };
    // The delay keeps the first request on its way while the second call is made.
    f.fake.on("GET", "/v1/jobs/slow",
              FakeAnswer::json(200, bytes(jobAt(u"slow"_s, 10))).delay(std::chrono::milliseconds(100)));

    EXPECT_EQ(outcome(f.feed.actions().loadJob(u"gone"_s)), u"No such job."_s);
    // No request goes out this time: the feed remembers that the job is missing, together with the
    // runner's sentence.
    EXPECT_EQ(outcome(f.feed.actions().loadJob(u"gone"_s)), u"No such job."_s) << "the same sentence";
    EXPECT_EQ(asked("/v1/jobs/gone"), 1) << "a job the runner does not have is not asked for again";

    // Two rows naming a job on its way: one request.
    QCoro::Task<> first = f.feed.actions().loadJob(u"slow"_s);
    QCoro::Task<> second = f.feed.actions().loadJob(u"slow"_s);
    // The later call is awaited first, to show that it ends with the request of the earlier one.
    awaitTask(std::move(second));
    awaitTask(std::move(first));
    EXPECT_EQ(asked("/v1/jobs/slow"), 1);
    EXPECT_TRUE(f.feed.store().rowOf(u"slow"_s).has_value());

    // Another runner may have it.
    f.feed.followed().switchRunner();
    EXPECT_EQ(outcome(f.feed.actions().loadJob(u"gone"_s)), u"No such job."_s);
    EXPECT_EQ(asked("/v1/jobs/gone"), 2);
}

TEST_F(FeedActions, ALoadedJobMustBeTheOneAskedFor)
{
    f.feed.following().applyListing({jobAt(u"held"_s, 12)});
    // A well-formed job under the wrong id. Taking it in would show a job nobody asked for, while
    // the one asked for would still be missing.
    f.fake.on("GET", "/v1/jobs/asked", FakeAnswer::json(200, bytes(jobAt(u"other"_s, 10))));
    EXPECT_EQ(outcome(f.feed.actions().loadJob(u"asked"_s)),
              u"The runner answered with another job than the one asked for."_s);
    EXPECT_EQ(f.feed.store().jobs(), QList<Job>{jobAt(u"held"_s, 12)});
    EXPECT_TRUE(f.feed.state().permissions.extras.isEmpty());
}

TEST_F(FeedActions, AnAnswerOfTheOldRunnerIsDropped)
{
    // The delays leave time to switch runners while all three answers are still to come.
    f.fake.on("GET", "/v1/jobs/late",
              FakeAnswer::json(200, bytes(jobAt(u"late"_s, 10))).delay(std::chrono::milliseconds(200)));
    f.fake.on("POST", "/v1/github/work/w1/start",
              FakeAnswer::json(200, bytes(jobAt(u"g1"_s, 10))).delay(std::chrono::milliseconds(200)));
    f.fake.on("POST", "/v1/github/work/refresh",
              FakeAnswer::json(200, R"({"signedIn":true})").delay(std::chrono::milliseconds(200)));
    QCoro::Task<> loading = f.feed.actions().loadJob(u"late"_s);
    QCoro::Task<> starting = f.feed.actions().startGitHubWork(u"w1"_s);
    QCoro::Task<> refreshing = f.feed.actions().refreshGitHubWork();
    // A switch made before the requests arrive would test something else: they have to belong to
    // the old runner.
    ASSERT_TRUE(waitUntil([&] { return f.fake.requests().size() == 3; }));
    f.feed.followed().switchRunner();
    // awaitTask would throw if an action failed, so dropping a late answer also has to end
    // quietly.
    awaitTask(std::move(loading));
    awaitTask(std::move(starting));
    awaitTask(std::move(refreshing));
    EXPECT_TRUE(f.feed.store().jobs().isEmpty());
    // Still false: a dropped answer must not count as having heard about the GitHub work.
    EXPECT_FALSE(f.feed.state().settings.gitHubListed);
    EXPECT_FALSE(f.feed.state().settings.gitHubWork);
}

TEST_F(FeedActions, APlexumStatusLandsOnlyForTheRunnerThatWasAsked)
{
    PlexumStatus status;
    status.connected = true;
    status.url = QUrl(u"https://plexum.example/mcp"_s);
    QSignalSpy told(&f.feed.store(), &FeedStore::noticesChanged);
    // The number of runner changes stands for the runner that was asked. Taken before the request,
    // it no longer matches after a switch, and that is how a late status is known.
    const qint64 asked = f.feed.followed().runnerChanges();
    f.feed.followed().switchRunner();
    f.feed.actions().setPlexum(status, asked);
    EXPECT_EQ(f.feed.state().notices.plexum, std::nullopt) << "another runner's status landed";
    EXPECT_EQ(told.size(), 0);

    // With the current number the status lands and is told once. The same status a second time
    // changes nothing and must not be told.
    f.feed.actions().setPlexum(status, f.feed.followed().runnerChanges());
    EXPECT_EQ(f.feed.state().notices.plexum, status);
    f.feed.actions().setPlexum(status, f.feed.followed().runnerChanges());
    EXPECT_EQ(told.size(), 1) << "told again without a change";
}

// Every action, answered by the runner the user switched away from while it waited: the
// answer, and a failure that would take a job out, leave the new runner's mirror alone.
TEST_F(FeedActions, NoActionLetsARunnerSwitchedAwayFromChangeTheMirror)
{
    InboxItem item;
    item.id = u"i1"_s;
    item.title = u"Merge it?"_s;
    item.created = at(9);
    ModelSettings models;
    models.claude.model = u"sonnet"_s;
    const QByteArray notice = R"({"kind":"watch","id":"n1","title":"Crash in upload","text":"12 users",
        "created":"2026-03-01T14:00:00Z"})";
    Job changed = jobAt(u"j1"_s, 10);
    // Differs from the job the feed lists, so the comparison at the end of the loop would notice
    // if an old runner's answer got in.
    changed.request = u"Changed"_s;
    const QByteArray gone = R"({"error":"Not found."})";

    struct Case
    {
        const char *name;
        QByteArray method;
        QByteArray target;
        FakeAnswer answer;
        std::function<QCoro::Task<>(RunnerFeed &)> action;
    };
    // A "gone" row answers 404, which would take the job out if the runner were still the one
    // followed. loadJob asks for j2 because the feed holds j1 and would send nothing for it.
    const QList<Case> cases = {
        {"answerInbox", "POST", "/v1/inbox/i1/answer", FakeAnswer::json(200, bytes(item)),
         [](RunnerFeed &feed) { return feed.actions().answerInbox(u"i1"_s, u"Yes"_s); }},
        {"answerWatchNotice", "POST", "/v1/inbox/n1/answer", FakeAnswer::json(200, notice),
         [](RunnerFeed &feed) { return feed.actions().answerWatchNotice(u"n1"_s, u"Ok"_s); }},
        {"stopTurn", "POST", "/v1/conversation/stop", FakeAnswer::json(200, "{}"),
         [](RunnerFeed &feed) { return feed.actions().stopTurn(); }},
        {"archiveJob", "POST", "/v1/jobs/j1/archive", FakeAnswer::json(200, bytes(changed)),
         [](RunnerFeed &feed) { return feed.actions().archiveJob(u"j1"_s, true); }},
        {"archiveJob, gone", "POST", "/v1/jobs/j1/archive", FakeAnswer::json(404, gone),
         [](RunnerFeed &feed) { return feed.actions().archiveJob(u"j1"_s, true); }},
        {"renameJob", "PATCH", "/v1/jobs/j1", FakeAnswer::json(200, bytes(changed)),
         [](RunnerFeed &feed) { return feed.actions().renameJob(u"j1"_s, u"Changed"_s); }},
        {"renameJob, gone", "PATCH", "/v1/jobs/j1", FakeAnswer::json(404, gone),
         [](RunnerFeed &feed) { return feed.actions().renameJob(u"j1"_s, u"Changed"_s); }},
        {"deleteJob", "DELETE", "/v1/jobs/j1", FakeAnswer::json(200, "{}"),
         [](RunnerFeed &feed) { return feed.actions().deleteJob(u"j1"_s); }},
        {"deleteJob, gone", "DELETE", "/v1/jobs/j1", FakeAnswer::json(404, gone),
         [](RunnerFeed &feed) { return feed.actions().deleteJob(u"j1"_s); }},
        {"setMode", "POST", "/v1/jobs/j1/mode", FakeAnswer::json(200, bytes(changed)),
         [](RunnerFeed &feed) { return feed.actions().setMode(u"j1"_s, RunnerMode::plan); }},
        {"loadJob", "GET", "/v1/jobs/j2", FakeAnswer::json(200, bytes(jobAt(u"j2"_s, 11))),
         [](RunnerFeed &feed) { return feed.actions().loadJob(u"j2"_s); }},
        {"startGitHubWork", "POST", "/v1/github/work/w1/start", FakeAnswer::json(200, bytes(jobAt(u"g1"_s, 11))),
         [](RunnerFeed &feed) { return feed.actions().startGitHubWork(u"w1"_s); }},
        {"refreshGitHubWork", "POST", "/v1/github/work/refresh", FakeAnswer::json(200, R"({"signedIn":true})"),
         [](RunnerFeed &feed) { return feed.actions().refreshGitHubWork(); }},
        {"saveAccountFailover", "PUT", "/v1/settings/jobs",
         FakeAnswer::json(200, R"({"maxRunning":2,"accountFailover":true})"),
         [](RunnerFeed &feed) { return feed.actions().saveAccountFailover(true); }},
        {"saveModels", "PUT", "/v1/settings/models", FakeAnswer::json(200, bytes(models)),
         [models](RunnerFeed &feed) { return feed.actions().saveModels(models); }},
        {"saveDefaultMode", "PUT", "/v1/settings/permissions", FakeAnswer::json(200, "{}"),
         [](RunnerFeed &feed) { return feed.actions().saveDefaultMode(RunnerMode::plan); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A feed and a fake for each row, so that what one action leaves behind can't hide or
        // cause a change in the next.
        FeedFixture fixture;
        RunnerFeed &feed = fixture.feed;
        feed.followed().setTime([] { return at(15); });
        feed.following().applyListing({jobAt(u"j1"_s, 10)});
        awaitTask(feed.actions().stopTurn()); // no runner yet: a problem that a stop that lands clears
        // Comes after stopTurn above, which would otherwise send a request and upset the count of
        // one below.
        pointAt(feed, fixture.fake.base().toString());
        // The delay is put on a copy, which leaves the rows of the table as they are.
        fixture.fake.on(c.method, c.target, FakeAnswer(c.answer).delay(std::chrono::milliseconds(200)));
        // Every signal of the store and of the parts that tell changes of their own.
        const SignalLog changes({&feed.store(), &feed.permissions(), &feed.turns()});

        QCoro::Task<> acting = c.action(feed);
        // The switch has to fall between the request and its delayed answer.
        ASSERT_TRUE(waitUntil([&] { return fixture.fake.requests().size() == 1; }));
        feed.followed().switchRunner();
        outcome(std::move(acting)); // a failure still goes to whoever started the action

        EXPECT_EQ(changes.sent(), QList<QByteArray>());
        EXPECT_EQ(feed.store().jobs(), QList<Job>{jobAt(u"j1"_s, 10)});
        // Still the sentence from the setup. A stop that landed would have cleared it, so this is
        // the check that matters for the stopTurn row.
        EXPECT_EQ(feed.state().conversations.stopProblem, u"Set the runner's URL in Settings first."_s);
    }
}

TEST_F(FeedActions, RefreshingGitHubWork)
{
    // The two lists differ in signedIn and were checked at 12:00 and 11:00. checkedAt decides
    // which is newer, not the order in which they arrive.
    const QByteArray newer = R"({"signedIn":true,"checkedAt":"2026-03-01T12:00:00Z"})";
    const QByteArray older = R"({"signedIn":false,"checkedAt":"2026-03-01T11:00:00Z"})";
    struct Case
    {
        const char *name;
        std::optional<QByteArray> held; // the list the feed shows before
        FakeAnswer answer;
        std::optional<QByteArray> expected; // none: cleared
    };
    // Of the failures only the 404 clears the list, as it says that this runner has no such work.
    // A 500 says nothing about the list, so the one held stays.
    const QList<Case> cases = {
        {"a list", std::nullopt, FakeAnswer::json(200, newer), newer},
        {"an older list keeps the newer", newer, FakeAnswer::json(200, older), newer},
        {"a failure keeps it", newer, FakeAnswer::json(500, R"({"error":"x"})"), newer},
        {"404: no GitHub work", newer, FakeAnswer::json(404, R"({"error":"x"})"), std::nullopt},
    };
    for (const Case &c : cases) {
        FeedFixture fixture;
        pointAt(fixture.feed, fixture.fake.base().toString());
        if (c.held)
            seedEvent(fixture.feed, RunnerEvent::GitHub{fromJson<GitHubWork>(parseJson(*c.held))});
        // A list that came by an event does not set the flag; only a refresh does. Without this
        // check the one below could pass for the wrong reason.
        ASSERT_FALSE(fixture.feed.state().settings.gitHubListed) << c.name;
        fixture.fake.on("POST", "/v1/github/work/refresh", c.answer);
        awaitTask(fixture.feed.actions().refreshGitHubWork());
        // Set after failures as well: it says that the runner was asked and the answer is in, not
        // that there is a list.
        EXPECT_TRUE(fixture.feed.state().settings.gitHubListed) << c.name;
        const std::optional<GitHubWork> expected =
            c.expected ? std::optional<GitHubWork>(fromJson<GitHubWork>(parseJson(*c.expected))) : std::nullopt;
        EXPECT_EQ(fixture.feed.state().settings.gitHubWork, expected) << c.name;
    }
}

TEST_F(FeedActions, PuttingOffGitHubWorkTellsOnceAndSendsNothing)
{
    // This feed is not pointed at a runner, and putting work off must work all the same.
    FeedFixture fixture;
    int changes = 0;
    QObject::connect(&fixture.feed.store(), &FeedStore::settingsChanged, [&changes] { ++changes; });
    fixture.feed.actions().putOffGitHubWork(u"w1"_s);
    // The id is already in the set, so there is no change to tell: the count stays at 1.
    fixture.feed.actions().putOffGitHubWork(u"w1"_s);
    EXPECT_EQ(fixture.feed.state().settings.gitHubLater, QSet<QString>{u"w1"_s});
    EXPECT_EQ(changes, 1);
}

TEST_F(FeedActions, StoppingATurnReportsInStopProblem)
{
    struct Case
    {
        const char *name;
        FakeAnswer answer;
        std::optional<QString> problem;
    };
    // The order counts: the two failures leave a sentence, and the success at the end has to clear
    // it. The 404 gets a sentence of the feed's own, because "Not found." would tell the user
    // nothing about stopping.
    const QList<Case> cases = {
        {"a 500", FakeAnswer::json(500, R"({"error":"The turn is stuck."})"), u"The turn is stuck."_s},
        {"a 404", FakeAnswer::json(404, R"({"error":"Not found."})"), u"This runner can't stop a turn yet."_s},
        {"stopped", FakeAnswer::json(200, "{}"), std::nullopt},
    };
    for (const Case &c : cases) {
        f.fake.on("POST", "/v1/conversation/stop", c.answer);
        awaitTask(f.feed.actions().stopTurn());
        EXPECT_EQ(f.feed.state().conversations.stopProblem, c.problem) << c.name;
        EXPECT_TRUE(f.fake.requests().constLast().body.isEmpty()) << "no conversation shown, no body";
    }
    // With a conversation on show the request names it, so the runner knows which turn to stop.
    f.feed.conversations().setShown(u"c1"_s);
    awaitTask(f.feed.actions().stopTurn());
    EXPECT_EQ(bodyOf(f.fake.requests().constLast()), QJsonDocument::fromJson(R"({"conversation":"c1"})").object());
}

TEST_F(FeedActions, EchoOperations)
{
    // Made as still sending, so that clearing the problem has two things to change.
    auto echo = [](const QString &id, std::optional<QString> problem) {
        Echo e;
        e.turn.id = id;
        e.problem = std::move(problem);
        e.sending = true;
        return e;
    };
    // Two echoes share the id a, which shows where an operation takes the first match and where it
    // takes them all.
    f.feed.turns().setEchoes(
        {echo(u"a"_s, u"Couldn't send."_s), echo(u"b"_s, std::nullopt), echo(u"a"_s, u"Second."_s)});
    // Set up after setEchoes, whose own signal would otherwise be counted.
    QSignalSpy told(&f.feed.turns(), &FeedTurns::echoesChanged);

    EXPECT_EQ(f.feed.turns().echoProblem(u"a"_s), u"Couldn't send."_s) << "the first echo with the id";
    EXPECT_EQ(f.feed.turns().echoProblem(u"zzz"_s), std::nullopt);

    // Clears the problem and the sending mark of the first echo with this id, each with a signal
    // of its own.
    f.feed.turns().clearEchoProblem(u"a"_s);
    EXPECT_EQ(told.size(), 2) << "two changes, told one by one";
    EXPECT_EQ(f.feed.state().conversations.echoes.at(0).problem, std::nullopt);
    EXPECT_FALSE(f.feed.state().conversations.echoes.at(0).sending);
    EXPECT_EQ(f.feed.state().conversations.echoes.at(2).problem, u"Second."_s) << "only the first";
    f.feed.turns().clearEchoProblem(u"zzz"_s);
    EXPECT_EQ(told.size(), 2);

    f.feed.turns().removeEcho(u"a"_s);
    // Both echoes named a are gone, yet with a single signal: 2 + 1 = 3. Unlike clearing, removing
    // does not stop at the first match.
    EXPECT_EQ(told.size(), 3);
    ASSERT_EQ(f.feed.state().conversations.echoes.size(), 1);
    EXPECT_EQ(f.feed.state().conversations.echoes.at(0).turn.id, u"b"_s);
    f.feed.turns().removeEcho(u"zzz"_s);
    EXPECT_EQ(told.size(), 4) << "told even when none matched";
}

TEST_F(FeedActions, WithdrawingNotificationsForWhatTheWindowShows)
{
    // A reference, so it shows the withdrawals made further down.
    const QList<QList<QString>> &withdrawn = f.alerts.withdrawals;
    auto item = [](const QString &id, const QString &job) {
        InboxItem i;
        i.id = id;
        i.job = job;
        return i;
    };
    InboxWords inC1;
    inC1.conversation = u"c1"_s;
    InboxWords elsewhere;
    elsewhere.conversation = u"c2"_s;
    // shell-c1-7 names its conversation only in its id. shell-c1-8 does so too, but its words
    // below name c2, and the words win over the id.
    f.feed.inbox().applyListing({item(u"worded"_s, {}), item(u"shell-c1-7"_s, {}), item(u"of-a-job"_s, u"j1"_s),
                                 item(u"shell-c1-8"_s, {}), item(u"nameless"_s, {})},
                                {});
    f.feed.inbox().applyListing(f.feed.state().inbox.items,
                                {{u"worded"_s, inC1}, {u"of-a-job"_s, inC1}, {u"shell-c1-8"_s, elsewhere}});
    // An item of the history is no longer open, so its notification is not withdrawn with the
    // conversation, although its id fits.
    f.feed.inbox().applyHistory({item(u"shell-c1-9"_s, {})}, {});

    f.feed.inbox().withdrawNotifications(AlertPlace::conversation(u"c1"_s));
    f.feed.inbox().withdrawNotifications(AlertPlace::job(u"j1"_s));
    f.feed.inbox().withdrawNotifications(AlertPlace::window());
    f.feed.inbox().withdrawNotifications(AlertPlace::conversation(u"c9"_s));
    // Four calls give three withdrawals, as the window withdraws nothing. c1 takes its turn,
    // worded and shell-c1-7, but not of-a-job, whose words name c1 but which belongs to a job. The
    // job takes its own id alone. c9 has no items and still withdraws its turn.
    EXPECT_EQ(withdrawn,
              (QList<QList<QString>>{{u"turn-c1"_s, u"worded"_s, u"shell-c1-7"_s}, {u"j1"_s}, {u"turn-c9"_s}}));
}

TEST_F(FeedActions, AConfirmationIsAnsweredWithThisComputersSignature)
{
    InboxItem item;
    item.id = u"i1"_s;
    item.title = u"Merge #12"_s;
    item.created = at(9);
    // The item is listed as open, which is what makes its confirmation one to sign.
    f.feed.inbox().applyListing({item}, {});
    InboxWords words;
    words.confirm = RunnerConfirm{u"merge"_s, u"#12"_s, std::nullopt};
    f.feed.inbox().applyListing(f.feed.state().inbox.items, {{u"i1"_s, words}});
    // This computer is not registered yet. The signed answer needs that, so the registration goes
    // out first.
    f.fake.on("POST", "/v1/devices", FakeAnswer::json(200, R"({"id":"dev-5"})"));
    f.fake.on("POST", "/v1/inbox/i1/answer", FakeAnswer::json(200, bytes(item)));

    // "confirm" in lower case is a plain answer; "Confirm" is signed, without done or later.
    awaitTask(f.feed.actions().answerInbox(u"i1"_s, u"confirm"_s));
    awaitTask(f.feed.actions().answerInbox(u"i1"_s, u"Confirm"_s, true, at(16)));

    // The plain answer, the registration, then the signed answer: the plain one came first and
    // needed no registration.
    ASSERT_EQ(f.fake.requests().size(), 3);
    EXPECT_EQ(bodyOf(f.fake.requests().at(0)), QJsonDocument::fromJson(R"({"answer":"confirm"})").object());
    EXPECT_EQ(f.fake.requests().at(1).target, "/v1/devices");
    const QJsonObject signedBody = bodyOf(f.fake.requests().at(2));
    // Two keys only, although done and a later time were passed in.
    EXPECT_EQ(signedBody.keys(), (QStringList{u"answer"_s, u"approval"_s}));
    const QJsonObject approval = signedBody.value(u"approval"_s).toObject();
    // The signed text is the tag, the item's id, its title and the time of signing, the last three
    // divided by line breaks. The time is taken from the body, since a text with another time
    // would not match the signature.
    const QByteArray text =
        MacDevice::confirmTag() + "i1\nMerge #12\n" + approval.value(u"signedAt"_s).toString().toUtf8();
    // The key is the one sent when registering, so the check also shows that the computer signs
    // with the key it gave the runner.
    EXPECT_TRUE(verifiesApproval(bodyOf(f.fake.requests().at(1)).value(u"publicKey"_s).toString(), text,
                                 approval.value(u"signature"_s).toString()));
}

} // namespace
} // namespace talvo::test
