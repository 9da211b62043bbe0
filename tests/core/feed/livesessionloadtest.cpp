/*
 * Runs a LiveSession on the parts of a whole feed, with a fake runner behind it that records each
 * request. The shared fixture puts one job, j7, into the feed and waits until the feed is live.
 * The tests then choose the answers for the transcript and for the job itself, run a pass, and
 * look at what was asked and whether j7 is still in the feed. Cancelling a pass, the end of the
 * session's owner and a missing runner are covered too.
 */
#include "feedfixture.h"

#include "core/feed/livesession.h"
#include "support/awaittask.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// Serves both as the one row of the job list and as the answer of the job's own endpoint.
const QByteArray sessionJobJSON = R"({"id":"j7","request":"Fix the upload","agent":"codex","account":"acc",
    "repo":"brindle/talvo","branch":"talvo/upload","kind":"fix","task":"","status":"running","step":"Testing",
    "summary":"","created":"2026-03-01T09:30:00Z"})";
const QByteArray notFound = R"({"error":"Not found."})";

class SessionLoadTest : public ::testing::Test
{
protected:
    SessionLoadTest()
    {
        // The list's answer must be in place before the feed starts to follow, as following asks
        // for it.
        f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, "[" + sessionJobJSON + "]"));
        f.useRemoteRunner();
        f.feed.follow(false);
        // Waits until the connection is live, the feed no longer shows kept state and j7 has its
        // row. The result is stored because a fatal assertion cannot be used in a constructor; the
        // tests of this fixture assert it first.
        live = waitUntil([&] {
            return f.feed.state().runner.connection.isLive() && !f.feed.state().runner.showingKept
                && f.feed.store().rowOf(u"j7"_s);
        });
    }

    qsizetype asked(const QByteArray &target) const
    {
        // Compares the whole target, so a request for "/v1/jobs/j7/transcript" does not count as
        // one for "/v1/jobs/j7".
        return std::count_if(f.fake.requests().cbegin(), f.fake.requests().cend(),
                             [&](const RecordedRequest &request) { return request.target == target; });
    }
    bool held() const { return f.feed.store().rowOf(u"j7"_s).has_value(); }
    // The session of j7, over the feed's parts while `owner` lives.
    std::unique_ptr<LiveSession> sessionOf(QObject &owner)
    {
        return LiveSession::forJob(f.feed.followed(), f.feed.jobs(), owner, u"j7"_s);
    }

    FeedFixture f;
    bool live = false;
};

