/*
 * Checks what a connect to a runner leaves in the feed, by scripting a fake runner's HTTP answers,
 * running loadOnConnect to its end and reading the feed's state, its job store and the file of
 * kept answers. The status, the job listing and the open inbox are required: when one of them
 * fails, the connect throws and applies nothing. The other loads are side loads, whose failure
 * only keeps or clears their own part. Answers must be scripted and earlier state seeded before
 * the connect starts, and table-driven cases build a new fixture each time so that nothing carries
 * over between them.
 */
#include "connectanswers.h"
#include "core/feed/feedfollow.h"
#include "core/feed/macsharing.h"
#include "feedfixture.h"

#include "core/runner/runnererror.h"

#include "core/feed/conversationlist.h"
#include "core/platform/privatefile.h"
#include "support/awaittask.h"
#include "support/feedseed.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

const QByteArray routinesBody =
    R"([{"id":"r-new","name":"Nightly","repo":"acme/web","kind":"task","task":"Tidy up","when":"daily","zone":"UTC","enabled":true}])";

// Builds the body by plain joining, without escaping, so login and checkedAt must not contain
// quotes or backslashes. With "ada" the first part becomes {"signedIn":true,"login":"ada", and the
// time follows as checkedAt.
QByteArray gitHubWorkBody(const char *checkedAt, const char *login)
{
    return QByteArray(R"({"signedIn":true,"login":")") + login + R"(","checkedAt":")" + checkedAt + "\"}";
}

// The work the feed holds before a connect. Its login "held" differs from the "ada" the fake
// runner answers with, so the login alone tells a test which of the two the feed ended up with.
GitHubWork heldWork(int hour)
{
    GitHubWork work;
    work.signedIn = true;
    work.login = QStringLiteral("held");
    work.checkedAt = at(hour);
    return work;
}

// Returns once the connect has ended, and lets its exception through, which the failure tests rely
// on. Without a second argument the connect gets a fresh token that nothing else holds, so it
// can't be cancelled.
void connectNow(FeedFixture &f, CancellationToken cancel = {})
{
    awaitTask(f.feed.following().loadOnConnect(f.fake.runner(), cancel));
}

// Compares the whole target, query included: a count for "/v1/inbox" leaves out
// "/v1/inbox?state=done&limit=1000".
int requestsTo(const FeedFixture &f, const QByteArray &target)
{
    int count = 0;
    for (const RecordedRequest &request : f.fake.requests())
        count += request.target == target ? 1 : 0;
    return count;
}

// Reads the file of kept answers back from disk, so a test sees what was really written and not
// what the feed holds in memory. No readable file gives nullopt; JSON that parses to something
// other than an object gives an empty object.
std::optional<QJsonObject> keptObject(const FeedFixture &f)
{
    const std::optional<PrivateFile> file = readPrivateFile(f.feed.following().keptAnswers().file(), 1 << 20);
    if (!file)
        return std::nullopt;
    return parseJson(file->bytes).toObject();
}

