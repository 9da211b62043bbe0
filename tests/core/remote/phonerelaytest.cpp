/*
 * Drives an EncryptedPhoneRelay over web sockets against a FakeRelayPeer that plays the far end.
 * Requests travel as numbered streams inside one encrypted session, and the session runs on a
 * socket; the tests break each layer separately and count hellos and connections to see what was
 * rebuilt. A lost session is handshaken again on the same socket, while a close code makes the
 * relay wait or stop. Tests that inject frames first wait until the peer has seen the request,
 * because they need its stream number or an open request to fail.
 */
#include "core/remote/relay/encryptedphonerelay.h"
#include "core/remote/relay/relaysocket.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/fakerelaypeer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using test::awaitTask;
using test::FakeRelayPeer;
using test::waitUntil;
using namespace std::chrono_literals;

// The 45 second default is far longer than the 300 ms patience of the fixture, so a request's own
// timeout only matters in the test that passes a short one.
RunnerRequest get(const QString &path, std::chrono::milliseconds timeout = 45s)
{
    return RunnerRequest{
        "GET", QUrl(u"talvo-relay://mac"_s + path), {{"Authorization", "Bearer runner-token"}}, std::nullopt, timeout};
}

// Awaits the task and returns a copy of the error, since the caught object ends with its handler.
// An exception of another type passes through and fails the test, and so does a task that
// succeeds.
template<class E>
E errorOf(QCoro::Task<RunnerAnswer> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const E &error) {
        return error;
    }
    throw std::runtime_error("no error of the expected type");
}

class PhoneRelayTest : public testing::Test
{
protected:
    PhoneRelayTest()
        : relay(peer.link(), EncryptedPhoneRelay::webSockets(), options())
    {
        // Nothing is registered for /v1/held, so a request to that path stays open until the test
        // answers it, breaks it or cancels it.
        peer.answer(u"/v1/status"_s, {200, R"({"ok":true})"});
    }

    EncryptedPhoneRelay::Options options()
    {
        EncryptedPhoneRelay::Options options;
        // Keeps the tests short in which the computer never welcomes.
        options.patience = 300ms;
        // The lambda reads the fixture's member at each call, so a test passes a wait by adding to
        // clock instead of sleeping.
        options.clock = [this] { return clock; };
        return options;
    }

    // The order of these members matters: relay is built from peer's link and from options that
    // read clock, so both must be constructed before it and destroyed after it.
    std::chrono::steady_clock::time_point clock{std::chrono::hours(1)};
    FakeRelayPeer peer;
    EncryptedPhoneRelay relay;
};

TEST_F(PhoneRelayTest, OneHelloServesRequestsMadeMeanwhile)
{
    peer.answer(u"/v1/jobs?limit=50"_s, {200, QByteArray(200000, 'j'), 65536});
    QCoro::Task<RunnerAnswer> first = relay.send(get(u"/v1/status"_s), {});
    // Sent before the first request is awaited, so it is made while the handshake is still under
    // way and has to share it.
    QCoro::Task<RunnerAnswer> second = relay.send(get(u"/v1/jobs?limit=50"_s), {});
    const RunnerAnswer status = awaitTask(std::move(first));
    const RunnerAnswer jobs = awaitTask(std::move(second));
    EXPECT_EQ(status.response.status, 200);
    EXPECT_EQ(status.body, R"({"ok":true})");
    EXPECT_EQ(status.response.header("Content-Type"), "application/json");
    EXPECT_EQ(jobs.body, QByteArray(200000, 'j'));
    EXPECT_EQ(peer.hellos(), 1);
    EXPECT_EQ(peer.connections(), 1);
    // The relay server sees only its own token; the runner's travels sealed.
    EXPECT_EQ(peer.authorization(), "Bearer relay-token");
    ASSERT_EQ(peer.requests().size(), 2);
    // The header was given as "Authorization" and is looked up in lower case, the form in which
    // names travel in the request head.
    EXPECT_EQ(peer.requests().at(0).head.value(u"headers"_s).toObject().value(u"authorization"_s).toString(),
              u"Bearer runner-token"_s);
}

