/*
 * A scripted HTTP/1.1 server on loopback, which gives prepared answers to a client over real
 * sockets. A FakeAnswer holds the script: an optional head, a list of steps and how the body ends.
 * Each accepted socket gets a FakeConnection, which cuts requests out of its buffer, asks the
 * runner for the answer, records the request and plays the script as a coroutine, one answer at a
 * time. The connections report requests and departures to the runner, whose waiting and counting
 * methods work from those lists.
 */
#include "support/fakerunner.h"

#include "support/awaittask.h"

#include <QCoroTask>
#include <QCoroTimer>

#include <QPointer>
#include <QTcpSocket>

#include <algorithm>

#include <sys/socket.h>

namespace talvo::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// The first match wins. A missing header and one with an empty value both give an empty result,
// which is why hasHeader searches on its own.
QByteArray findHeader(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

} // namespace

// A body becomes the first step, so later chunk() calls add to it; an empty one adds no step.
FakeAnswer::FakeAnswer(int status, QByteArray body)
    : m_status(status)
{
    if (!body.isEmpty())
        chunk(std::move(body));
}

FakeAnswer FakeAnswer::json(int status, QByteArray body)
{
    FakeAnswer answer(status, std::move(body));
    answer.header("Content-Type", "application/json");
    return answer;
}

// Chunked framing lets the body grow without a length given up front. Unless hold() is called, the
// stream ends after its last step.
FakeAnswer FakeAnswer::eventStream()
{
    FakeAnswer answer(200);
    answer.header("Content-Type", "text/event-stream").header("Cache-Control", "no-cache");
    answer.framing(Framing::chunked);
    return answer;
}

// Nothing is written and the connection stays busy, so the client waits until it gives up itself.
FakeAnswer FakeAnswer::never()
{
    FakeAnswer answer;
    answer.m_sendsHead = false;
    answer.m_holds = true;
    return answer;
}

FakeAnswer FakeAnswer::hangUp()
{
    FakeAnswer answer;
    answer.m_sendsHead = false;
    answer.close();
    return answer;
}

FakeAnswer FakeAnswer::reset()
{
    FakeAnswer answer;
    answer.m_sendsHead = false;
    answer.resetConnection();
    return answer;
}

// The bytes go out as they stand, with no head and no chunk sizes, and the connection closes after
// the last step.
FakeAnswer FakeAnswer::raw(QByteArray bytes)
{
    FakeAnswer answer;
    answer.m_sendsHead = false;
    answer.m_framing = Framing::closeDelimited;
    answer.chunk(std::move(bytes));
    return answer;
}

FakeAnswer &FakeAnswer::header(QByteArray name, QByteArray value)
{
    m_headers.append({std::move(name), std::move(value)});
    return *this;
}

FakeAnswer &FakeAnswer::framing(Framing framing)
{
    m_framing = framing;
    return *this;
}

FakeAnswer &FakeAnswer::delay(std::chrono::milliseconds wait)
{
    m_delay = wait;
    return *this;
}

// This condition is awaited before the head is sent and marks the connection as held, which
// passLaterRequest() allows for. The condition of waitUntil() is awaited between steps and leaves
// no such mark.
FakeAnswer &FakeAnswer::delayUntil(std::function<bool()> ready)
{
    m_startsWhen = std::move(ready);
    return *this;
}

FakeAnswer &FakeAnswer::chunk(QByteArray bytes)
{
    m_steps.append({Step::Kind::chunk, std::move(bytes)});
    return *this;
}

FakeAnswer &FakeAnswer::pause(std::chrono::milliseconds wait)
{
    m_steps.append({Step::Kind::pause, {}, wait});
    return *this;
}

FakeAnswer &FakeAnswer::waitUntil(std::function<bool()> ready)
{
    m_steps.append({Step::Kind::waitUntil, {}, {}, std::move(ready)});
    return *this;
}

FakeAnswer &FakeAnswer::close()
{
    m_steps.append({Step::Kind::close});
    return *this;
}

FakeAnswer &FakeAnswer::resetConnection()
{
    m_steps.append({Step::Kind::reset});
    return *this;
}

FakeAnswer &FakeAnswer::hold()
{
    m_holds = true;
    return *this;
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray RecordedRequest::header(QByteArrayView name) const { return findHeader(headers, name); }

// One accepted connection: reads requests one after another and plays their answers.
class FakeConnection : public QObject
{
public:
    FakeConnection(FakeRunner *runner, QTcpSocket *socket, int number)
        : QObject(runner)
        , m_runner(runner)
        , m_socket(socket)
        , m_number(number)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            m_buffer += m_socket->readAll();
            serveNext();
        });
        // The socket is a child of this object and is emitting the signal here, so the deletion
        // has to wait for the event loop.
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            m_runner->noteGone(m_number);
            deleteLater();
        });
    }

