#pragma once

// A runner on 127.0.0.1 for tests: it plays scripted answers and records every request.
//
//     FakeRunner fake;                                   // listens on an ephemeral port
//     fake.setToken("t0k");                              // any other bearer token gets 401
//     fake.on("GET", "/v1/jobs/a/report", FakeAnswer::json(200, R"({"job":"a"})"));
//     fake.on("GET", "/v1/events", FakeAnswer::eventStream()
//                                      .chunk("event: routine\n").pause(50ms).chunk("\n").hold());
//     Runner runner = fake.runner();                     // its base URL and token
//     awaitTask(...);                                    // support/awaittask.h
//     fake.requests().at(0).target                       // "/v1/jobs/a/report", as sent
//
// A route matches the method and the raw request target (path and query) exactly; its
// answer is played for every request on it. Requests without a route get 404 and no body.
// An answer is a status line and headers followed by steps: body chunks, pauses and a close.

#include "core/runner/runner.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QTcpServer>

#include <chrono>
#include <functional>

namespace talvo::test {

class FakeAnswer
{
public:
    enum class Framing {
        contentLength, // Content-Length: the sum of the chunks, unless a header says otherwise
        chunked, // Transfer-Encoding: chunked, one HTTP chunk per chunk()
        closeDelimited, // no length; the body ends when the connection closes
    };

    explicit FakeAnswer(int status = 200, QByteArray body = {});
    // With "Content-Type: application/json".
    static FakeAnswer json(int status, QByteArray body);
    // 200 "text/event-stream", chunked; add the stream with chunk(), pause() and close().
    static FakeAnswer eventStream();
    // Reads the request and never answers; the connection stays open.
    static FakeAnswer never();
    // Closes the connection as soon as the request is read, without a word.
    static FakeAnswer hangUp();
    // Resets the connection (TCP RST) as soon as the request is read, without a word.
    static FakeAnswer reset();
    // Writes `bytes` exactly as they are, head and all, then closes (or resets, or holds).
    static FakeAnswer raw(QByteArray bytes);

    FakeAnswer &header(QByteArray name, QByteArray value);
    FakeAnswer &framing(Framing framing);
    FakeAnswer &delay(std::chrono::milliseconds wait); // before the status line
    // Starts once `ready` says so (asked every few milliseconds), after any delay: the test
    // holds the whole answer back until it has seen what comes before it.
    FakeAnswer &delayUntil(std::function<bool()> ready);
    FakeAnswer &chunk(QByteArray bytes); // written to the socket on its own
    FakeAnswer &pause(std::chrono::milliseconds wait);
    // Goes on once `ready` says so (asked every few milliseconds): the test paces the answer.
    FakeAnswer &waitUntil(std::function<bool()> ready);
    FakeAnswer &close(); // closes the connection here, early or not
    FakeAnswer &resetConnection(); // resets the connection here, after what was written
    FakeAnswer &hold(); // after the last step: stay open, say nothing

private:
    friend class FakeConnection;

    struct Step
    {
        enum class Kind { chunk, pause, waitUntil, close, reset } kind;
        QByteArray bytes;
        std::chrono::milliseconds wait{0};
        std::function<bool()> ready;
    };

    int m_status = 200;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    Framing m_framing = Framing::contentLength;
    std::chrono::milliseconds m_delay{0};
    std::function<bool()> m_startsWhen;
    QList<Step> m_steps;
    bool m_sendsHead = true;
    bool m_holds = false;
};

struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // the raw request target: "/prefix/v1/jobs?limit=50"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int connection = 0; // which connection carried it, counted from 0

    bool hasHeader(QByteArrayView name) const;
    QByteArray header(QByteArrayView name) const; // case-insensitive; empty when absent
};

class FakeConnection;

class FakeRunner : public QObject
{
    Q_OBJECT
public:
    FakeRunner();
    ~FakeRunner() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by `path`.
    QUrl base(const QString &path = {}) const;
    // A Runner for this fake: its base and, when set, its token.
    Runner runner() const;

    // Requests whose "Authorization" is not "Bearer <token>" get 401 {"error": ...}.
    void setToken(const QByteArray &token);
    void on(const QByteArray &method, const QByteArray &target, FakeAnswer answer);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    // How many requests came with `method` for `target`.
    qsizetype count(QByteArrayView method, QByteArrayView target) const;
    int connectionCount() const { return m_connectionCount; }
    // Whether the client closed the connection that carried request `index`.
    bool isClientGone(qsizetype index) const;
    // Whether the client closed every connection that carried a request (for `target` only, when
    // given): it has read every such answer so far. A request the client has yet to send is none
    // of them: wait for the work that sends it to end first.
    bool isEveryClientGone() const;
    bool isEveryClientGone(QByteArrayView target) const;
    // The same for every request but the event streams', which stay open.
    bool isEveryClientGoneButTheStreams() const;
    // Sends a request of the test's own (DELETE /v1/jobs/later, answered 200 and recorded like
    // any other) and waits until every request so far but the event streams' has been answered:
    // one the client had written before it has reached this runner by then. An answer the test
    // holds back (delayUntil) stays held: only its request's arrival counts. One that the client
    // sends only after awaiting something else (a file, a timer, another answer) may come later
    // still: wait for the end of that work instead. False when that took longer than any wait.
    bool passLaterRequest();

Q_SIGNALS:
    void requestReceived();
    void clientWentAway();

private:
    friend class FakeConnection;
    FakeAnswer answerFor(const RecordedRequest &request) const;
    bool isEveryClientGone(const std::function<bool(const RecordedRequest &)> &which) const;
    void record(RecordedRequest request);
    void noteGone(int connection);

    QTcpServer m_server;
    QByteArray m_token;
    QHash<QByteArray, FakeAnswer> m_routes; // "METHOD target"
    QList<RecordedRequest> m_requests;
    QList<int> m_goneConnections;
    QSet<int> m_held; // connections whose answer waits for the test (delayUntil)
    int m_connectionCount = 0;
};

} // namespace talvo::test