// A large body must reach the peer as one request with nothing lost, not as several.
TEST_F(PhoneRelayTest, ARequestBodyArrivesWhole)
{
    peer.answer(u"/v1/jobs"_s, {201, "{}"});
    RunnerRequest post = get(u"/v1/jobs"_s);
    post.method = "POST";
    post.body = QByteArray(200000, 'b');
    EXPECT_EQ(awaitTask(relay.send(post, {})).response.status, 201);
    ASSERT_EQ(peer.requests().size(), 1);
    EXPECT_EQ(peer.requests().at(0).body, QByteArray(200000, 'b'));
    EXPECT_EQ(peer.requests().at(0).head.value(u"method"_s).toString(), u"POST"_s);
}

TEST_F(PhoneRelayTest, AResetOfTheSessionFailsOpenRequestsAndTheNextHandshakesOnTheSameSocket)
{
    QCoro::Task<RunnerAnswer> waiting = relay.send(get(u"/v1/held"_s), {});
    // Without this wait the reset could come before the request is open, and there would be
    // nothing for it to fail.
    ASSERT_TRUE(waitUntil([&] { return peer.requests().size() == 1; }));
    // Stream 0 belongs to the session itself, so a reset (kind 3) there ends every open request,
    // unlike a reset on a request's own stream.
    peer.sendFrame(0, 3, "session dropped");
    const RunnerTransportError lost = errorOf<RunnerTransportError>(std::move(waiting));
    EXPECT_EQ(lost.reason(), RunnerTransportError::Reason::broken);

    EXPECT_EQ(awaitTask(relay.send(get(u"/v1/status"_s), {})).response.status, 200);
    // A second hello over one connection: only the session was replaced.
    EXPECT_EQ(peer.hellos(), 2);
    EXPECT_EQ(peer.connections(), 1);
}

TEST_F(PhoneRelayTest, TheMacsResetAndUnreadableAnswersFailOnlyTheirRequest)
{
    const struct
    {
        // Kind 0 carries the head, 1 a piece of the body, and 3 a reset whose text becomes the
        // error's message. A head without a status, or a frame of kind 2 before any head, makes
        // the answer unreadable. The value 4294967496 is 2^32 + 200, which would pass as 200 if
        // cut to 32 bits.
        QList<std::pair<quint8, QByteArray>> frames;
        QString sentence;
    } cases[] = {
        {{{3, "The job is gone."}}, u"The job is gone."_s},
        {{{0, R"({"headers": {}})"}}, u"Your computer\u2019s answer couldn\u2019t be read."_s},
        {{{2, {}}}, u"Your computer\u2019s answer couldn\u2019t be read."_s},
        // A status is an integer from 100 to 599; one beyond int once wrapped round to 200.
        {{{0, R"({"status": 4294967496})"}, {1, "x"}, {2, {}}},
         u"Your computer\u2019s answer couldn\u2019t be read."_s},
        {{{0, R"({"status": 200.5})"}}, u"Your computer\u2019s answer couldn\u2019t be read."_s},
        {{{0, R"({"status": -200})"}}, u"Your computer\u2019s answer couldn\u2019t be read."_s},
        {{{0, R"({"status": "200"})"}}, u"Your computer\u2019s answer couldn\u2019t be read."_s},
        {{{0, R"({"status": 99})"}}, u"Your computer\u2019s answer couldn\u2019t be read."_s},
        {{{0, R"({"status": 600})"}}, u"Your computer\u2019s answer couldn\u2019t be read."_s},
    };
    for (const auto &row : cases) {
        // The peer keeps the requests of earlier rows, so the wait is for one more than before
        // rather than for a fixed count.
        const qsizetype before = peer.requests().size();
        QCoro::Task<RunnerAnswer> waiting = relay.send(get(u"/v1/held"_s), {});
        ASSERT_TRUE(waitUntil([&] { return peer.requests().size() == before + 1; }));
        const quint32 stream = peer.requests().last().stream;
        // In the row with three frames the head already fails the request; the other two then
        // arrive for a finished stream and must not disturb the session.
        for (const auto &[kind, payload] : row.frames)
            peer.sendFrame(stream, kind, payload);
        EXPECT_EQ(errorOf<RunnerError>(std::move(waiting)).message(), row.sentence);
    }
    EXPECT_EQ(awaitTask(relay.send(get(u"/v1/status"_s), {})).response.status, 200);
    EXPECT_EQ(peer.hellos(), 1) << "the session survived";
}