private:
    // Runs when bytes arrive and again when an answer ends. A request that comes during an answer
    // stays in m_buffer, so answers keep the order of their requests.
    void serveNext()
    {
        if (m_busy)
            return;
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Trimming removes the carriage return left by the split. From "GET /v1/status HTTP/1.1"
        // come the method GET and the target /v1/status; value() gives empty parts for a malformed
        // line.
        const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
        RecordedRequest request;
        request.connection = m_number;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        // A missing length reads as 0. With the head ending at 100 and a length of 20, 124 bytes
        // are needed, 4 of them for the blank line. Until then nothing is removed, and the next
        // read parses the head again.
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (m_buffer.size() < headEnd + 4 + length)
            return;
        request.body = m_buffer.mid(headEnd + 4, length);
        m_buffer.remove(0, headEnd + 4 + length);

        // The answer is chosen before record() takes the request away and emits its signal, so a
        // slot that changes the routes affects later requests only.
        const FakeAnswer answer = m_runner->answerFor(request);
        m_runner->record(std::move(request));
        // Set before play(), which can run to its end without suspending and clear the flag; set
        // afterwards, it would block the connection for good.
        m_busy = true;
        play(QPointer(this), answer);
    }

    // The coroutine can outlive its connection. It is therefore static, owns a copy of the answer,
    // and checks the guarded pointer after every wait before touching the connection again.
    static QCoro::Task<> play(QPointer<FakeConnection> self, FakeAnswer answer)
    {
        using Kind = FakeAnswer::Step::Kind;
        using Framing = FakeAnswer::Framing;
        if (answer.m_delay.count() > 0) {
            co_await QCoro::sleepFor(answer.m_delay);
            if (!self)
                co_return;
        }
        // Only an answer that is not ready at once marks its connection as held. If the client
        // leaves meanwhile, noteGone() clears the mark, since the loop returns early.
        if (answer.m_startsWhen && !answer.m_startsWhen()) {
            self->m_runner->m_held.insert(self->m_number);
            while (!answer.m_startsWhen()) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                if (!self)
                    co_return;
            }
            self->m_runner->m_held.remove(self->m_number);
        }
        if (answer.m_sendsHead)
            self->m_socket->write(head(answer));
        for (const FakeAnswer::Step &step : answer.m_steps) {
            switch (step.kind) {
            case Kind::chunk:
                // The size goes first in hexadecimal, so 26 bytes are preceded by "1a". An empty
                // chunk must not be framed, because a size of zero ends the body.
                if (answer.m_framing == Framing::chunked && !step.bytes.isEmpty())
                    self->m_socket->write(QByteArray::number(step.bytes.size(), 16) + "\r\n" + step.bytes + "\r\n");
                else
                    self->m_socket->write(step.bytes);
                break;
            case Kind::pause:
                co_await QCoro::sleepFor(step.wait);
                if (!self)
                    co_return;
                break;
            case Kind::waitUntil:
                while (!step.ready()) {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                    if (!self)
                        co_return;
                }
                break;
            // Bytes already written are still sent before the socket closes. m_busy stays set, so
            // no further request is served.
            case Kind::close:
                self->m_socket->disconnectFromHost();
                co_return;
            // abort() throws away what the socket still buffers, so the earlier steps are flushed
            // to the system first.
            case Kind::reset: {
                // Lingering for no time turns the close into a reset.
                self->m_socket->flush();
                const linger now{1, 0};
                ::setsockopt(int(self->m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
                self->m_socket->abort();
                co_return;
            }
            }
        }
        // Returning here leaves the connection open and busy: a chunked body gets no end, and
        // further requests stay in the buffer.
        if (answer.m_holds)
            co_return;
        if (answer.m_framing == Framing::chunked) {
            self->m_socket->write("0\r\n\r\n");
        } else if (answer.m_framing == Framing::closeDelimited) {
            self->m_socket->disconnectFromHost();
            co_return;
        }
        // The connection is kept for the next request. One that arrived during the answer may
        // bring no further readyRead, so the buffer is looked at now.
        self->m_busy = false;
        self->serveNext();
    }

    static QByteArray head(const FakeAnswer &answer)
    {
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(answer.m_status) + ' ' + reasonPhrase(answer.m_status) + "\r\n";
        for (const auto &[name, value] : answer.m_headers)
            head += name + ": " + value + "\r\n";
        switch (answer.m_framing) {
        case FakeAnswer::Framing::contentLength:
            // A length the test set itself stands, even if it does not match the body. Otherwise
            // the steps are added up: chunks of 3 and 5 bytes with a pause between them give 8.
            if (findHeader(answer.m_headers, "Content-Length").isEmpty()) {
                qsizetype length = 0;
                for (const FakeAnswer::Step &step : answer.m_steps)
                    length += step.bytes.size();
                head += "Content-Length: " + QByteArray::number(length) + "\r\n";
            }
            break;
        case FakeAnswer::Framing::chunked:
            head += "Transfer-Encoding: chunked\r\n";
            break;
        case FakeAnswer::Framing::closeDelimited:
            head += "Connection: close\r\n";
            break;
        }
        return head + "\r\n";
    }

    FakeRunner *m_runner;
    QTcpSocket *m_socket;
    int m_number;
    QByteArray m_buffer;
    bool m_busy = false;
};

