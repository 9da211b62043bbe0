/*
 * Carries runner requests to one computer as numbered streams over a shared web socket, and turns
 * the frames that come back into answers. A request first waits in ready() until a hello has been
 * met by a welcome, then registers its answer and sends its frames. Incoming messages go through
 * received() to welcome() or deliver(), which fills the answer and wakes its reader. Every way a
 * connection dies ends in fail(), which clears socket, hello and session and wakes whoever waits.
 * Callbacks carry the generation they were made under, so those of an abandoned socket do nothing.
 */
#include "core/remote/relay/encryptedphonerelay.h"

#include "core/platform/crypto/x25519.h"
#include "core/platform/utf8text.h"
#include "core/records/coding/json.h"
#include "core/records/relay/relayheads.h"
#include "core/remote/relay/relayanswer.h"
#include "core/remote/relay/relaysocket.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnersentence.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace talvo {

namespace {

std::exception_ptr connectionLost()
{
    return std::make_exception_ptr(
        RunnerTransportError(RunnerTransportError::Reason::broken, QStringLiteral("the relay connection was lost")));
}

std::exception_ptr sentence(const QString &text, std::optional<int> status = std::nullopt)
{
    return std::make_exception_ptr(RunnerError(text, status));
}

QString unreachable() { return QStringLiteral("Your computer isn\u2019t reachable."); }

QString unreadable() { return QStringLiteral("Your computer\u2019s answer couldn\u2019t be read."); }

constexpr int normalClosure = 1000;

} // namespace

EncryptedPhoneRelay::Connect EncryptedPhoneRelay::webSockets()
{
    return [](const QNetworkRequest &request) -> std::unique_ptr<RelaySocket> {
        return std::make_unique<WebRelaySocket>(request);
    };
}

EncryptedPhoneRelay::EncryptedPhoneRelay(RelayLink link, Connect connect, Options options, QObject *parent)
    : QObject(parent)
    , m_link(std::move(link))
    , m_connect(std::move(connect))
    , m_options(std::move(options))
{
}

EncryptedPhoneRelay::EncryptedPhoneRelay(RelayLink link, Connect connect, QObject *parent)
    : EncryptedPhoneRelay(std::move(link), std::move(connect), Options(), parent)
{
}

// Ends all open answers and waiters with an error, so coroutines still suspended on them wake
// instead of waiting for a relay that no longer exists.
EncryptedPhoneRelay::~EncryptedPhoneRelay() { fail(connectionLost()); }

// The replaceable clock governs only the wait the server imposes; the silence of answers is
// measured on steady_clock directly.
std::chrono::steady_clock::time_point EncryptedPhoneRelay::now() const
{
    return m_options.clock ? m_options.clock() : std::chrono::steady_clock::now();
}

QCoro::Task<RunnerAnswer> EncryptedPhoneRelay::send(RunnerRequest request, CancellationToken cancel)
{
    std::unique_ptr<RunnerBodyStream> body = co_await stream(std::move(request), cancel);
    RunnerAnswer answer{body->response(), {}};
    while (std::optional<QByteArray> chunk = co_await body->nextChunk()) {
        // An answer of exactly the limit still passes. Throwing destroys the body stream, which
        // cancels the request at the computer if its end has not come yet.
        if (answer.body.size() + chunk->size() > runnerSizeLimit)
            throw RunnerError(QStringLiteral("The runner\u2019s answer is larger than Talvo reads."));
        answer.body += *chunk;
    }
    co_return answer;
}