// A transcript's 404 only says the runner keeps none: the job goes only when its own endpoint
// answers 404 as well.
TEST_F(SessionLoadTest, OnlyTheJobsOwnNotFoundTakesItOutOfTheFeed)
{
    ASSERT_TRUE(live);
    const struct
    {
        const char *name;
        int transcript;
        int jobAnswer; // 0: the job is not asked for
        bool kept;
    } cases[] = {
        {"the runner keeps no transcript of a job it knows", 404, 200, true},
        {"a transcript refused otherwise asks nothing more", 500, 0, true},
        {"a job the runner no longer knows", 404, 404, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(held());
        // The fixture and its request list live through all the cases, so each one counts from
        // here. Their order matters too: the last case takes j7 out, and a case after it would
        // stop at the check above.
        const qsizetype jobAsks = asked("/v1/jobs/j7");
        f.fake.on("GET", "/v1/jobs/j7/transcript", FakeAnswer::json(c.transcript, notFound));
        // Where no request is expected the endpoint still answers 200, so an unwanted one shows up
        // in the count.
        f.fake.on("GET", "/v1/jobs/j7",
                  FakeAnswer::json(c.jobAnswer ? c.jobAnswer : 200, c.jobAnswer == 404 ? notFound : sessionJobJSON));
        const std::unique_ptr<LiveSession> session = sessionOf(f.feed);
        awaitTask(session->refresh());
        EXPECT_EQ(asked("/v1/jobs/j7") - jobAsks, c.jobAnswer ? 1 : 0);
        EXPECT_EQ(held(), c.kept);
        // The transcript's 404 alone makes the session unavailable, even where the job stays in
        // the feed.
        EXPECT_EQ(session->unavailable(), c.transcript == 404);
    }
}

TEST_F(SessionLoadTest, ADetailsNotFoundNeverAsksAfterTheJob)
{
    ASSERT_TRUE(live);
    f.fake.on("GET", "/v1/jobs/j7/transcript",
              FakeAnswer::json(200, R"({"entries":[{"n":1,"kind":"said","text":"Hello"}],"next":null})"));
    f.fake.on("GET", "/v1/jobs/j7/transcript/1", FakeAnswer::json(404, notFound));
    const std::unique_ptr<LiveSession> session = sessionOf(f.feed);
    awaitTask(session->refresh());
    const std::optional<TranscriptDetail> detail = awaitTask(session->loadDetail(1));
    EXPECT_FALSE(detail);
    EXPECT_EQ(asked("/v1/jobs/j7"), 0);
    EXPECT_TRUE(held());
}

// A pane that closes cancels its pass: the page's request ends with it, not at its timeout
// (45 s, past any wait of the tests).
TEST_F(SessionLoadTest, ACancelledPassEndsItsRequest)
{
    ASSERT_TRUE(live);
    // This page never answers, so the cancel is what can end the pass.
    f.fake.on("GET", "/v1/jobs/j7/transcript", FakeAnswer::never());
    const std::unique_ptr<LiveSession> session = sessionOf(f.feed);
    const CancellationToken cancel;
    const auto ended = std::make_shared<bool>(false);
    // The task and the flag are parameters, not captures: a coroutine copies its parameters into
    // its frame, while the captures would go with the temporary lambda. The shared flag also
    // outlives a test that returns early.
    [](QCoro::Task<> pass, std::shared_ptr<bool> ended) -> QCoro::Task<> {
        co_await std::move(pass);
        *ended = true;
    }(session->refresh(cancel), ended);
    // Gives the request's index, which isClientGone needs.
    const auto transcriptAsked = [&]() -> std::optional<qsizetype> {
        for (qsizetype i = 0; i < f.fake.requests().size(); ++i)
            if (f.fake.requests().at(i).target == "/v1/jobs/j7/transcript")
                return i;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return transcriptAsked().has_value(); }));
    cancel.cancel();
    EXPECT_TRUE(waitUntil([&] { return f.fake.isClientGone(*transcriptAsked()); }));
    EXPECT_TRUE(waitUntil([&] { return *ended; }));
    EXPECT_FALSE(session->failure()) << "a cancelled pass is no failure";
}

// The session reaches the feed's parts only while the feed lives: a transcript's 404 that
// arrives after it went asks nothing more and drops nothing.
TEST_F(SessionLoadTest, AnAnswerAfterTheFeedWentTouchesNothing)
{
    ASSERT_TRUE(live);
    // A bare object stands as the owner in place of the feed, so it can be destroyed while the
    // feed lives on to be inspected.
    auto owner = std::make_unique<QObject>();
    // QPointer turns null when the owner is destroyed, so the 404 is held back until then.
    f.fake.on("GET", "/v1/jobs/j7/transcript",
              FakeAnswer::json(404, notFound).delayUntil([held = QPointer(owner.get())] { return !held; }));
    // The job would answer 404 as well: a session that still asked after it would show in the
    // count and could drop j7.
    f.fake.on("GET", "/v1/jobs/j7", FakeAnswer::json(404, notFound));
    const std::unique_ptr<LiveSession> session = sessionOf(*owner);
    const auto ended = std::make_shared<bool>(false);
    [](QCoro::Task<> pass, std::shared_ptr<bool> ended) -> QCoro::Task<> {
        co_await std::move(pass);
        *ended = true;
    }(session->refresh(), ended);
    // The request must be on its way before the owner goes, or the late answer would not be
    // tested.
    ASSERT_TRUE(waitUntil([&] { return asked("/v1/jobs/j7/transcript") == 1; }));
    owner.reset();
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
    EXPECT_EQ(asked("/v1/jobs/j7"), 0);
    EXPECT_TRUE(held());
}

TEST(SessionLoad, WithoutARunnerTheSessionSaysWhatToDo)
{
    // No remote runner is set up here, so the pass must fail with the message before any request
    // is sent.
    FeedFixture f;
    const std::unique_ptr<LiveSession> session = LiveSession::forJob(f.feed.followed(), f.feed.jobs(), f.feed, u"j7"_s);
    awaitTask(session->refresh());
    EXPECT_EQ(session->failure(), u"Set the runner's URL in Settings first."_s);
    EXPECT_TRUE(f.fake.requests().isEmpty());
}

} // namespace
} // namespace talvo::test
