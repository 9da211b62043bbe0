#pragma once

#include "core/platform/cancellation.h"
#include "core/records/relay/relaylink.h"
#include "core/remote/relay/relayenvelope.h"
#include "core/remote/relay/relayframe.h"
#include "core/remote/relay/relaywakeup.h"
#include "core/runner/phonerelay.h"

#include <QCoroTask>

#include <QHash>
#include <QNetworkRequest>
#include <QObject>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class RelayAnswer;
class RelaySocket;

// The phone's end of the relay: carries runner requests to one paired computer through the
// workspace server's relay, over one web socket, sealed end to end. It connects when the
// first request comes, keeps the session for later ones, and tears everything down on any
// failure so that the next request starts afresh, unless the relay server said to stop or
// to wait. Main thread only.
class EncryptedPhoneRelay
    : public QObject
    , public PhoneRelay
{
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Connect = std::function<std::unique_ptr<RelaySocket>(const QNetworkRequest &)>;

    struct Options
    {
        std::chrono::milliseconds patience{10000}; // for the welcome after a hello
        std::chrono::milliseconds pingInterval{30000}; // "ping" texts that keep the socket open
        Clock clock; // steady_clock::now when empty
    };

    // Sockets over QWebSocket.
    static Connect webSockets();

    EncryptedPhoneRelay(RelayLink link, Connect connect, Options options, QObject *parent = nullptr);
    EncryptedPhoneRelay(RelayLink link, Connect connect, QObject *parent = nullptr);
    ~EncryptedPhoneRelay() override;

    QCoro::Task<RunnerAnswer> send(RunnerRequest request, CancellationToken cancel) override;
    QCoro::Task<std::unique_ptr<RunnerBodyStream>> stream(RunnerRequest request, CancellationToken cancel) override;

    // The wait the relay server last imposed, in seconds.
    double backoff() const { return m_backoff; }

private:
    struct Waiter
    {
        bool done = false;
        std::exception_ptr error;
    };

    std::chrono::steady_clock::time_point now() const;
    QCoro::Task<> ready();
    void handshake();
    void openSocket();
    void dropSocket();
    void received(quint64 generation, const QByteArray &message);
    void welcome(const QByteArray &message);
    std::exception_ptr enqueue(const QList<RelayFrame> &frames);
    void deliver(RelayFrame frame);
    void resync();
    void finish(quint32 stream, std::exception_ptr error);
    void abort(quint32 stream, std::exception_ptr error);
    void watch(quint32 stream, std::chrono::milliseconds timeout);
    void socketClosed(quint64 generation);
    void fail(std::exception_ptr error);
    void settleWaiters(std::exception_ptr error);
    void failAnswers(std::exception_ptr error);

    RelayLink m_link;
    Connect m_connect;
    Options m_options;

    RelaySocket *m_socket = nullptr;
    quint64 m_generation = 0;
    std::optional<RelayEnvelope::Hello> m_hello;
    std::optional<RelayEnvelope::Session> m_session;
    QList<std::shared_ptr<Waiter>> m_waiting;
    RelayWakeup m_settled; // the handshake ended one way or the other
    QHash<quint32, std::shared_ptr<RelayAnswer>> m_answers;
    quint32 m_lastStream = 0;
    quint64 m_epoch = 0;
    std::exception_ptr m_stopped;
    std::chrono::steady_clock::time_point m_notBefore{};
    double m_backoff = 0;
    int m_unansweredInARow = 0;
};

} // namespace talvo