QCoro::Task<std::unique_ptr<RunnerBodyStream>> EncryptedPhoneRelay::stream(RunnerRequest request,
                                                                           CancellationToken cancel)
{
    if (!request.url.isValid())
        throw RunnerTransportError(RunnerTransportError::Reason::unreachable,
                                   QStringLiteral("the request has no usable address"));
    // The relay can be destroyed while this coroutine is suspended in ready(), so members may be
    // touched afterwards only once the guarded pointer has been checked.
    QPointer<EncryptedPhoneRelay> self(this);
    co_await ready();
    if (!self)
        throw RunnerTransportError(RunnerTransportError::Reason::broken, QStringLiteral("the relay is gone"));

    // Numbers start at 1 because stream 0 is kept for frames about the session itself, see
    // deliver().
    const quint32 id = ++m_lastStream;
    auto answer = std::make_shared<RelayAnswer>();
    answer->url = request.url;
    answer->heard = std::chrono::steady_clock::now();
    // The answer must be in the table before watch() and enqueue(): watch() looks it up there, and
    // finish() can report a failed send only to an answer it finds.
    m_answers.insert(id, answer);
    watch(id, request.timeout);
    if (const std::exception_ptr failed = enqueue(relayRequestFrames(id, request)))
        finish(id, failed);
    cancel.onCancel(answer.get(), [self, id] {
        if (self)
            self->abort(id, std::make_exception_ptr(Cancelled()));
    });

    // A wake may also mean that a chunk came, so the condition is tested again each time. If both
    // a head and an error are present the head wins, and the error reaches the reader through
    // nextChunk() after the buffered chunks.
    while (!answer->response && !answer->error)
        co_await answer->next();
    if (!answer->response)
        std::rethrow_exception(answer->error);
    co_return std::make_unique<RelayBodyStream>(answer, [self, id] {
        if (self)
            self->abort(id, std::make_exception_ptr(Cancelled()));
    });
}

// Returns once a session exists, or throws the reason there is none. Requests that come during a
// handshake join it, since a pending hello means one is already running.
QCoro::Task<> EncryptedPhoneRelay::ready()
{
    if (m_stopped)
        std::rethrow_exception(m_stopped);
    if (m_session)
        co_return;
    if (now() < m_notBefore)
        throw RunnerError(unreachable());
    auto waiter = std::make_shared<Waiter>();
    // Queued before handshake() runs, because an unusable key makes it fail at once, and that
    // failure reaches only waiters already in the list.
    m_waiting.append(waiter);
    if (!m_hello)
        handshake();
    // One wakeup serves all waiters, so each looks at its own record. That record is shared and
    // outlives the relay, which lets the rest of this function run without touching members.
    while (!waiter->done)
        co_await m_settled.next();
    if (waiter->error)
        std::rethrow_exception(waiter->error);
}

// Starts one attempt: a new hello with a fresh ephemeral key, sent over the existing socket if
// resync() left one, otherwise over a new one.
void EncryptedPhoneRelay::handshake()
{
    const std::optional<QByteArray> key = m_link.keyData();
    try {
        if (!key)
            throw RelayEnvelope::Refused(RelayEnvelope::Refused::Reason::notTheMac);
        m_hello = RelayEnvelope::Hello::make(*key, crypto::X25519PrivateKey::generate(), QByteArray(1, '\1'));
    } catch (const std::exception &) {
        // Kept in m_stopped, so each later request fails with the same sentence without trying to
        // connect.
        m_stopped = sentence(QStringLiteral("This pairing\u2019s key for your computer can\u2019t be used. Pair again "
                                            "with the code in Talvo on your computer."));
        fail(m_stopped);
        return;
    }
    if (!m_socket)
        openSocket();

    // Read only after openSocket(), which raises the generation; an earlier value would make the
    // callbacks below take their own socket for an old one.
    const quint64 generation = m_generation;
    const QByteArray hello = m_hello->bytes;
    const auto sendHello = [this, generation, hello] {
        if (generation != m_generation || !m_socket)
            return;
        if (!m_socket->sendBinary(hello))
            socketClosed(generation);
    };
    // A socket kept from an earlier session is already open and will not announce it again, so the
    // hello goes out directly.
    if (m_socket->isOpen())
        sendHello();
    else
        connect(m_socket, &RelaySocket::opened, this, sendHello, Qt::SingleShotConnection);

    // The timer is not cancelled when the attempt ends, so it must recognise that it is out of
    // date. The generation alone is not enough: after a resync a second hello can run on the same
    // socket, and only its bytes, which hold a new ephemeral key, tell the two apart.
    QTimer::singleShot(m_options.patience, this, [this, generation, hello] {
        if (generation != m_generation || m_session || !m_hello || m_hello->bytes != hello)
            return; // the welcome came, or a newer attempt runs
        // The first two failures in a row give the short sentence, the third and later ones the
        // advice to pair again. A welcome sets the count back to 0.
        ++m_unansweredInARow;
        fail(sentence(m_unansweredInARow <= 2
                          ? QStringLiteral("Your computer isn\u2019t answering.")
                          : QStringLiteral("Your computer still isn\u2019t answering. If this keeps happening, pair "
                                           "again with the code in Talvo on your computer.")));
    });
}

