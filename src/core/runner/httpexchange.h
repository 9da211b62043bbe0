#pragma once

#include "core/platform/cancellation.h"
#include "core/runner/httpanswerreader.h"
#include "core/runner/runnerrequest.h"

#include <QPointer>

#include <coroutine>
#include <exception>

class QAbstractSocket;
class QTimer;

namespace talvo {

// One request on a connection of its own, over TCP or TLS. The request is written once and
// never again, whatever becomes of the connection: a runner that read it and then dropped the
// connection may have acted on it, and sending it twice could start a plan twice. The
// connection carries nothing else and closes with the answer. The request's proxy is used (the
// system's proxy for its URL when it names the default), redirects are answers like any other,
// and nothing is kept between requests (no cookies, no connections). A reset, or a TLS session
// closed without its close_notify, never ends an answer. Main thread only.
class HttpExchange
{
public:
    // Starts connecting at once; throws RunnerError for a URL that is not http or https, and
    // RunnerTransportError when the system names no proxy a socket can use.
    HttpExchange(const RunnerRequest &request, const CancellationToken &cancel);
    // Aborts the connection when the answer has not ended.
    ~HttpExchange();
    HttpExchange(const HttpExchange &) = delete;
    HttpExchange &operator=(const HttpExchange &) = delete;

    // Suspends until there is news: the head, more of the body, the end, or a failure.
    auto news()
    {
        struct Awaiter
        {
            HttpExchange *exchange;
            bool await_ready() const noexcept { return exchange->m_hasNews; }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { exchange->m_waiter = waiter; }
            void await_resume() const noexcept { exchange->m_hasNews = false; }
        };
        return Awaiter{this};
    }

    bool hasHead() const { return m_reader.hasHead(); }
    const RunnerResponse &response() const { return m_reader.response(); }
    // The body that arrived since the last call.
    QByteArray takeBody() { return m_reader.takeBody(); }
    bool hasBody() const { return m_reader.hasBody(); }
    bool isComplete() const { return m_reader.isComplete(); }
    // Throws what ended the exchange, when it failed: RunnerTransportError, RunnerError
    // (an answer too large) or Cancelled.
    void throwIfFailed() const;

private:
    void send();
    void readAvailable();
    void onClosed();
    void onSocketError();
    void fail(std::exception_ptr failure);
    void stop();
    void tell();
    // Keeps a descriptor of the connection of our own, which outlives Qt's, to tell a reset
    // from an orderly close: Qt reports both as RemoteHostClosedError.
    void holdDescriptor();
    bool wasReset() const;

    QByteArray m_outgoing;
    QPointer<QAbstractSocket> m_socket;
    QTimer *m_idle = nullptr; // a child of the socket
    QMetaObject::Connection m_cancelling;
    HttpAnswerReader m_reader;
    bool m_sent = false;
    bool m_connected = false;
    bool m_ended = false;
    bool m_closeNotified = false; // the TLS session's close_notify came
    int m_descriptor = -1;
    std::exception_ptr m_failure;
    bool m_hasNews = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace talvo
