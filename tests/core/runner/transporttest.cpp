// The three ways a request travels, and how the HTTP way fails, waits and stops.
#include "core/runner/runnererror.h"
#include "core/runner/runnereventstream.h"
#include "core/runner/runnerfetch.h"
#include "fakerelay.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>

namespace talvo {
namespace {

using test::awaitTask;
using test::FakeAnswer;
using test::FakeRunner;
using namespace std::chrono_literals;
using Reason = RunnerTransportError::Reason;
using Framing = FakeAnswer::Framing;

// Builds the request as the runner would, without sending it. Handed to runner.data(), it gives a
// test the whole answer with its status, where send() gives just the body.
RunnerRequest requestFor(const Runner &runner, const char *path, std::chrono::milliseconds timeout = 45s)
{
    RunnerCall call = RunnerCall::get(RunnerPath(path));
    call.timeout = timeout;
    return runner.request(call);
}

// The system picks a free port and the server gives it up again, so a connection to it is refused
// at once instead of waiting for a timeout.
quint16 portWithoutListener()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

TEST(Transport, FailuresOfTheConnectionAreTransportErrors)
{
    // The cases that must time out wait 300 ms and the others 45 s, so a broken connection is not
    // mistaken for a slow one. Two cases promise 100 bytes and deliver 10: the one that then
    // closes is broken, the one that holds the connection open times out.
    const struct
    {
        const char *why;
        std::optional<FakeAnswer> answer; // none: nothing listens
        std::chrono::milliseconds timeout;
        Reason reason;
    } cases[] = {
        {"nothing listens", std::nullopt, 45s, Reason::unreachable},
        {"closed without answering", FakeAnswer::hangUp(), 45s, Reason::broken},
        {"closed inside a promised length",
         FakeAnswer(200, "0123456789").header("Content-Length", "100").pause(50ms).close(), 45s, Reason::broken},
        // Not listed: a chunked body cut between two chunks, which Qt 6.4 now and then
        // finishes as if it had ended. No JSON answer is a complete value when cut short, so
        // such an answer still fails, when it is decoded.
        {"never answers", FakeAnswer::never(), 300ms, Reason::timedOut},
        {"stops in the middle", FakeAnswer(200, "0123456789").header("Content-Length", "100").hold(), 300ms,
         Reason::timedOut},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FakeRunner fake;
        Runner runner = fake.runner();
        if (c.answer)
            fake.on("GET", "/v1/status", *c.answer);
        else
            runner.base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(portWithoutListener()));
        try {
            awaitTask(runner.data(requestFor(runner, "v1/status", c.timeout)));
            ADD_FAILURE() << "answered";
        } catch (const RunnerTransportError &error) {
            EXPECT_EQ(error.reason(), c.reason) << error.detail().toStdString();
            EXPECT_FALSE(error.sentence().isEmpty());
        }
    }
}

TEST(Transport, BodiesArriveWholeInEveryFraming)
{
    // The size is given because the text contains a zero byte, where a plain C string would end.
    // It counts the 17 bytes written out and the literal's own closing zero. The split at 9 falls
    // just after the quote that follows the two-byte letter.
    const QByteArray body("{\"a\":\"\xc3\xa9\"}\0\xff tail", 18);
    for (const Framing framing : {Framing::contentLength, Framing::chunked, Framing::closeDelimited}) {
        SCOPED_TRACE(int(framing));
        FakeRunner fake;
        fake.on("GET", "/v1/status",
                FakeAnswer(200).framing(framing).chunk(body.left(9)).pause(30ms).chunk(body.mid(9)));
        const RunnerAnswer answer = awaitTask(fake.runner().data(requestFor(fake.runner(), "v1/status")));
        EXPECT_EQ(answer.body, body);
        EXPECT_EQ(answer.response.status, 200);
    }

    FakeRunner fake; // a compressed answer: its Content-Length counts the compressed bytes
    // qCompress puts four bytes of length ahead of its zlib data. Without them the rest is what
    // HTTP calls "deflate", and the client has to hand back the unpacked body.
    fake.on("GET", "/v1/status", FakeAnswer(200, qCompress(body).mid(4)).header("Content-Encoding", "deflate"));
    EXPECT_EQ(awaitTask(fake.runner().data(requestFor(fake.runner(), "v1/status"))).body, body);
}

TEST(Transport, TheRequestsTimeoutBoundsEachWaitNotTheWhole)
{
    // Eight pauses of 100 ms make about 800 ms in all, longer than the 500 ms timeout used below,
    // while each single wait stays well under it.
    FakeAnswer dripping(200);
    dripping.framing(Framing::chunked);
    for (int i = 0; i < 8; ++i)
        dripping.chunk("x").pause(100ms);
    const struct
    {
        const char *why;
        FakeAnswer answer;
        std::chrono::milliseconds timeout;
        bool timesOut;
    } cases[] = {
        {"late answer, long timeout", FakeAnswer(200, "late").delay(500ms), 3s, false},
        // Held until the test ends: only the timeout can end the wait.
        {"late answer, short timeout", FakeAnswer(200, "late").delayUntil([] { return false; }), 200ms, true},
        {"steady trickle longer than the timeout", dripping, 500ms, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FakeRunner fake;
        fake.on("GET", "/v1/status", c.answer);
        try {
            awaitTask(fake.runner().data(requestFor(fake.runner(), "v1/status", c.timeout)));
            EXPECT_FALSE(c.timesOut);
        } catch (const RunnerTransportError &error) {
            EXPECT_TRUE(c.timesOut);
            EXPECT_TRUE(error.timedOut());
        }
    }
}

TEST(Transport, AnswersAboveTheLimitAreRefused)
{
    // The limit itself is still accepted; one byte more is refused.
    for (const qsizetype size : {runnerSizeLimit, runnerSizeLimit + 1}) {
        SCOPED_TRACE(size);
        FakeRunner fake;
        // Neither chunk is above the limit by itself, and chunked framing announces no total, so
        // the client has to add up what arrives. The second chunk takes the remainder, so an odd
        // size loses no byte: 7 would be split into 3 and 4.
        const QByteArray half(size / 2, 'x');
        fake.on("GET", "/v1/big",
                FakeAnswer(200).framing(Framing::chunked).chunk(half).chunk(QByteArray(size - half.size(), 'y')));
        try {
            const RunnerAnswer answer = awaitTask(fake.runner().data(requestFor(fake.runner(), "v1/big")));
            EXPECT_EQ(answer.body.size(), runnerSizeLimit);
        } catch (const RunnerError &error) {
            EXPECT_GT(size, runnerSizeLimit);
            // The runner did answer 200, yet the error carries no status, since the refusal is the
            // client's own.
            EXPECT_FALSE(error.status().has_value());
        }
    }
}

TEST(Transport, ACancelIsSilentAndHangsUp)
{
    FakeRunner fake;
    fake.on("POST", "/v1/plans", FakeAnswer::never());
    const Runner runner = fake.runner();
    // Copies of the token share one state: cancelling the copy in the handler below reaches the
    // one stored in the call.
    CancellationToken cancel;
    // Cancelled once the runner holds the request, whatever the connect took.
    QObject::connect(&fake, &FakeRunner::requestReceived, &fake, [cancel] { cancel.cancel(); });
    RunnerCall call = RunnerCall::post(RunnerPath("v1/plans"), QJsonObject());
    // Qt reports its abort like a timeout: the cancel must not read as one. The timeout is far
    // beyond the wait: only the cancel ends it.
    call.timeout = 1h;
    call.cancel = cancel;
    EXPECT_THROW(awaitTask(send(runner, call)), Cancelled);
    // The exception can come before the fake notices the closed connection, so this waits for it.
    // Index 0 is the connection of the first call.
    EXPECT_TRUE(test::waitUntil([&] { return fake.isClientGone(0); }));

    EXPECT_THROW(awaitTask(send(runner, call)), Cancelled); // already cancelled: nothing is sent
    EXPECT_EQ(fake.requests().size(), 1);
}

// A runner that read a request and dropped the connection without a word may have acted on
// it: the call fails, and the request is never sent again, on a fresh client or after
// earlier calls that could have left a connection open.
TEST(Transport, ARequestTheRunnerReadAndDroppedIsNeverSentAgain)
{
    const struct
    {
        const char *why;
        RunnerCall call;
    } calls[] = {
        {"GET", RunnerCall::get(RunnerPath("v1/status"))},
        {"POST without a body", RunnerCall::post(RunnerPath("v1/jobs").id(QStringLiteral("j1")).words("stop"))},
        {"POST with a body",
         RunnerCall::post(RunnerPath("v1/plans"), QJsonObject{{QStringLiteral("prompt"), QStringLiteral("Fix it")}})},
        {"the event stream", RunnerCall::get(RunnerPath("v1/events"))},
    };
    for (const auto &c : calls) {
        for (const bool earlierCalls : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.why << (earlierCalls ? ", after earlier calls" : ", fresh"));
            FakeRunner fake;
            const Runner runner = fake.runner();
            // Three answered calls may leave a kept-alive connection behind. HTTP clients often
            // retry by themselves when a reused connection drops, which is the case this half
            // covers.
            if (earlierCalls) {
                fake.on("GET", "/v1/jobs", FakeAnswer::json(200, "[]"));
                for (int i = 0; i < 3; ++i)
                    awaitTask(send(runner, RunnerCall::get(RunnerPath("v1/jobs"))));
            }
            // The encoded path has no leading slash, so one is added to match the target as the
            // fake records it.
            const QByteArray target = '/' + c.call.path.encodedPath().toUtf8();
            fake.on(c.call.method, target, FakeAnswer::reset());
            try {
                if (target == "/v1/events") {
                    // The event stream is opened through events(), not send(), and its failure
                    // comes out of next(). A stream that merely ended would leave the loop and
                    // count as passed.
                    RunnerEventStream stream = runner.events();
                    while (awaitTask(stream.next())) { }
                } else {
                    awaitTask(send(runner, c.call));
                }
                ADD_FAILURE() << "the call passed";
            } catch (const RunnerTransportError &error) {
                EXPECT_EQ(error.reason(), Reason::broken) << error.detail().toStdString();
                EXPECT_EQ(error.sentence(), QStringLiteral("The connection to the runner broke off."));
            }
            ASSERT_TRUE(fake.passLaterRequest()); // a late second copy would have come by now
            // The list also holds the earlier calls and the later request, so just those for this
            // target are counted.
            const auto sent = std::count_if(fake.requests().cbegin(), fake.requests().cend(),
                                            [&](const test::RecordedRequest &r) { return r.target == target; });
            EXPECT_EQ(sent, 1);
        }
    }
}

TEST(Transport, RelayCarriesTheRequestAsBuiltAndTheCheckStillApplies)
{
    // The runner and the test share this relay, so its scripted answer can be changed between
    // calls.
    auto relay = std::make_shared<test::FakeRelay>();
    Runner runner{Runner::relayPlaceholderBase(), QStringLiteral("t0k"), QStringLiteral("Pair this phone again."),
                  relay};
    const RunnerCall call =
        RunnerCall::put(RunnerPath("v1/settings/jobs"), QJsonObject{{QStringLiteral("accountFailover"), true}});

    // An answer without a status did not come over HTTP, so there is no code to judge it by and
    // the body is returned as it is, even though it has an "error" member.
    relay->answer = {{std::nullopt, {}}, R"({"error":"not HTTP, so never read"})"};
    EXPECT_EQ(awaitTask(send(runner, call)), QByteArray(R"({"error":"not HTTP, so never read"})"));
    ASSERT_EQ(relay->carried.size(), 1);
    // This refers into the relay's list, which the next send appends to and may reallocate, so it
    // is read before then.
    const RunnerRequest &carried = relay->carried.at(0);
    EXPECT_EQ(carried.method, "PUT");
    EXPECT_EQ(carried.url, QUrl(QStringLiteral("talvo-relay://mac/v1/settings/jobs")));
    EXPECT_EQ(carried.header("Authorization"), "Bearer t0k");
    EXPECT_EQ(carried.header("Content-Type"), "application/json");
    EXPECT_EQ(carried.body, QByteArray(R"({"accountFailover":true})"));

    relay->answer = {{401, {}}, R"({"error":"runner's own words"})"};
    try {
        awaitTask(send(runner, call));
        ADD_FAILURE() << "passed";
    } catch (const RunnerError &error) {
        // On a 401 the runner's configured sentence takes the place of the words in the answer's
        // body.
        EXPECT_EQ(error.message(), QStringLiteral("Pair this phone again."));
        EXPECT_EQ(error.status(), 401);
    }

    // The failure is thrown ahead of the scripted answer, so the 401 still set above plays no
    // part.
    relay->failure = QStringLiteral("The relay is down.");
    try {
        awaitTask(send(runner, call));
        // An error thrown by the relay has to arrive as it was thrown. RunnerError is caught ahead
        // of Error so that a wrapped one can be told apart.
        ADD_FAILURE() << "passed";
    } catch (const RunnerError &) {
        ADD_FAILURE() << "the relay's error was rewrapped";
    } catch (const Error &error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("The relay is down."));
    }
}

TEST(Transport, RelayRunnerWithoutRelaySendsNothing)
{
    FakeRunner fake;
    Runner runner = fake.runner();
    // The base now asks for a relay, but none is set. The call fails with a 401 made on this side,
    // which tells the user to pair again, and the fake sees no connection.
    runner.base = Runner::relayPlaceholderBase();
    try {
        awaitTask(send(runner, RunnerCall::get(RunnerPath("v1/status"))));
        ADD_FAILURE() << "sent";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.status(), 401);
        EXPECT_EQ(error.message(),
                  QStringLiteral("This phone can't reach your computer through its Talvosphere any "
                                 "more. Pair again with the code in Talvo on your computer."));
    }
    EXPECT_EQ(fake.connectionCount(), 0);
}

} // namespace
} // namespace talvo