TEST_F(PhoneRelayTest, AReplayIsIgnoredAndAGapDropsTheSession)
{
    QCoro::Task<RunnerAnswer> waiting = relay.send(get(u"/v1/held"_s), {});
    ASSERT_TRUE(waitUntil([&] { return peer.requests().size() == 1; }));
    const quint32 stream = peer.requests().at(0).stream;
    // Sealing uses up a message number. Sending these same bytes twice therefore repeats a number,
    // while sealing the head again would make a new message.
    const QByteArray head = peer.sealFrame(stream, 0, R"({"status": 200})");
    peer.sendMessage(head);
    peer.sendMessage(head); // a replay: ignored
    peer.sendMessage(peer.sealFrame(stream, 1, "one"));
    (void)peer.sealFrame(stream, 1, "lost on the way");
    // The frame sealed just before this one is never sent. If the head had number n, "one" has
    // n+1, the lost frame n+2 and this one n+3, so the relay still expects n+2 and has to give the
    // session up.
    peer.sendMessage(peer.sealFrame(stream, 1, "after the gap"));
    EXPECT_EQ(errorOf<RunnerTransportError>(std::move(waiting)).reason(), RunnerTransportError::Reason::broken);

    EXPECT_EQ(awaitTask(relay.send(get(u"/v1/status"_s), {})).response.status, 200);
    EXPECT_EQ(peer.hellos(), 2);
    EXPECT_EQ(peer.connections(), 1);
}

TEST_F(PhoneRelayTest, TheBufferHolds256ChunksAndTheNextEndsTheRequestWithAReset)
{
    std::unique_ptr<RunnerBodyStream> body;
    QCoro::Task<std::unique_ptr<RunnerBodyStream>> opening = relay.stream(get(u"/v1/events"_s), {});
    ASSERT_TRUE(waitUntil([&] { return peer.requests().size() == 1; }));
    const quint32 stream = peer.requests().at(0).stream;
    peer.sendFrame(stream, 0, R"({"status": 200})");
    body = awaitTask(std::move(opening));
    // Nobody reads yet, so chunks 0 to 255 fill the buffer and chunk 256 is the one too many. The
    // relay answers it with a reset of this stream.
    for (int index = 0; index < 257; ++index)
        peer.sendFrame(stream, 1, QByteArray::number(index));
    ASSERT_TRUE(waitUntil([&] { return peer.resets().contains(stream); }));
    // What was buffered before the overflow still comes out, whole and in order; the error only
    // follows on the 257th read.
    for (int index = 0; index < 256; ++index)
        ASSERT_EQ(awaitTask(body->nextChunk()), QByteArray::number(index));
    try {
        awaitTask(body->nextChunk());
        ADD_FAILURE() << "no error";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.message(), u"Your computer\u2019s answer came faster than Talvo could take it."_s);
    }
}

