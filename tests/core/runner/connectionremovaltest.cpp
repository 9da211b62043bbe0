// Removing an app connection: the first DELETE is expected to be refused with the statement
// to approve; the second carries the approval over exactly that statement.
#include "core/records/api/approval.h"
#include "core/records/coding/json.h"
#include "core/runner/runner.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::awaitTask;
using test::FakeAnswer;
using test::FakeRunner;

// Only a 403 with a textual "action" gives a statement, and it wins over an "error" in the same
// body. Everything else throws, including success, because then there is nothing to approve.
TEST(ConnectionRemoval, TheRefusalNamesTheStatementToApprove)
{
    const struct
    {
        const char *name;
        FakeAnswer answer;
        bool refused; // the runner carries a refused sentence
        const char *action; // the statement returned; nullptr: the call throws
        const char *message;
        // Empty for the 200 and 204 rows: the runner refused nothing there, so the error is the
        // client's own and carries no status.
        std::optional<int> status;
    } cases[] = {
        {"403 with the statement", FakeAnswer::json(403, R"({"action":"Remove the connection linear."})"), false,
         "Remove the connection linear.", nullptr, std::nullopt},
        {"403 with the statement and the runner's words",
         FakeAnswer::json(403, R"({"action":"Remove linear.","error":"Approval needed."})"), false, "Remove linear.",
         nullptr, std::nullopt},
        {"403 with the runner's words only", FakeAnswer::json(403, R"({"error":"Not yours."})"), false, nullptr,
         "Not yours.", 403},
        {"403 whose action is no text", FakeAnswer::json(403, R"({"action":7})"), false, nullptr,
         "The runner answered 403.", 403},
        {"403 in HTML", FakeAnswer(403, "<h1>Forbidden</h1>"), false, nullptr, "The runner answered 403.", 403},
        {"200: nothing to approve", FakeAnswer::json(200, R"({"removed":"linear"})"), false, nullptr,
         "The runner didn't say what to approve.", std::nullopt},
        {"204: nothing to approve", FakeAnswer(204), false, nullptr, "The runner didn't say what to approve.",
         std::nullopt},
        {"404", FakeAnswer::json(404, R"({"error":"No connection linear."})"), false, nullptr, "No connection linear.",
         404},
        {"401 with a refused sentence", FakeAnswer::json(401, R"({"action":"Remove linear."})"), true, nullptr,
         "Pair this computer again.", 401},
    };
    FakeRunner fake;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.on("DELETE", "/v1/connections/linear", c.answer);
        Runner runner = fake.runner();
        // With this set, a 401 gives the refused sentence even though its body holds an "action",
        // so a sign-in problem is never offered for approval.
        if (c.refused)
            runner.refused = u"Pair this computer again."_s;
        try {
            const QString action = awaitTask(runner.askToRemoveConnection(u"linear"_s));
            EXPECT_EQ(action, QString::fromUtf8(c.action ? c.action : "(threw nothing)"));
        } catch (const RunnerError &error) {
            // Fails if a row that expected a statement threw instead.
            EXPECT_EQ(c.action, nullptr) << error.what();
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message ? c.message : ""));
            EXPECT_EQ(error.status(), c.status);
        }
    }
}

// Runs both steps in order and looks at what was sent, since the statement returned by the first
// must reach the second unchanged.
TEST(ConnectionRemoval, AskThenRemoveWithTheSignedStatement)
{
    FakeRunner fake;
    fake.setToken("t0k");
    fake.on("DELETE", "/v1/connections/linear", FakeAnswer::json(403, R"({"action":"Remove linear."})"));
    const QString action = awaitTask(fake.runner().askToRemoveConnection(u"linear"_s));

    const Approval approval{u"d1"_s, action, u"2026-03-01T10:00:00Z"_s, u"c2ln"_s};
    // Replaces the refusal on the same route. It has to come after the first call, which needs the
    // 403 to learn the statement.
    fake.on("DELETE", "/v1/connections/linear", FakeAnswer::json(200, R"({"removed":"linear"})"));
    awaitTask(fake.runner().removeConnection(u"linear"_s, approval));

    // Stops the test here if a request is missing, because both are read by index below.
    ASSERT_EQ(fake.requests().size(), 2);
    // The asking request carries no approval and therefore neither a body nor a content type.
    const test::RecordedRequest &ask = fake.requests().at(0);
    EXPECT_FALSE(ask.hasHeader("Content-Type"));
    EXPECT_TRUE(ask.body.isEmpty());
    const test::RecordedRequest &remove = fake.requests().at(1);
    EXPECT_EQ(remove.method, "DELETE");
    EXPECT_EQ(remove.header("Content-Type"), "application/json");
    // Compared as parsed JSON, so key order and spacing don't matter, but an extra or missing
    // field does.
    EXPECT_EQ(parseJson(remove.body),
              parseJson(R"({"approval":{"device":"d1","action":"Remove linear.","signedAt":"2026-03-01T10:00:00Z",
                                         "signature":"c2ln"}})"));
}

} // namespace
} // namespace talvo