// The full path of a connect that succeeds: each endpoint answers, and each part of the state is
// checked against its answer. The seeds and the probe on runnerChanged add what the end state
// alone can't show: that old values are replaced, and in which order the parts arrive.
TEST(RunnerFeedConnect, AppliesTheAnswersAndGoesLive)
{
    FeedFixture f;
    f.fake.on("GET", "/v1/status",
              FakeAnswer::json(
                  200,
                  R"({"runner":{"version":"2.1","host":"studio"},"accounts":[],)"
                  R"("models":{"claude":{"model":"opus","effort":"high"},"codex":{"model":"gpt","effort":"low"}},)"
                  R"("permissions":{"mode":"plan"},"github":"app","checks":"ok"})"));
    f.fake.on("GET", "/v1/jobs?limit=50",
              FakeAnswer::json(200,
                               arrayBytes({jobObject(QStringLiteral("j-2"), 11, Job::Status::running),
                                           jobObject(QStringLiteral("j-1"), 10)})));
    // Two entries come back, but only i-1 may become an inbox item; the check for a size of 1
    // below fails if the watch entry is taken for one.
    f.fake.on("GET", "/v1/inbox",
              FakeAnswer::json(200,
                               arrayBytes({inboxObject(QStringLiteral("i-1"), 9, QStringLiteral("Pick")),
                                           watchObject(QStringLiteral("w-1"))})));
    // i-0 carries an answer time and i-open has none, so of these two only i-0 belongs in the
    // history, even though the runner listed both as done.
    f.fake.on("GET", "/v1/inbox?state=done&limit=1000",
              FakeAnswer::json(200,
                               arrayBytes({inboxObject(QStringLiteral("i-0"), 8, QStringLiteral("Old"), at(9)),
                                           inboxObject(QStringLiteral("i-open"), 8)})));
    f.fake.on("GET", "/v1/settings/jobs", FakeAnswer::json(200, R"({"accountFailover":true})"));
    f.fake.on("GET", "/v1/plexum", FakeAnswer::json(200, R"({"connected":true})"));
    f.fake.on("GET", "/v1/routines", FakeAnswer::json(200, routinesBody));
    f.fake.on("GET", "/v1/github/work", FakeAnswer::json(200, gitHubWorkBody("2026-03-01T10:00:00Z", "ada")));

    showKept(f.feed);
    // Without an old login in place, the later check for an empty list would pass even if the
    // connect never touched the logins.
    seedStatus(f.feed, [](RunnerStatus &status) {
        status.availableLogins = QList<RunnerStatus::AvailableLogin>{{QStringLiteral("claude"), QStringLiteral("old")}};
    });

    // What the views see at the moment the feed goes live: the first half of the answers.
    bool inboxWhenLive = false;
    // Each flag starts at the value the test rejects, so the checks also fail if the feed never
    // signals while live. The slot writes them again on each runnerChanged while live, so the last
    // such signal counts. Jobs and inbox must be in place by then, while the routines must still
    // be on their way.
    bool routinesWhenLive = true;
    QObject::connect(&f.feed.store(), &FeedStore::runnerChanged, [&] {
        if (f.feed.state().runner.connection.isLive()) {
            inboxWhenLive = f.feed.state().inbox.items.size() == 1 && f.feed.store().jobs().size() == 2;
            routinesWhenLive = !f.feed.state().settings.routines.isEmpty();
        }
    });

    connectNow(f);

    EXPECT_TRUE(f.feed.state().runner.connection.isLive());
    EXPECT_FALSE(f.feed.state().runner.showingKept);
    EXPECT_TRUE(inboxWhenLive);
    EXPECT_FALSE(routinesWhenLive);

    EXPECT_EQ(f.feed.state().runner.host, QStringLiteral("studio"));
    EXPECT_EQ(f.feed.state().runner.version, QStringLiteral("2.1"));
    EXPECT_TRUE(f.feed.state().settings.availableLogins.isEmpty()); // absent in the status is none, not the old list
    EXPECT_EQ(f.feed.state().settings.defaultMode, RunnerMode::plan);
    EXPECT_EQ(f.feed.state().settings.github, QStringLiteral("app"));
    EXPECT_EQ(f.feed.state().settings.checkRuns, QStringLiteral("ok"));
    EXPECT_EQ(f.feed.state().settings.accountFailover, true);
    ASSERT_TRUE(f.feed.state().settings.models.has_value());

    EXPECT_EQ(ids(f.feed.store().jobs()), (QList<QString>{QStringLiteral("j-2"), QStringLiteral("j-1")}));
    // Of the two listed jobs only j-2 was given the running status, so one is counted as working.
    EXPECT_EQ(f.feed.state().working, 1);
    EXPECT_EQ(f.feed.state().permissions.extras.value(QStringLiteral("j-2")).mode, QStringLiteral("plan"));

    ASSERT_EQ(f.feed.state().inbox.items.size(), 1);
    EXPECT_EQ(f.feed.state().inbox.items.first().id, QStringLiteral("i-1"));
    EXPECT_TRUE(f.feed.inbox().isTold(QStringLiteral("i-1"))); // open before the first listing: no alert
    EXPECT_EQ(f.feed.state().inbox.words.value(QStringLiteral("i-1")).headline, QStringLiteral("Pick"));
    // The history holds only answered items; its words join the open ones.
    ASSERT_EQ(f.feed.state().inbox.history.size(), 1);
    EXPECT_EQ(f.feed.state().inbox.history.first().id, QStringLiteral("i-0"));
    EXPECT_EQ(f.feed.state().inbox.words.value(QStringLiteral("i-0")).headline, QStringLiteral("Old"));

    // ASSERT rather than EXPECT, since the next line reads through the optional and must not run
    // when it is empty. The same holds for the size checks ahead of first().
    ASSERT_TRUE(f.feed.state().notices.plexum.has_value());
    EXPECT_TRUE(f.feed.state().notices.plexum->connected);
    ASSERT_EQ(f.feed.state().settings.routines.size(), 1);
    EXPECT_EQ(f.feed.state().settings.routines.first().id, QStringLiteral("r-new"));
    ASSERT_TRUE(f.feed.state().settings.gitHubWork.has_value());
    EXPECT_EQ(f.feed.state().settings.gitHubWork->login, QStringLiteral("ada"));
    EXPECT_TRUE(f.feed.state().settings.gitHubListed);
}