TEST_F(PhoneRelayTest, AReaderThatGivesUpSendsAResetAndOneThatFinishesDoesNot)
{
    QCoro::Task<std::unique_ptr<RunnerBodyStream>> opening = relay.stream(get(u"/v1/events"_s), {});
    ASSERT_TRUE(waitUntil([&] { return peer.requests().size() == 1; }));
    const quint32 abandoned = peer.requests().at(0).stream;
    peer.sendFrame(abandoned, 0, R"({"status": 200})");
    // Destroys the body as soon as its head has arrived, which is how a reader gives up. The peer
    // must hear of it, or it would go on sending.
    awaitTask(std::move(opening)).reset();
    ASSERT_TRUE(waitUntil([&] { return peer.resets() == QList<quint32>{abandoned}; }));

    EXPECT_EQ(awaitTask(relay.send(get(u"/v1/status"_s), {})).body, R"({"ok":true})");
    EXPECT_EQ(awaitTask(relay.send(get(u"/v1/status"_s), {})).body, R"({"ok":true})");
    // Two finished requests leave the list as it was: a stream that ended by itself needs no
    // reset.
    EXPECT_EQ(peer.resets(), QList<quint32>{abandoned});

    CancellationToken cancel;
    QCoro::Task<RunnerAnswer> cancelled = relay.send(get(u"/v1/held"_s), cancel);
    // The fourth request: the abandoned one, two finished ones and this one. Cancelling before the
    // peer has it would not show that a reset is sent.
    ASSERT_TRUE(waitUntil([&] { return peer.requests().size() == 4; }));
    cancel.cancel();
    EXPECT_THROW(awaitTask(std::move(cancelled)), Cancelled);
    ASSERT_TRUE(waitUntil([&] { return peer.resets().size() == 2; }));
}

// A head that misses its deadline counts against the whole session. The slow request reports the
// timeout after 300 ms, and the other fails as broken although its own 45 seconds have hardly
// begun.
TEST_F(PhoneRelayTest, AHeadThatNeverComesFailsTheOthersToo)
{
    QCoro::Task<RunnerAnswer> other = relay.send(get(u"/v1/held"_s), {});
    QCoro::Task<RunnerAnswer> slow = relay.send(get(u"/v1/held"_s, 300ms), {});
    EXPECT_EQ(errorOf<RunnerTransportError>(std::move(slow)).reason(), RunnerTransportError::Reason::timedOut);
    EXPECT_EQ(errorOf<RunnerTransportError>(std::move(other)).reason(), RunnerTransportError::Reason::broken);
}

TEST_F(PhoneRelayTest, AMacThatNeverWelcomesIsReportedAndTheThirdTimeSaysMore)
{
    peer.welcomes = false;
    const QString first = u"Your computer isn\u2019t answering."_s;
    const QString later =
        u"Your computer still isn\u2019t answering. If this keeps happening, pair again with the code "
        u"in Talvo on your computer."_s;
    // Each pass is one handshake without a welcome. The count survives from request to request,
    // and from the third failure on the sentence also advises pairing again.
    for (const QString &sentence : {first, first, later, later}) {
        try {
            awaitTask(relay.send(get(u"/v1/status"_s), {}));
            ADD_FAILURE() << "no error";
        } catch (const std::exception &error) {
            EXPECT_EQ(problemSentence(error), sentence);
        }
    }
    peer.welcomes = true;
    EXPECT_EQ(awaitTask(relay.send(get(u"/v1/status"_s), {})).response.status, 200);
    peer.welcomes = false;
    // The session goes, failing what it carried; the next request handshakes again.
    QCoro::Task<RunnerAnswer> carried = relay.send(get(u"/v1/held"_s), {});
    // Only the status request after the welcome and this one are counted. The four attempts before
    // never got past the hello, so the peer saw no request from them.
    ASSERT_TRUE(waitUntil([&] { return peer.requests().size() == 2; }));
    peer.sendFrame(0, 3, {});
    EXPECT_THROW(awaitTask(std::move(carried)), std::exception);
    EXPECT_EQ(errorOf<RunnerError>(relay.send(get(u"/v1/status"_s), {})).message(), first)
        << "a welcome resets the count";
}