void EncryptedPhoneRelay::openSocket()
{
    const quint64 generation = ++m_generation;
    QNetworkRequest request(m_link.socketURL());
    request.setTransferTimeout(60000);
    request.setRawHeader("Authorization", "Bearer " + m_link.token.toUtf8());
    // From here the relay owns the socket through a plain pointer, and dropSocket() is where it is
    // given up.
    m_socket = m_connect(request).release();
    connect(m_socket, &RelaySocket::binaryReceived, this,
            [this, generation](const QByteArray &message) { received(generation, message); });
    connect(m_socket, &RelaySocket::broken, this, [this, generation] { socketClosed(generation); });
    // A child of the socket, so the pings end when the socket is deleted.
    auto *ping = new QTimer(m_socket);
    connect(ping, &QTimer::timeout, m_socket, [socket = m_socket] { socket->sendText(QStringLiteral("ping")); });
    ping->start(m_options.pingInterval);
}

void EncryptedPhoneRelay::dropSocket()
{
    if (!m_socket)
        return;
    // The member is cleared and the signals are cut before close(), so nothing the closing sets
    // off can come back into this object through the old socket.
    RelaySocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->close(normalClosure);
    socket->deleteLater(); // it may be emitting the signal that brought us here
}

// Until there is a session a message can only be a welcome. After that, one that does not open is
// dropped and the session goes on, while a gap ends the session, because the lost messages may
// have held parts of any answer.
void EncryptedPhoneRelay::received(quint64 generation, const QByteArray &message)
{
    if (generation != m_generation)
        return;
    if (!m_session) {
        welcome(message);
        return;
    }
    RelayEnvelope::OpenResult opened = m_session->open(message);
    switch (opened.kind) {
    case RelayEnvelope::OpenResult::Kind::plaintext:
        if (std::optional<RelayFrame> frame = RelayFrame::decoding(opened.plaintext))
            deliver(std::move(*frame));
        break;
    case RelayEnvelope::OpenResult::Kind::gap:
        resync();
        break;
    case RelayEnvelope::OpenResult::Kind::reject:
        break;
    }
}

void EncryptedPhoneRelay::welcome(const QByteArray &message)
{
    // The size is tested first because the type is read from the second byte. A refused welcome
    // leaves the hello pending, so a genuine one arriving later is still accepted.
    if (!m_hello || message.size() < 2 || message[1] != 2)
        return;
    try {
        m_session = RelayEnvelope::Session::accepting(message, *m_hello);
    } catch (const RelayEnvelope::Refused &) {
        return; // the wait for a welcome runs out and says so
    }
    ++m_epoch;
    m_hello.reset();
    m_backoff = 0;
    m_unansweredInARow = 0;
    // Comes last, since the requests it wakes go on to enqueue(), which needs the session in
    // place.
    settleWaiters(nullptr);
}

