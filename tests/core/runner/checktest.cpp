// The response check and the nothing-on-404 reads, against answers of a loopback runner.
#include "core/records/coding/decodeerror.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerfetch.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using test::awaitTask;
using test::FakeAnswer;
using test::FakeRunner;
using Framing = FakeAnswer::Framing;

// What a failing row must throw. Both the sentence and the status are compared.
struct Failure
{
    const char *message;
    int status;
};

// Fixes the order in which the sentence of a failed answer is chosen, and that a status from 200
// to 299 passes whatever the body says.
TEST(ResponseCheck, StatusBodyAndRefusedSentence)
{
    const char *refusedSentence = "Sign in to this runner again.";
    // On a 401 the runner's refused sentence comes first, if it is set. Next comes "error" from
    // the body, but only as non-empty text in a JSON object, so 5, "" and a list don't count. Last
    // comes a fixed sentence: one of its own for 401, otherwise "The runner answered 500." with
    // the status filled in. The 404 row with refused set keeps "No such job.", because that
    // sentence is for 401 alone.
    const struct
    {
        int status;
        QByteArray body;
        bool refused;
        std::optional<Failure> expected; // none: the answer passes
        // The default lets most rows leave this out. The last two rows show that the sentence is
        // also read from a chunked body and from one that ends when the connection closes.
        Framing framing = Framing::contentLength;
    } cases[] = {
        {200, "not json at all", false, std::nullopt},
        {204, "", true, std::nullopt},
        {299, R"({"error":"ignored on success"})", false, std::nullopt},
        {401, R"({"error":"Token expired."})", true, Failure{refusedSentence, 401}},
        {401, "", true, Failure{refusedSentence, 401}},
        {401, R"({"error":"Token expired."})", false, Failure{"Token expired.", 401}},
        {401, "", false, Failure{"The runner didn't let this device in.", 401}},
        {401, "<html>no</html>", false, Failure{"The runner didn't let this device in.", 401}},
        {404, R"({"error":"No such job.","code":7})", true, Failure{"No such job.", 404}},
        {404, "", false, Failure{"The runner answered 404.", 404}},
        {500, "<html><body>Internal error</body></html>", false, Failure{"The runner answered 500.", 500}},
        {500, R"({"error":""})", false, Failure{"The runner answered 500.", 500}},
        {500, R"({"error":5})", false, Failure{"The runner answered 500.", 500}},
        {500, R"(["error","not an object"])", false, Failure{"The runner answered 500.", 500}},
        {500, R"({"message":"wrong key"})", false, Failure{"The runner answered 500.", 500}},
        {503, "\xff\xfe{\"error\":\"x\"}", false, Failure{"The runner answered 503.", 503}},
        {400, R"({"error":"Bad request body."})", false, Failure{"Bad request body.", 400}},
        {409, R"({"error":"Chunked sentence."})", false, Failure{"Chunked sentence.", 409}, Framing::chunked},
        {500, R"({"error":"Close-delimited sentence."})", false, Failure{"Close-delimited sentence.", 500},
         Framing::closeDelimited},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.body.constData() << " refused=" << c.refused);
        FakeRunner fake;
        fake.on("GET", "/v1/thing", FakeAnswer(c.status, c.body).framing(c.framing));
        Runner runner = fake.runner();
        // Left unset otherwise, so that a 401 falls back to the words in the body or to the fixed
        // sentence.
        if (c.refused)
            runner.refused = QString::fromUtf8(refusedSentence);
        try {
            // A passing body is returned byte for byte and not parsed, which is why "not json at
            // all" succeeds.
            const QByteArray body = awaitTask(send(runner, RunnerCall::get(RunnerPath("v1/thing"))));
            // Reached only if nothing was thrown, so a row that expects a failure fails here.
            EXPECT_FALSE(c.expected.has_value()) << "passed";
            EXPECT_EQ(body, c.body);
        } catch (const RunnerError &error) {
            // Must stop the test when no failure was expected, because the lines below read
            // through the optional.
            ASSERT_TRUE(c.expected.has_value()) << error.message().toStdString();
            EXPECT_EQ(error.message(), QString::fromUtf8(c.expected->message));
            // what() has to carry the same sentence in UTF-8 for code that catches only the
            // standard exception.
            EXPECT_EQ(QString::fromUtf8(error.what()), QString::fromUtf8(c.expected->message));
            EXPECT_EQ(error.status(), c.expected->status);
        }
    }
}