TEST_F(PhoneRelayTest, CloseCodesStopOrMakeItWait)
{
    EXPECT_EQ(awaitTask(relay.send(get(u"/v1/status"_s), {})).response.status, 200);
    const QString unreachable = u"Your computer isn’t reachable."_s;
    QCoro::Task<RunnerAnswer> waiting = relay.send(get(u"/v1/held"_s), {});
    ASSERT_TRUE(waitUntil([&] { return peer.requests().size() == 2; }));
    // Code 4008 fails the open request and starts a wait of 30 seconds, during which new requests
    // fail without touching the network.
    peer.closeWith(4008);
    EXPECT_EQ(errorOf<RunnerError>(std::move(waiting)).message(), unreachable);
    EXPECT_EQ(relay.backoff(), 30);
    EXPECT_EQ(errorOf<RunnerError>(relay.send(get(u"/v1/status"_s), {})).message(), unreachable);
    EXPECT_EQ(peer.connections(), 1) << "no socket while waiting";
    // One second past the 30 second wait, so the next request may open a socket again.
    clock += std::chrono::seconds(31);
    EXPECT_EQ(awaitTask(relay.send(get(u"/v1/status"_s), {})).response.status, 200);
    EXPECT_EQ(peer.connections(), 2);
    EXPECT_EQ(relay.backoff(), 0) << "a welcome resets the wait";

    const struct
    {
        int code;
        QString sentence;
        std::optional<int> status;
    } stops[] = {
        {4001, u"This phone was removed from your computer."_s, 401},
        {4003, u"Another connection took this phone\u2019s place at your Talvosphere. Open Talvo again to reconnect."_s,
         std::nullopt},
    };
    // Each row needs its own peer and relay, because a stopped relay does not come back.
    for (const auto &row : stops) {
        FakeRelayPeer other;
        other.answer(u"/v1/status"_s, {200, "{}"});
        EncryptedPhoneRelay stopping(other.link(), EncryptedPhoneRelay::webSockets(), options());
        awaitTask(stopping.send(get(u"/v1/status"_s), {}));
        QCoro::Task<RunnerAnswer> held = stopping.send(get(u"/v1/held"_s), {});
        ASSERT_TRUE(waitUntil([&] { return other.requests().size() == 2; }));
        other.closeWith(row.code);
        EXPECT_EQ(errorOf<RunnerError>(std::move(held)).message(), row.sentence);
        // Unlike the wait after 4008, a stop does not run out: an hour later the same error comes,
        // and still no second connection.
        clock += std::chrono::hours(1);
        const RunnerError later = errorOf<RunnerError>(stopping.send(get(u"/v1/status"_s), {}));
        EXPECT_EQ(later.message(), row.sentence);
        EXPECT_EQ(later.status(), row.status);
        EXPECT_EQ(other.connections(), 1);
    }
}

TEST_F(PhoneRelayTest, BackoffDoublesUpTo300Seconds)
{
    EXPECT_EQ(awaitTask(relay.send(get(u"/v1/status"_s), {})).response.status, 200);
    // A welcome would set the backoff back to 0, so from here on the peer stays silent and the
    // waits can build up.
    peer.welcomes = false;
    QList<double> waits;
    for (int round = 0; round < 6; ++round) {
        if (round > 0) {
            // Longer than the longest wait of 300 seconds, so every round may reconnect at once.
            clock += std::chrono::seconds(301);
            // A hello that gets no welcome keeps the backoff, then the server closes again.
            QCoro::Task<RunnerAnswer> reconnecting = relay.send(get(u"/v1/status"_s), {});
            // The first hello made the working session and each later round adds one, so round 1
            // waits for two. The close has to come after the hello to reach the new connection.
            ASSERT_TRUE(waitUntil([&, round] { return peer.hellos() == round + 1; }));
            peer.closeWith(4008);
            errorOf<RunnerError>(std::move(reconnecting));
        } else {
            peer.closeWith(4008);
            ASSERT_TRUE(waitUntil([&] { return relay.backoff() > 0; }));
        }
        waits.append(relay.backoff());
    }
    // Each close doubles the wait: 30, 60, 120, 240. The next would be 480 and is held at 300,
    // where it stays.
    EXPECT_EQ(waits, (QList<double>{30, 60, 120, 240, 300, 300}));
}