std::exception_ptr EncryptedPhoneRelay::enqueue(const QList<RelayFrame> &frames)
{
    // Sealing and sending happen together here, so messages leave in the order their
    // counters were given and nothing queued for a lost session goes out under a new one.
    for (const RelayFrame &frame : frames) {
        // Tested again for each frame, so a loss during one send stops the rest. Frames already
        // sent are not taken back; the caller has to end the stream.
        if (!m_socket || !m_session)
            return connectionLost();
        if (!m_socket->sendBinary(m_session->seal(frame.encoded())))
            return connectionLost();
    }
    return nullptr;
}

void EncryptedPhoneRelay::deliver(RelayFrame frame)
{
    // Stream 0 speaks for the whole session: a reset there means a new handshake is needed, and
    // other kinds are ignored.
    if (frame.stream == 0) {
        if (frame.kind == RelayFrame::Kind::reset)
            resync();
        return;
    }
    const std::shared_ptr<RelayAnswer> answer = m_answers.value(frame.stream);
    // Frames for a stream that was finished or cancelled here can still be on their way, and are
    // dropped.
    if (!answer)
        return;
    answer->heard = std::chrono::steady_clock::now();
    switch (frame.kind) {
    case RelayFrame::Kind::open: {
        if (answer->response)
            return;
        RelayResponseHead head;
        try {
            head = fromJson<RelayResponseHead>(frame.payload);
        } catch (const DecodeError &) {
            finish(frame.stream, sentence(unreadable()));
            return;
        }
        // An HTTP status, checked before it is narrowed: 4294967496 must not read as 200.
        if (head.status < 100 || head.status > 599) {
            finish(frame.stream, sentence(unreadable()));
            return;
        }
        RunnerResponse response{int(head.status), {}};
        for (auto header = head.headers.cbegin(); header != head.headers.cend(); ++header)
            response.headers.append({header.key().toUtf8(), header.value().toUtf8()});
        answer->response = std::move(response);
        answer->changedNow();
        return;
    }
    case RelayFrame::Kind::data:
        // With 256 chunks unread, the next one ends the stream. The reader still gets those 256
        // before the error.
        if (answer->chunks.size() >= RelayAnswer::bufferLimit) {
            abort(frame.stream,
                  sentence(QStringLiteral("Your computer\u2019s answer came faster than Talvo could take it.")));
            return;
        }
        answer->chunks.append(std::move(frame.payload));
        answer->changedNow();
        return;
    case RelayFrame::Kind::end:
        if (!answer->response) {
            finish(frame.stream, sentence(unreadable()));
            return;
        }
        // Taken out of the table so that a later connection loss cannot put an error on a complete
        // answer. The reader holds its own reference and can still drain the chunks.
        m_answers.remove(frame.stream);
        answer->ended = true;
        answer->changedNow();
        return;
    case RelayFrame::Kind::reset:
        finish(frame.stream, sentence(foreignWords(textFromUtf8(frame.payload))));
        return;
    }
}

// Gives up the session but keeps the socket and its generation. Open answers fail, and the next
// request sends a new hello over the same connection.
void EncryptedPhoneRelay::resync()
{
    m_session.reset();
    ++m_epoch;
    m_hello.reset();
    failAnswers(connectionLost());
}

void EncryptedPhoneRelay::finish(quint32 stream, std::exception_ptr error)
{
    // Taking the answer out first means a stream ends once: a second call finds nothing, and the
    // first error stays.
    const std::shared_ptr<RelayAnswer> answer = m_answers.take(stream);
    if (!answer)
        return;
    answer->error = std::move(error);
    answer->changedNow();
}

// Ends the stream here, then tells the computer to stop with a reset frame. A failed send is
// ignored, as no answer is left to report it to. For a stream already over, nothing is sent.
void EncryptedPhoneRelay::abort(quint32 stream, std::exception_ptr error)
{
    if (!m_answers.contains(stream))
        return;
    finish(stream, std::move(error));
    enqueue({RelayFrame{stream, RelayFrame::Kind::reset, {}}});
}