// A mode that is missing or not known must end as no default at all. It must neither fail the
// connect nor leave the earlier mode standing.
TEST(RunnerFeedConnect, OnlyAKnownPermissionModeIsTheDefault)
{
    const struct
    {
        const char *name;
        // Spliced into the status between accounts and models, so an entry that isn't empty brings
        // its own trailing comma. The empty entry then still leaves valid JSON.
        QByteArray permissions;
    } cases[] = {
        {"no permissions", ""},
        {"an unknown mode", R"("permissions":{"mode":"yolo"},)"},
        {"no mode", R"("permissions":{},)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        f.fake.on(
            "GET", "/v1/status",
            FakeAnswer::json(
                200,
                R"({"runner":{"version":"1","host":"h"},"accounts":[],)" + c.permissions
                    + R"("models":{"claude":{"model":"o","effort":"high"},"codex":{"model":"g","effort":"low"}}})"));
        // Seeds plan as the earlier default, so that nullopt afterwards proves that the connect
        // cleared it and not merely that nothing was ever set.
        seedStatus(f.feed, [](RunnerStatus &status) {
            status.permissions = RunnerStatus::Permissions{QStringLiteral("plan")};
        });
        connectNow(f);
        EXPECT_EQ(f.feed.state().settings.defaultMode, std::nullopt);
    }
}

// The session's page loader counts its calls, so the count shows when the connect makes the
// session load. The loader must not run inside the connect itself, hence zero right after it and
// one only after the event loop has turned.
TEST(RunnerFeedConnect, TheLiveSessionCatchesUpAfterTheConnect)
{
    FeedFixture f;
    int passes = 0;
    LiveSession session(
        u"j1"_s,
        [&](std::optional<qint64>, CancellationToken) -> QCoro::Task<TranscriptPage> {
            ++passes;
            co_return TranscriptPage();
        },
        [](qint64) -> QCoro::Task<TranscriptDetail> { co_return TranscriptDetail(); });
    f.feed.following().setLiveSession(&session);
    connectNow(f);
    EXPECT_EQ(passes, 0); // on a later turn, once the connect has stored its answers
    ASSERT_TRUE(waitUntil([&] { return passes == 1; }));
}

TEST(RunnerFeedConnect, OnlyTheFirstListingMarksOpenItemsTold)
{
    FeedFixture f;
    f.fake.on("GET", "/v1/inbox", FakeAnswer::json(200, arrayBytes({inboxObject(QStringLiteral("i-1"), 9)})));
    connectNow(f);
    // The second listing repeats i-1 and adds i-2. Marking open items as told on this listing too
    // would swallow the alert for i-2, which was raised while the feed wasn't looking.
    f.fake.on("GET", "/v1/inbox",
              FakeAnswer::json(
                  200, arrayBytes({inboxObject(QStringLiteral("i-1"), 9), inboxObject(QStringLiteral("i-2"), 10)})));
    connectNow(f);
    EXPECT_TRUE(f.feed.inbox().isTold(QStringLiteral("i-1")));
    EXPECT_FALSE(f.feed.inbox().isTold(QStringLiteral("i-2"))); // new since: its alert is still due
    EXPECT_EQ(f.feed.state().inbox.items.size(), 2);
}