// A relay server that refuses the upgrade itself, as Qt reports it.
class RefusingServer : public QTcpServer
{
public:
    explicit RefusingServer(int status)
    {
        // No port is given, so the system picks a free one, and the test reads it from
        // serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this, status] {
            QTcpSocket *socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, status] {
                socket->readAll();
                socket->write("HTTP/1.1 " + QByteArray::number(status) + " Refused\r\nContent-Length: 0\r\n\r\n");
                // Closes only after the written answer has gone out, so the client still receives
                // the status.
                socket->disconnectFromHost();
            });
        });
    }
};

TEST(PhoneRelayRefusals, RefusedUpgradesStopOrWait)
{
    // The status is taken from the wording of Qt's error text. A text without one, such as a
    // refused connection, gives no value.
    EXPECT_EQ(refusedUpgradeStatus(u"QWebSocketPrivate::processHandshake: Unhandled http status code: 429 (Too Many "
                                   u"Requests)."_s),
              429);
    EXPECT_EQ(refusedUpgradeStatus(u"Connection refused"_s), std::nullopt);

    // A refused upgrade is treated like a close code: 401 has the sentence and status of 4001, and
    // 429 the sentence of 4008.
    const struct
    {
        int status;
        QString sentence;
        std::optional<int> errorStatus;
    } cases[] = {
        {401, u"This phone was removed from your computer."_s, 401},
        {429, u"Your computer isn\u2019t reachable."_s, std::nullopt},
    };
    for (const auto &row : cases) {
        RefusingServer server(row.status);
        // This peer only supplies a link with a usable key; its port is then swapped for the
        // refusing server's, so no request reaches the peer.
        FakeRelayPeer keys;
        RelayLink link = keys.link();
        link.sphere.setPort(server.serverPort());
        EncryptedPhoneRelay relay(link, EncryptedPhoneRelay::webSockets());
        const RunnerError error = errorOf<RunnerError>(relay.send(get(u"/v1/status"_s), {}));
        EXPECT_EQ(error.message(), row.sentence);
        EXPECT_EQ(error.status(), row.errorStatus);
        // Stopped or waiting: the next request fails at once.
        EXPECT_EQ(errorOf<RunnerError>(relay.send(get(u"/v1/status"_s), {})).message(), row.sentence);
    }
}

TEST(PhoneRelayRefusals, AnUnusableKeyStopsTheRelay)
{
    FakeRelayPeer peer;
    RelayLink link = peer.link();
    link.key += u'='; // no longer the strict form
    EncryptedPhoneRelay relay(link, EncryptedPhoneRelay::webSockets());
    // The second attempt must give the same sentence as the first, and no socket may be opened for
    // either: the key is judged before connecting.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(errorOf<RunnerError>(relay.send(get(u"/v1/status"_s), {})).message(),
                  u"This pairing\u2019s key for your computer can\u2019t be used. Pair again with the code in Talvo on "
                  u"your computer."_s);
    EXPECT_EQ(peer.connections(), 0);
}

// The event stream reads its body in one coroutine, chunk after chunk, while frames keep
// arriving in bursts.
QCoro::Task<qsizetype> readAll(std::unique_ptr<RunnerBodyStream> body)
{
    qsizetype received = 0;
    // The loop ends when nextChunk gives no value. An empty chunk is still a value, so it adds 0
    // and reading goes on.
    while (const std::optional<QByteArray> chunk = co_await body->nextChunk())
        received += chunk->size();
    co_return received;
}

TEST(PhoneRelayReading, OneReaderTakesABurstOfChunks)
{
    FakeRelayPeer peer;
    // At 3000000 bytes the body is far above the 262144 bytes that one sealed message may hold, so
    // it has to arrive in many messages.
    peer.answer(u"/v1/events"_s, {200, QByteArray(3000000, 'e'), 10000});
    EncryptedPhoneRelay relay(peer.link(), EncryptedPhoneRelay::webSockets());
    std::unique_ptr<RunnerBodyStream> body = awaitTask(relay.stream(get(u"/v1/events"_s), {}));
    EXPECT_EQ(awaitTask(readAll(std::move(body))), 3000000);
}

} // namespace
} // namespace talvo