// Ends a stream that has been silent for the timeout; zero or less means no limit. The timer
// repeats at that interval rather than restarting with each frame, so silence is noticed late, by
// less than one more interval. With 10 s and the last frame at 3 s, the tick at 10 s sees 7 s and
// waits, and the tick at 20 s sees 17 s and ends it.
void EncryptedPhoneRelay::watch(quint32 stream, std::chrono::milliseconds timeout)
{
    const std::shared_ptr<RelayAnswer> answer = m_answers.value(stream);
    if (!answer || timeout.count() <= 0)
        return;
    auto *timer = new QTimer(answer.get());
    // Weak, because the timer belongs to the answer: a strong reference in its callback would keep
    // both alive forever.
    const std::weak_ptr<RelayAnswer> watched = answer;
    connect(timer, &QTimer::timeout, this, [this, stream, timeout, watched, timer] {
        const std::shared_ptr<RelayAnswer> answer = watched.lock();
        if (!answer || m_answers.value(stream) != answer) {
            timer->stop();
            return;
        }
        // Silence is measured on the clock the timer sleeps on.
        if (std::chrono::steady_clock::now() - answer->heard < timeout)
            return;
        timer->stop();
        const std::exception_ptr timedOut = std::make_exception_ptr(RunnerTransportError(
            RunnerTransportError::Reason::timedOut, QStringLiteral("the relayed answer was silent too long")));
        if (!answer->response) {
            // Silence before the head counts against the whole connection. This stream is finished
            // first so that it keeps the timeout as its error, while fail() gives the others a
            // lost connection.
            finish(stream, timedOut);
            fail(connectionLost());
        } else {
            abort(stream, timedOut);
        }
    });
    timer->start(timeout);
}

void EncryptedPhoneRelay::socketClosed(quint64 generation)
{
    if (generation != m_generation || !m_socket)
        return;
    // Both values are read before fail(), which lets go of the socket.
    const std::optional<int> status = m_socket->refusedStatus();
    const int code = m_socket->closeCode();
    const QString removed = QStringLiteral("This phone was removed from your computer.");
    if (status == 401 || code == 4001) {
        m_stopped = sentence(removed, 401);
        fail(m_stopped);
    } else if (code == 4003) {
        m_stopped = sentence(QStringLiteral("Another connection took this phone\u2019s place at your Talvosphere. Open "
                                            "Talvo again to reconnect."));
        fail(m_stopped);
    } else if (status == 429 || code == 4008) {
        // Doubles from 30 up to 300 seconds: 30, 60, 120, 240, 300. A welcome sets it back to 0,
        // and until m_notBefore passes ready() refuses without connecting.
        m_backoff = std::clamp(m_backoff * 2, 30.0, 300.0);
        m_notBefore = now() + std::chrono::milliseconds(qint64(m_backoff * 1000));
        fail(sentence(unreachable()));
    } else {
        fail(connectionLost());
    }
}

// The generation is raised and all connection state cleared before anyone is woken, so woken code
// cannot find the dead socket or session.
void EncryptedPhoneRelay::fail(std::exception_ptr error)
{
    ++m_generation;
    dropSocket();
    m_hello.reset();
    m_session.reset();
    ++m_epoch;
    failAnswers(error);
    settleWaiters(error);
}

void EncryptedPhoneRelay::failAnswers(std::exception_ptr error)
{
    // Emptying the table first lets woken code add or remove streams without disturbing this loop.
    const QHash<quint32, std::shared_ptr<RelayAnswer>> answers = std::exchange(m_answers, {});
    for (const std::shared_ptr<RelayAnswer> &answer : answers) {
        answer->error = error;
        answer->changedNow();
    }
}

void EncryptedPhoneRelay::settleWaiters(std::exception_ptr error)
{
    const QList<std::shared_ptr<Waiter>> waiting = std::exchange(m_waiting, {});
    for (const std::shared_ptr<Waiter> &waiter : waiting) {
        waiter->done = true;
        waiter->error = error;
    }
    m_settled.wake();
}

} // namespace talvo