// Whatever the runner's words begin with, they are what the user reads, as one line of plain
// text of a bounded length; only no words at all or a page of markup give our sentence instead.
TEST(ResponseCheck, TheRunnersOwnWordsAreShown)
{
    // Longer than the limit: 500 characters are shown as the first 400 followed by an ellipsis,
    // 401 in all.
    const QString longWords = QString(500, u'x');
    // In the row with line breaks, each run of white space becomes one space, the control
    // character and the direction override vanish, and the ends are trimmed, which leaves "git
    // push failed: remote rejected". Text that is only white space counts as no words, so the
    // fixed sentence is shown.
    const struct
    {
        const char *name;
        int status;
        QByteArray body;
        QString shown;
    } cases[] = {
        {"its program's name first", 502,
         R"({"error":"talvid couldn't reach the Talvosphere at https://sphere.example.net: timed out"})",
         u"talvid couldn't reach the Talvosphere at https://sphere.example.net: timed out"_s},
        {"a path first", 500, R"({"error":"/home/ann/.talvo/config.json: permission denied"})",
         u"/home/ann/.talvo/config.json: permission denied"_s},
        {"a bare word", 403, R"({"error":"forbidden"})", u"forbidden"_s},
        {"a refusal of the token in words", 401, R"({"error":"token expired"})", u"token expired"_s},
        {"line breaks, tabs, controls and direction overrides", 500,
         "{\"error\":\" git push failed:\\n\\tremote\\u0007 rejected\\u202e\\r\\n\"}",
         u"git push failed: remote rejected"_s},
        {"nothing but white space", 500, R"({"error":" \n\t "})", u"The runner answered 500."_s},
        {"a page of markup", 502, R"({"error":"<html><body>Bad gateway</body></html>"})",
         u"The runner answered 502."_s},
        {"a log's worth", 500, "{\"error\":\"" + longWords.toUtf8() + "\"}", longWords.first(400) + QChar(0x2026)},
    };
    FakeRunner fake;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.on("GET", "/v1/thing", FakeAnswer::json(c.status, c.body));
        try {
            awaitTask(send(fake.runner(), RunnerCall::get(RunnerPath("v1/thing"))));
            // Each status in the table is a failure, so returning normally is wrong for every row.
            ADD_FAILURE() << "passed";
        } catch (const RunnerError &error) {
            // Compares the sentence made for the user by problemSentence, where the test above
            // compares message().
            EXPECT_EQ(problemSentence(error), c.shown);
            EXPECT_EQ(error.status(), c.status);
        }
    }
}

// Calls the check directly, since an answer without a status can't come from the loopback runner.
TEST(ResponseCheck, AnswersThatAreNotHttpPass)
{
    // Without a status there is nothing to judge, so neither the error in the body nor the refused
    // sentence makes it throw.
    EXPECT_NO_THROW(Runner::check({std::nullopt, {}}, QByteArray(R"({"error":"x"})"), QStringLiteral("refused")));
    // A 401 throws even with no body and no refused sentence to take words from.
    EXPECT_THROW(Runner::check({401, {}}, std::nullopt, std::nullopt), RunnerError);
}

// Sets the plain reads beside the lenient ones on the same routes, so the difference lies in the
// function called and not in the answer.
TEST(NothingOn404, ReadsTurnOnlyA404IntoNothing)
{
    FakeRunner fake;
    fake.on("GET", "/v1/gone", FakeAnswer::json(404, R"({"error":"No such thing."})"));
    fake.on("GET", "/v1/missing", FakeAnswer(404));
    fake.on("GET", "/v1/empty", FakeAnswer(200));
    fake.on("GET", "/v1/null", FakeAnswer::json(200, "null"));
    fake.on("GET", "/v1/object", FakeAnswer::json(200, R"({"a":1})"));
    fake.on("GET", "/v1/list", FakeAnswer::json(200, "[]"));
    fake.on("GET", "/v1/broken", FakeAnswer::json(500, ""));
    const Runner runner = fake.runner();
    const auto call = [](const char *path) { return RunnerCall::get(RunnerPath(path)); };

    EXPECT_EQ(awaitTask(sendOrNothingOn404(runner, call("v1/gone"))), std::nullopt);
    EXPECT_EQ(awaitTask(sendOrNothingOn404(runner, call("v1/missing"))), std::nullopt);
    // An empty body on a 200 is a present, empty value. It must not be merged with the nothing
    // that a 404 gives.
    EXPECT_EQ(awaitTask(sendOrNothingOn404(runner, call("v1/empty"))), QByteArray(""));

    EXPECT_EQ(awaitTask(fetchOrNothing<QJsonObject>(runner, call("v1/gone"))), std::nullopt);
    // The decoding read has a second way to nothing, the JSON null, which plain fetch rejects with
    // a DecodeError below.
    EXPECT_EQ(awaitTask(fetchOrNothing<QJsonObject>(runner, call("v1/null"))), std::nullopt);
    EXPECT_EQ(awaitTask(fetchOrNothing<QJsonObject>(runner, call("v1/object"))),
              QJsonObject({{QStringLiteral("a"), 1}}));
    // Valid JSON of the wrong type is still an error, even for the read that may give nothing.
    EXPECT_THROW(awaitTask(fetchOrNothing<QJsonObject>(runner, call("v1/list"))), DecodeError);
    EXPECT_THROW(awaitTask(fetch<QJsonObject>(runner, call("v1/null"))), DecodeError);
    EXPECT_THROW(awaitTask(fetch<QJsonObject>(runner, call("v1/gone"))), RunnerError);
    // Caught by hand because the status matters too, and EXPECT_THROW would check only the type.
    try {
        awaitTask(fetchOrNothing<QJsonObject>(runner, call("v1/broken")));
        ADD_FAILURE() << "a 500 gave nothing";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.status(), 500);
    }
}

} // namespace
} // namespace talvo
