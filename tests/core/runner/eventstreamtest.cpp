// Runner::events() against a loopback runner and a relay: opening, the order of events,
// how the stream ends, and a consumer that cannot keep up.
#include "core/runner/runnererror.h"
#include "core/runner/runnereventstream.h"
#include "fakerelay.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::awaitTask;
using test::FakeAnswer;
using test::FakeRunner;
using namespace std::chrono_literals;

// The stream gives this one itself when it opens; no server in these tests sends it. Both
// constants carry no data, so they can be compared with any event of their kind.
const RunnerEvent connected{RunnerEvent::Connected{}};
const RunnerEvent routine{RunnerEvent::Routine{}};

// Deletions serve as test events because an id is all they need: this is the expected event, and
// deletionEvent gives the bytes that produce it.
RunnerEvent deleted(const QString &id) { return RunnerEvent{RunnerEvent::JobDeleted{id}}; }

QByteArray deletionEvent(const QByteArray &id)
{
    return "event: job\ndata: {\"id\":\"" + id + "\",\"deleted\":true}\n\n";
}

// Everything the stream gives until it ends, and what ended it.
struct Outcome
{
    QList<RunnerEvent> events;
    // Null when the stream ended by itself with an empty next().
    std::exception_ptr error;
};

// Keeps the events that came before a failure next to the failure, so a test can check both. It
// returns only when the stream ends or throws, so a stream held open without a timeout would keep
// it waiting.
Outcome drain(RunnerEventStream &stream)
{
    Outcome outcome;
    try {
        while (auto event = awaitTask(stream.next()))
            outcome.events.append(*event);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

// Gives null both when there was no error and when it was of another type. A type derived from E
// matches too, but is kept as a plain E.
template<class E>
const E *errorAs(const Outcome &outcome)
{
    try {
        // Rethrowing a null exception_ptr is undefined, so a clean end has to be sorted out first.
        if (outcome.error)
            std::rethrow_exception(outcome.error);
    } catch (const E &error) {
        // The copy outlives the exception, so the pointer stays good after the handler. It points
        // to a new error after the next call with the same E on this thread, so read it before
        // calling again.
        static thread_local std::optional<E> kept;
        kept.emplace(error);
        return &*kept;
    } catch (...) {
    }
    return nullptr;
}

// The cuts fall inside the two bytes of é and inside both CRLF pairs, with pauses so that the
// pieces tend to arrive apart. The job with nothing but an id does not read and is skipped without
// ending the stream, and the unfinished last event is dropped at the clean end.
TEST(EventStream, OpensWithTheRequestShapeAndReadsChunksAsTheyCome)
{
    FakeRunner fake;
    fake.setToken("t0k");
    fake.on("GET", "/runner/v1/events",
            FakeAnswer::eventStream()
                .chunk(": keep-alive\n\nevent: job\ndata: {\"id\":\"caf\xc3")
                .pause(30ms)
                .chunk("\xa9\",\"deleted\":true}\r")
                .pause(30ms)
                .chunk("\n\r")
                .chunk("\nevent: routine\n\nevent: job\ndata: {\"id\":\"x\"}\n\nevent: job\ndata: unfinished"));
    Runner runner = fake.runner();
    // A base with a path of its own must keep it: "/runner" and "/v1/events" make the path the
    // fake answers.
    runner.base = fake.base(QStringLiteral("/runner"));
    RunnerEventStream stream = runner.events();
    const Outcome outcome = drain(stream);

    EXPECT_EQ(outcome.error, nullptr);
    EXPECT_EQ(outcome.events, (QList<RunnerEvent>{connected, deleted(QStringLiteral("caf\u00e9")), routine}));
    ASSERT_EQ(fake.requests().size(), 1);
    const auto &request = fake.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Accept"), "text/event-stream");
    EXPECT_EQ(request.header("Authorization"), "Bearer t0k");
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    EXPECT_TRUE(request.body.isEmpty());
}

TEST(EventStream, ConnectedComesBeforeAnyByteOfTheBody)
{
    // Declared before the fake, so it is destroyed after it and the answer's reference to it stays
    // valid.
    bool seen = false; // the body comes only once the test has seen "connected"
    FakeRunner fake;
    fake.on("GET", "/v1/events",
            FakeAnswer::eventStream().waitUntil([&seen] { return seen; }).chunk(deletionEvent("late")));
    RunnerEventStream stream = fake.runner().events();
    // If "connected" waited for the first byte of the body, this would get stuck: the server sends
    // none until seen is set below.
    EXPECT_EQ(awaitTask(stream.next()), connected);
    seen = true;
    EXPECT_EQ(awaitTask(stream.next()), deleted(QStringLiteral("late")));
}

TEST(EventStream, RefusedStreamsEndWithoutConnected)
{
    // An empty base is filled in with the fake's address, while the relay row keeps its
    // placeholder. In that row the fake would answer 200 but 401 is expected, so the refusal is
    // made on this side. The runner's own words are passed on in none of the rows.
    const struct
    {
        const char *why;
        Runner runner;
        FakeAnswer answer;
        const char *message;
        int status;
    } cases[] = {
        {"401 with a refused sentence", Runner{{}, {}, QStringLiteral("Pair again.")},
         FakeAnswer::json(401, R"({"error":"runner's words"})"), "Pair again.", 401},
        {"401 without one", Runner{}, FakeAnswer::json(401, R"({"error":"runner's words"})"),
         "The runner didn't let this device in.", 401},
        {"500 with the runner's words", Runner{},
         FakeAnswer::json(500, R"({"error":"runner's words"})").framing(FakeAnswer::Framing::chunked).hold(),
         "The runner answered 500.", 500},
        {"relay runner without a relay", Runner{Runner::relayPlaceholderBase()}, FakeAnswer(200),
         "This phone can't reach your computer through its Talvosphere any more. Pair again with the code in Talvo "
         "on your computer.",
         401},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FakeRunner fake;
        fake.on("GET", "/v1/events", c.answer);
        Runner runner = c.runner;
        if (runner.base.isEmpty())
            runner.base = fake.base();
        RunnerEventStream stream = runner.events();
        const Outcome outcome = drain(stream);
        // Not even "connected" may come, as a consumer would take it for an open stream.
        EXPECT_TRUE(outcome.events.isEmpty());
        const RunnerError *error = errorAs<RunnerError>(outcome);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->message(), QString::fromUtf8(c.message));
        EXPECT_EQ(error->status(), c.status);
        if (c.status == 500) { // its body never ends, and is never read
            EXPECT_TRUE(test::waitUntil([&] { return fake.isClientGone(0); }));
        }
    }
}

TEST(EventStream, AnIdleTimeoutCarriesASentenceAndACancelStaysSilent)
{
    FakeRunner fake;
    FakeAnswer keptAlive = FakeAnswer::eventStream();
    // Eight comments 100 ms apart last about 800 ms, longer than the 600 ms timeout, while each
    // gap is well below it. The stream survives only if comment bytes restart the clock, even
    // though they give no event.
    for (int i = 0; i < 8; ++i)
        keptAlive.chunk(":\n").pause(100ms);
    fake.on("GET", "/v1/events", keptAlive.chunk(deletionEvent("alive")).hold());
    RunnerEventStream stream = fake.runner().events(600ms);
    EXPECT_EQ(awaitTask(stream.next()), connected);
    EXPECT_EQ(awaitTask(stream.next()), deleted(QStringLiteral("alive"))); // comments kept it open
    try {
        awaitTask(stream.next());
        ADD_FAILURE() << "the silent stream did not time out";
    } catch (const RunnerTransportError &error) {
        EXPECT_TRUE(error.timedOut());
        EXPECT_FALSE(error.sentence().isEmpty());
    }

    FakeRunner silent;
    silent.on("GET", "/v1/events", FakeAnswer::eventStream().hold());
    // The timeout is far longer than the 100 ms until the cancel, so it can't be what ends the
    // wait.
    RunnerEventStream cancelled = silent.runner().events(5s);
    EXPECT_EQ(awaitTask(cancelled.next()), connected);
    // Fires while next() below is already waiting, so the cancel has to wake a pending call and
    // not just stop the following one.
    QTimer::singleShot(100ms, [&cancelled] { cancelled.cancel(); });
    EXPECT_THROW(awaitTask(cancelled.next()), Cancelled);
    EXPECT_TRUE(test::waitUntil([&] { return silent.isClientGone(0); }));
    EXPECT_THROW(awaitTask(cancelled.next()), Cancelled);
}

TEST(EventStream, DroppingTheStreamEndsTheRequest)
{
    FakeRunner fake;
    // The answer is held open, so the connection can end only from the client's side. The deletion
    // is left unread on purpose: a waiting event must not keep the request alive.
    fake.on("GET", "/v1/events", FakeAnswer::eventStream().chunk(deletionEvent("a")).hold());
    {
        RunnerEventStream stream = fake.runner().events();
        EXPECT_EQ(awaitTask(stream.next()), connected);
    }
    EXPECT_TRUE(test::waitUntil([&] { return fake.isClientGone(0); }));
}

TEST(EventStream, ABrokenStreamDeliversWhatCameBeforeThenItsError)
{
    // A length the body never reaches: Qt tells this break apart from an end reliably, while
    // a chunked body cut between two chunks sometimes reads as ended.
    FakeRunner fake;
    // The body is 71 bytes of the promised 1000: 44 for the whole event a and 27 for the start of
    // b. The first must be delivered before the error, and the second must not appear.
    fake.on("GET", "/v1/events",
            FakeAnswer(200, deletionEvent("a") + "event: job\ndata: {\"id\":\"b\",")
                .header("Content-Type", "text/event-stream")
                .header("Content-Length", "1000")
                .close());
    RunnerEventStream stream = fake.runner().events();
    const Outcome outcome = drain(stream);
    EXPECT_EQ(outcome.events, (QList<RunnerEvent>{connected, deleted(QStringLiteral("a"))}));
    EXPECT_NE(errorAs<RunnerTransportError>(outcome), nullptr);
}

TEST(EventStream, ASlowConsumerGetsEveryEventOfABurstInOrder)
{
    // No test here changes the queue bound, so the usual one has to hold this backlog: 10000
    // deletions and the connect. A lower bound would end the stream with a RunnerError.
    constexpr int count = 10000;
    QByteArray burst;
    for (int i = 0; i < count; ++i)
        burst += deletionEvent(QByteArray::number(i));
    FakeRunner fake;
    FakeAnswer answer = FakeAnswer::eventStream();
    // An event takes 43 bytes plus the digits of its id, 468890 in all, so the burst goes out in 8
    // chunks whose edges fall inside events.
    for (qsizetype at = 0; at < burst.size(); at += 65536)
        answer.chunk(burst.mid(at, 65536));
    fake.on("GET", "/v1/events", answer.close().framing(FakeAnswer::Framing::closeDelimited));

    RunnerEventStream stream = fake.runner().events();
    // The stream comes in as a reference and is used after each suspension, so it must outlive the
    // task. awaitTask finishes the task while the stream is still in scope.
    const auto consume = [](RunnerEventStream &stream) -> QCoro::Task<QStringList> {
        QStringList ids;
        co_await QCoro::sleepFor(300ms); // busy while the whole burst arrives
        while (const auto event = co_await stream.next()) {
            if (const auto *deletion = event->get<RunnerEvent::JobDeleted>())
                ids.append(deletion->id);
            // Pauses at 999, 1999 and so on up to 9999 ids, ten short stops, so that reading also
            // stalls halfway through the backlog.
            if (ids.size() % 1000 == 999)
                co_await QCoro::sleepFor(5ms);
        }
        co_return ids;
    };
    const QStringList ids = awaitTask(consume(stream), 30s);
    ASSERT_EQ(ids.size(), count);
    // The ids are the numbers in sending order, so this finds a loss, a repeat or a swap, and
    // stops at the first one.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(ids.at(i), QString::number(i));
}

TEST(EventStream, TheRelayCarriesTheStreamChunkByChunk)
{
    auto relay = std::make_shared<test::FakeRelay>();
    relay->answer.response = {200, {}};
    QByteArray stream = deletionEvent("\xe2\x82\xac") + "event: routine\r\n\r\n";
    // One byte per chunk cuts the three bytes of the euro sign and both CRLF pairs apart, so the
    // relay's path must join pieces just as the HTTP path does.
    for (const char byte : stream)
        relay->chunks.append(QByteArray(1, byte));
    // Comes after the chunks: both events must be delivered first, and then this sentence must
    // arrive unchanged.
    relay->streamFailure = QStringLiteral("The relay lost the phone.");
    const Runner runner{Runner::relayPlaceholderBase(), QStringLiteral("t0k"), std::nullopt, relay};

    RunnerEventStream events = runner.events();
    const Outcome outcome = drain(events);
    EXPECT_EQ(outcome.events, (QList<RunnerEvent>{connected, deleted(QStringLiteral("\u20ac")), routine}));
    const Error *error = errorAs<Error>(outcome);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->sentence(), QStringLiteral("The relay lost the phone."));
    ASSERT_EQ(relay->carried.size(), 1);
    EXPECT_EQ(relay->carried.at(0).url, QUrl(QStringLiteral("talvo-relay://mac/v1/events")));
    // events() was called without a timeout, so this pins its default.
    EXPECT_EQ(relay->carried.at(0).timeout, 60s);
    EXPECT_EQ(relay->carried.at(0).header("Accept"), "text/event-stream");

    // The chunks are still set on the relay, but a refused status must keep them, and "connected",
    // from coming through.
    relay->answer.response = {401, {}};
    RunnerEventStream refused = runner.events();
    const Outcome refusal = drain(refused);
    EXPECT_TRUE(refusal.events.isEmpty());
    ASSERT_NE(errorAs<RunnerError>(refusal), nullptr);
    EXPECT_EQ(errorAs<RunnerError>(refusal)->status(), 401);
}

} // namespace
} // namespace talvo