FakeRunner::FakeRunner()
{
    // Port 0 lets the system pick a free port, so several runners can exist side by side.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("the fake runner cannot listen on 127.0.0.1");
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Connections are numbered from 0 without gaps, which the loop in passLaterRequest()
        // relies on.
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            new FakeConnection(this, socket, m_connectionCount++);
    });
}

FakeRunner::~FakeRunner() = default;

quint16 FakeRunner::port() const { return m_server.serverPort(); }

QUrl FakeRunner::base(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

Runner FakeRunner::runner() const
{
    Runner runner;
    runner.base = base();
    if (!m_token.isEmpty())
        runner.token = QString::fromUtf8(m_token);
    return runner;
}

void FakeRunner::setToken(const QByteArray &token) { m_token = token; }

// The key is the exact method and target, such as "GET /v1/status", so a query is part of it.
// Setting the same key again replaces the answer.
void FakeRunner::on(const QByteArray &method, const QByteArray &target, FakeAnswer answer)
{
    m_routes.insert(method + ' ' + target, std::move(answer));
}

// An index with no request yet gives false, so a test can poll this before the request has
// arrived.
bool FakeRunner::isClientGone(qsizetype index) const
{
    return index < m_requests.size() && m_goneConnections.contains(m_requests.at(index).connection);
}

qsizetype FakeRunner::count(QByteArrayView method, QByteArrayView target) const
{
    return std::count_if(m_requests.cbegin(), m_requests.cend(), [&](const RecordedRequest &request) {
        return request.method == method && request.target == target;
    });
}

// With no matching request this is true, so it does not show by itself that a request was ever
// made.
bool FakeRunner::isEveryClientGone(const std::function<bool(const RecordedRequest &)> &which) const
{
    for (qsizetype at = 0; at < m_requests.size(); ++at)
        if (which(m_requests.at(at)) && !isClientGone(at))
            return false;
    return true;
}

bool FakeRunner::isEveryClientGone() const
{
    return isEveryClientGone([](const RecordedRequest &) { return true; });
}

bool FakeRunner::isEveryClientGone(QByteArrayView target) const
{
    return isEveryClientGone([target](const RecordedRequest &request) { return request.target == target; });
}

bool FakeRunner::isEveryClientGoneButTheStreams() const
{
    return isEveryClientGone([](const RecordedRequest &request) { return request.target != "/v1/events"; });
}

// Makes a request of its own, then waits for two things: every accepted connection has carried a
// request or gone, and every recorded request's client is gone, apart from event streams and held
// answers.
bool FakeRunner::passLaterRequest()
{
    on("DELETE", "/v1/jobs/later", FakeAnswer::json(200, "{}"));
    awaitTask(runner().deleteJob(QStringLiteral("later")));
    // A connection the client opened before the later one is taken by now, though its request
    // may still be on its way.
    const auto carriesItsRequest = [this](int connection) {
        // A connection that closed without a request counts as settled, since none can come from
        // it any more.
        return m_goneConnections.contains(connection)
            || std::any_of(m_requests.cbegin(), m_requests.cend(),
                           [connection](const RecordedRequest &request) { return request.connection == connection; });
    };
    return waitUntil([&] {
        for (int connection = 0; connection < m_connectionCount; ++connection)
            if (!carriesItsRequest(connection))
                return false;
        return isEveryClientGone([this](const RecordedRequest &request) {
            return request.target != "/v1/events" && !m_held.contains(request.connection);
        });
    });
}

// The token is checked before the routes, so a wrong one gets 401 even for an unknown target. A
// target without a route gets a bare 404.
FakeAnswer FakeRunner::answerFor(const RecordedRequest &request) const
{
    if (!m_token.isEmpty() && request.header("Authorization") != "Bearer " + m_token)
        return FakeAnswer::json(401, R"({"error":"The token is wrong."})");
    return m_routes.value(request.method + ' ' + request.target, FakeAnswer(404));
}

void FakeRunner::record(RecordedRequest request)
{
    // Appended before the signal, so a directly connected slot finds the request last in the list.
    m_requests.append(std::move(request));
    Q_EMIT requestReceived();
}

void FakeRunner::noteGone(int connection)
{
    // The waiting coroutine stops once its connection is deleted and does not reach its own
    // removal, so the mark is cleared here.
    m_held.remove(connection);
    m_goneConnections.append(connection);
    Q_EMIT clientWentAway();
}

} // namespace talvo::test