// A failing side load doesn't stop the feed from going live, but the parts react differently. The
// Plexum status and the account failover setting are cleared, while the routines and the inbox
// history stay as they were. For the GitHub work the code decides: 404 clears it and 500 keeps it.
// Either way the work counts as listed afterwards.
TEST(RunnerFeedConnect, FailedSideLoadsKeepOrClearTheirPart)
{
    const struct
    {
        const char *name;
        int gitHubStatus;
        bool gitHubKept;
    } cases[] = {
        {"github work gone", 404, false},
        {"github work failing", 500, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        f.fake.on("GET", "/v1/plexum", FakeAnswer::json(500, R"({"error":"down"})"));
        f.fake.on("GET", "/v1/routines", FakeAnswer::json(500, R"({"error":"down"})"));
        f.fake.on("GET", "/v1/settings/jobs", FakeAnswer::json(500, R"({"error":"down"})"));
        f.fake.on("GET", "/v1/inbox?state=done&limit=1000", FakeAnswer::json(500, R"({"error":"down"})"));
        f.fake.on("GET", "/v1/github/work", FakeAnswer::json(c.gitHubStatus, R"({"error":"no"})"));

        // Each part gets an earlier value before the connect. Only then can the checks tell a part
        // that was kept from one that was cleared.
        PlexumStatus plexum;
        plexum.connected = true;
        seedEvent(f.feed, RunnerEvent::Plexum{plexum});
        RunnerRoutine routine;
        routine.id = QStringLiteral("r-old");
        f.feed.following().applyRoutines({routine});
        seedStatus(
            f.feed, [](RunnerStatus &) {}, JobSettings{true});
        f.feed.inbox().applyHistory(
            {fromJson<InboxItem>(inboxObject(QStringLiteral("i-0"), 8, QStringLiteral("x"), at(9)))}, {});
        seedEvent(f.feed, RunnerEvent::GitHub{heldWork(9)});

        connectNow(f);

        EXPECT_TRUE(f.feed.state().runner.connection.isLive());
        EXPECT_EQ(f.feed.state().notices.plexum, std::nullopt);
        EXPECT_EQ(f.feed.state().settings.accountFailover, std::nullopt);
        ASSERT_EQ(f.feed.state().settings.routines.size(), 1);
        EXPECT_EQ(f.feed.state().settings.routines.first().id, QStringLiteral("r-old"));
        EXPECT_EQ(f.feed.state().inbox.history.size(), 1);
        EXPECT_EQ(f.feed.state().settings.gitHubWork.has_value(), c.gitHubKept);
        EXPECT_TRUE(f.feed.state().settings.gitHubListed);
    }
}

// The checkedAt time decides between the held work and the answer, and a tie goes to the answer.
// The held work is from hour 10: an answer from 09:00 leaves "held" in place, while answers from
// 10:00 and 11:00 both bring "ada".
TEST(RunnerFeedConnect, TheNewerGitHubWorkWins)
{
    const struct
    {
        const char *name;
        const char *checkedAt;
        const char *expected;
    } cases[] = {
        {"earlier keeps the held list", "2026-03-01T09:00:00Z", "held"},
        {"the same time replaces it", "2026-03-01T10:00:00Z", "ada"},
        {"later replaces it", "2026-03-01T11:00:00Z", "ada"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        f.fake.on("GET", "/v1/github/work", FakeAnswer::json(200, gitHubWorkBody(c.checkedAt, "ada")));
        seedEvent(f.feed, RunnerEvent::GitHub{heldWork(10)});
        connectNow(f);
        ASSERT_TRUE(f.feed.state().settings.gitHubWork.has_value());
        EXPECT_EQ(f.feed.state().settings.gitHubWork->login, QString::fromLatin1(c.expected));
        EXPECT_TRUE(f.feed.state().settings.gitHubListed);
    }
}

// Each case breaks one of the three required loads, by an error status, by a body of the wrong
// shape or by an entry that doesn't decode. A single bad job fails the whole listing rather than
// being skipped.
TEST(RunnerFeedConnect, ConnectFailuresApplyNothing)
{
    const struct
    {
        const char *name;
        QByteArray target;
        FakeAnswer answer;
    } cases[] = {
        {"status fails", "/v1/status", FakeAnswer::json(500, R"({"error":"down"})")},
        {"jobs fail", "/v1/jobs?limit=50", FakeAnswer::json(503, R"({"error":"busy"})")},
        {"a job does not decode", "/v1/jobs?limit=50", FakeAnswer::json(200, R"([{"id":"j-1"}])")},
        {"jobs not a list", "/v1/jobs?limit=50", FakeAnswer::json(200, R"({"jobs":[]})")},
        {"inbox fails", "/v1/inbox", FakeAnswer::json(500, R"({"error":"down"})")},
        {"inbox not a list", "/v1/inbox", FakeAnswer::json(200, R"({"items":[]})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        f.fake.on("GET", c.target, c.answer);
        // Puts the feed in the state of showing kept answers, so that the check on showingKept
        // below proves the failed connect left that state alone.
        showKept(f.feed);
        EXPECT_ANY_THROW(connectNow(f));
        EXPECT_FALSE(f.feed.state().runner.connection.isLive());
        EXPECT_TRUE(f.feed.state().runner.showingKept);
        EXPECT_EQ(f.feed.state().runner.host, std::nullopt);
        EXPECT_TRUE(f.feed.store().jobs().isEmpty());
        // The fixture starts without this file, so its absence shows that a failed connect writes
        // no kept answers, not even those parts that did arrive.
        EXPECT_FALSE(QFile::exists(f.feed.following().keptAnswers().file()));
    }
}

// The request itself succeeds with 200 and the failure arises only when the body is read. The
// error therefore carries no HTTP status, but it is still a RunnerError with a sentence fit to
// show. The last catch tells an error of another type apart from no error at all.
TEST(RunnerFeedConnect, AnInboxThatIsNotAListFailsAsTheRunnersError)
{
    FeedFixture f;
    f.fake.on("GET", "/v1/inbox", FakeAnswer::json(200, R"({"items":[]})"));
    try {
        connectNow(f);
        ADD_FAILURE() << "the connect must fail";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The runner's inbox couldn't be read."));
        EXPECT_EQ(error.status(), std::nullopt);
    } catch (...) {
        ADD_FAILURE() << "not a runner error";
    }
}

// The token is cancelled before the connect begins, which must end in Cancelled and not in a
// runner error, with the host still unset.
TEST(RunnerFeedConnect, ACancelledConnectStopsBeforeApplying)
{
    FeedFixture f;
    CancellationToken cancel;
    cancel.cancel();
    EXPECT_THROW(connectNow(f, cancel), Cancelled);
    EXPECT_FALSE(f.feed.state().runner.connection.isLive());
    EXPECT_EQ(f.feed.state().runner.host, std::nullopt);
    // The GitHub work that arrives after the end of the connect is dropped with it: any
    // answer it asked for has been read by now.
    ASSERT_TRUE(f.fake.passLaterRequest());
    test::spinFor(0ms);
    EXPECT_FALSE(f.feed.state().settings.gitHubListed);
}

// A connect cancelled while the runner has not answered yet hangs up on every request it
// made, rather than leaving them open for answers that nobody reads.
TEST(RunnerFeedConnect, ACancelledConnectHangsUpOnItsLoads)
{
    FeedFixture f;
    // The targets a connect asks for when the runner is not local and the shared computers aren't
    // loaded. The wait below compares the number of requests with this list's size, so a load
    // added to the connect must be added here too.
    const QList<QByteArray> held = {
        "/v1/status", "/v1/jobs?limit=50", "/v1/inbox",         "/v1/inbox?state=done&limit=1000",
        "/v1/plexum", "/v1/routines",      "/v1/settings/jobs", "/v1/github/work"};
    for (const QByteArray &target : held)
        f.fake.on("GET", target, FakeAnswer::never());
    CancellationToken cancel;
    // The task starts running when it is called, so the requests go out while the test still holds
    // the token. It is awaited only after the cancel.
    QCoro::Task<> connecting = f.feed.following().loadOnConnect(f.fake.runner(), cancel);
    // Each request has a connection of its own, so all of them reach the runner at once.
    ASSERT_TRUE(waitUntil([&] { return f.fake.requests().size() == held.size(); }));
    cancel.cancel();
    EXPECT_THROW(awaitTask(std::move(connecting)), Cancelled);
    // The index runs over the requests in the order they arrived, which need not be the order of
    // the list above. The message therefore takes the target from the recorded request.
    for (qsizetype i = 0; i < held.size(); ++i)
        EXPECT_TRUE(waitUntil([&] { return f.fake.isClientGone(i); })) << f.fake.requests().at(i).target.constData();
}

TEST(RunnerFeedConnect, AFailedConnectDropsALateGitHubAnswer)
{
    FeedFixture f;
    // The status fails once the GitHub work was asked for: a failed connect hangs up on the
    // loads still under way, so a request not sent yet would never be sent.
    f.fake.on("GET", "/v1/status", FakeAnswer::json(500, R"({"error":"down"})").delayUntil([&f] {
        return requestsTo(f, "/v1/github/work") == 1;
    }));
    // The GitHub work comes back only after the connect failed.
    const auto failed = std::make_shared<bool>(false);
    // The flag is shared because the fake runner keeps the predicate and outlives the test's local
    // variables: f is declared first and so destroyed last.
    f.fake.on(
        "GET", "/v1/github/work",
        FakeAnswer::json(200, gitHubWorkBody("2026-03-01T10:00:00Z", "ada")).delayUntil([failed] { return *failed; }));
    EXPECT_ANY_THROW(connectNow(f));
    *failed = true;
    ASSERT_EQ(requestsTo(f, "/v1/github/work"), 1);
    // Waits for the connections to close before checking, as a late answer could otherwise still
    // arrive after the checks had passed. The spin after it gives anything already queued a chance
    // to be handled.
    ASSERT_TRUE(waitUntil([&] { return f.fake.isEveryClientGone(); }));
    test::spinFor(0ms);
    EXPECT_FALSE(f.feed.state().settings.gitHubListed);
    EXPECT_EQ(f.feed.state().settings.gitHubWork, std::nullopt);
}

// Cancelling a GitHub load drops its answer quietly: the awaited load doesn't throw here, unlike a
// cancelled connect, and the work stays unlisted.
TEST(RunnerFeedConnect, ACancelledGitHubLoadDropsItsAnswer)
{
    FeedFixture f;
    const Runner runner = f.fake.runner();
    CancellationToken cancel;
    // Cancelled once the runner holds the request, which it answers only after that.
    f.fake.on("GET", "/v1/github/work",
              FakeAnswer::json(200, gitHubWorkBody("2026-03-01T10:00:00Z", "ada")).delayUntil([cancel] {
                  return cancel.isCancelled();
              }));
    // The lambda cancels its own copy of the token, and the load and the answer's predicate see
    // it, since copies share one state. Cancelling on receipt makes sure the request is out before
    // the cancel.
    QObject::connect(&f.fake, &FakeRunner::requestReceived, &f.fake, [cancel] { cancel.cancel(); });
    awaitTask(f.feed.following().loadGitHubWork([runner] { return runner.gitHubWork(); }, cancel));
    EXPECT_FALSE(f.feed.state().settings.gitHubListed);

    // The same load without the cancelled token, to show that the cancel was what dropped the
    // answer. The fake answers at once this time, as its predicate already holds.
    awaitTask(f.feed.following().loadGitHubWork([runner] { return runner.gitHubWork(); }));
    EXPECT_TRUE(f.feed.state().settings.gitHubListed);
    EXPECT_EQ(f.feed.state().settings.gitHubWork->login, QStringLiteral("ada"));
}

// A job on screen that the first page doesn't reach would otherwise go stale, so the connect asks
// for each such job by its id.
TEST(RunnerFeedConnect, JobsOnScreenBeyondTheFirstPageAreReloadedOneByOne)
{
    FeedFixture f;
    QJsonArray page;
    for (int i = 1; i <= 50; ++i)
        page.append(jobObject(QStringLiteral("j-%1").arg(i), 12));
    f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, serializeJson(page)));
    // The 51st was made earlier than all of the page; the 52nd fails, which stops nothing.
    f.fake.on(
        "GET", "/v1/jobs/j-51",
        FakeAnswer::json(
            200, serializeJson(jobObject(QStringLiteral("j-51"), 8, Job::Status::running, QStringLiteral("ask")))));
    f.fake.on("GET", "/v1/jobs/j-50b", FakeAnswer::json(500, R"({"error":"down"})"));

    Job held = makeJob();
    held.id = QStringLiteral("j-51");
    held.created = at(8);
    Job failing = makeJob();
    failing.id = QStringLiteral("j-50b");
    failing.created = at(7);
    // Both held jobs must be in the store and on the screen's list before the connect, since they
    // are absent from the page the runner returns.
    f.feed.following().applyListing({held, failing});
    f.screen.jobs = {QStringLiteral("j-51"), QStringLiteral("j-50b")};

    connectNow(f);

    EXPECT_EQ(requestsTo(f, "/v1/jobs/j-51"), 1);
    EXPECT_EQ(requestsTo(f, "/v1/jobs/j-50b"), 1);
    // The 50 of the page plus the two held ones: the job whose reload failed stays in the store.
    // Jobs run from newest to oldest, so the page from hour 12 fills indexes 0 to 49, j-51 from
    // hour 8 is at 50 and j-50b from hour 7 comes last.
    ASSERT_EQ(f.feed.store().jobs().size(), 52);
    const Job &reloaded = f.feed.store().jobs().at(50);
    EXPECT_EQ(reloaded.id, QStringLiteral("j-51"));
    EXPECT_EQ(reloaded.status, Job::Status::running); // the runner's answer replaced the held job
    EXPECT_EQ(f.feed.state().permissions.extras.value(QStringLiteral("j-51")).mode, QStringLiteral("ask"));
    EXPECT_EQ(requestsTo(f, "/v1/jobs/j-1"), 0); // listed jobs are not asked for again
}

TEST(RunnerFeedConnect, StaleInboxAlertsAreWithdrawnOnALaterTurn)
{
    FeedFixture f;
    f.fake.on("GET", "/v1/inbox", FakeAnswer::json(200, arrayBytes({inboxObject(QStringLiteral("i-1"), 9)})));
    // One delivered alert belongs to the item that is still open, the other to an item the listing
    // no longer has. Only the second is stale.
    f.alerts.delivered = {{QStringLiteral("alert-open"), QStringLiteral("i-1")},
                          {QStringLiteral("alert-answered"), QStringLiteral("i-gone")}};
    // A reference, not a copy, so the wait sees alerts that are withdrawn after this point.
    const QList<QString> &withdrawn = f.alerts.withdrawn;
    connectNow(f);
    ASSERT_TRUE(waitUntil([&] { return withdrawn.contains(QStringLiteral("alert-answered")); }));
    EXPECT_FALSE(withdrawn.contains(QStringLiteral("alert-open")));
}

TEST(RunnerFeedConnect, SharedComputersLoadOnlyWhenEverythingIsShown)
{
    for (const bool everything : {false, true}) {
        SCOPED_TRACE(everything);
        FeedFixture f;
        // The minute-long waits of the shared computers' refresh hold, so that only the
        // connect's own request is counted while the connect writes the kept answers.
        f.holds = [](std::chrono::milliseconds duration) { return duration == 60s; };
        f.settings.setValue(QStringLiteral("showEverything"), everything);
        f.fake.on("GET", "/v1/talvid/sharing/macs",
                  FakeAnswer::json(200, R"([{"talvi":"m-2","owner":"bo","free":true}])"));
        // With everything shown, this failure must clear the old share while the computers from
        // the other request are still applied. The connect succeeds all the same.
        f.fake.on("GET", "/v1/talvid/sharing/shared", FakeAnswer::json(500, R"({"error":"down"})"));
        // The old computer and the old share make a skipped load visible: with the setting off,
        // both must still be there after the connect, and no refresh may have been set up.
        f.feed.macSharing().applyMacs({RunnerMac{QStringLiteral("m-old"), QStringLiteral("al"), false, std::nullopt}});
        RunnerShares::Share share;
        share.grant = QStringLiteral("g-old");
        f.feed.macSharing().applyShares({share});

        connectNow(f);

        ASSERT_EQ(f.feed.state().sharing.macs.size(), 1);
        EXPECT_EQ(f.feed.state().sharing.macs.first().talvi,
                  everything ? QStringLiteral("m-2") : QStringLiteral("m-old"));
        EXPECT_EQ(f.feed.state().sharing.shares.isEmpty(), everything);
        EXPECT_EQ(f.feed.macSharing().refresh().has_value(), everything);
        EXPECT_EQ(requestsTo(f, "/v1/talvid/sharing/macs"), everything ? 1 : 0);
    }
}

TEST(RunnerFeedConnect, TheCacheKeepsTheRawAnswersOfTheRightRunner)
{
    // Held in variables so that the file's contents can be compared byte for byte with what the
    // runner sent. The file stores each answer in base64, hence the decoding below.
    const QByteArray jobs = arrayBytes({jobObject(QStringLiteral("j-1"), 9)});
    const QByteArray inbox = arrayBytes({inboxObject(QStringLiteral("i-1"), 9)});
    const QByteArray conversations = arrayBytes({conversationObject(QStringLiteral("c-1"), QStringLiteral("Hello"))});
    // The conversations are asked for only from a local runner. When that request fails, the whole
    // file is left as it was, so that fresh jobs and inbox are never stored beside missing
    // conversations; the connect itself still succeeds.
    const struct
    {
        const char *name;
        bool local;
        int conversationsStatus;
        bool written;
        bool withConversations;
    } cases[] = {
        {"a runner elsewhere never lists conversations", false, 200, true, false},
        {"the runner on this computer keeps its conversations", true, 200, true, true},
        {"a failed conversation list keeps the earlier file", true, 500, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        f.feed.following().point(std::nullopt, c.local);
        f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, jobs));
        f.fake.on("GET", "/v1/inbox", FakeAnswer::json(200, inbox));
        f.fake.on("GET", "/v1/conversations?limit=200", FakeAnswer::json(c.conversationsStatus, conversations));
        // Writes an earlier file under the url "earlier", which tells a file that was left alone
        // from one that the connect wrote anew.
        awaitTask(f.feed.following().keptAnswers().keep(
            KeptAnswers::Kept{QStringLiteral("earlier"), "[]", std::nullopt, std::nullopt}));

        connectNow(f);

        EXPECT_EQ(requestsTo(f, "/v1/conversations?limit=200"), c.local ? 1 : 0);
        const std::optional<QJsonObject> kept = keptObject(f);
        ASSERT_TRUE(kept.has_value());
        if (!c.written) {
            EXPECT_EQ(kept->value(QStringLiteral("url")).toString(), QStringLiteral("earlier"));
            continue;
        }
        EXPECT_EQ(kept->value(QStringLiteral("url")).toString(), QString()); // no address followed here
        EXPECT_EQ(QByteArray::fromBase64(kept->value(QStringLiteral("jobs")).toString().toLatin1()), jobs);
        EXPECT_EQ(QByteArray::fromBase64(kept->value(QStringLiteral("inbox")).toString().toLatin1()), inbox);
        EXPECT_EQ(kept->contains(QStringLiteral("conversations")), c.withConversations);
        EXPECT_EQ(f.feed.conversations().items().size(), c.withConversations ? 1 : 0);
    }
}

// Thousands of listed jobs take a while to read: the window goes on meanwhile. The bound is
// what reading the listing takes on this machine: loose enough for a busy machine, and
// still below what reading it on the event loop would hold the loop up for.
// Whether the event loop keeps turning meanwhile is bench/feedgap's to measure, not a test's.
TEST(RunnerFeedConnect, AConnectReadsThousandsOfJobsWithTheirExtras)
{
    constexpr int count = 3000;
    // The sentence has 69 characters with its closing space, so 40 copies make 2,760 for each
    // summary and over 8 million for the 3,000 jobs together.
    const QString words =
        QStringLiteral("The settings sheet closed twice and the second close freed it again. ").repeated(40);
    QJsonArray listing;
    for (int i = 0; i < count; ++i) {
        QJsonObject job = jobObject(QStringLiteral("j-%1").arg(i), 9);
        job.insert(QStringLiteral("summary"), words + QString::number(i));
        listing.append(job);
    }

    FeedFixture f;
    f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, serializeJson(listing)));
    connectNow(f);
    EXPECT_TRUE(f.feed.state().runner.connection.isLive());
    ASSERT_EQ(f.feed.store().jobs().size(), count);
    // The jobs share one creation hour, so the time can't order them. The last index, 2999, must
    // hold j-2999, which shows that the order of the listing is kept.
    EXPECT_EQ(f.feed.store().jobs().at(count - 1).id, QStringLiteral("j-%1").arg(count - 1));
    EXPECT_EQ(f.feed.state().permissions.extras.size(), count);
}

} // namespace
} // namespace talvo::test
