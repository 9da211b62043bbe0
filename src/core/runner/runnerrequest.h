#pragma once

// What travels to the runner and back, whichever way it goes (HTTP or the phone relay).

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QPair>
#include <QUrl>

#include <QCoro/QCoroFwd>

#include <chrono>
#include <memory>
#include <optional>

namespace talvo {

using RunnerHeaders = QList<QPair<QByteArray, QByteArray>>;

// The most that Talvo reads of one answer body, one event-stream line or one event's data.
// A runner that sends more gets an error instead of the memory.
inline constexpr qsizetype runnerSizeLimit = 16 * 1024 * 1024;

// One prepared request: everything needed to send it, nothing left to decide.
struct RunnerRequest
{
    QByteArray method;
    QUrl url;
    RunnerHeaders headers;
    std::optional<QByteArray> body;
    // The longest wait for the next piece of the answer, not for the whole answer.
    std::chrono::milliseconds timeout{std::chrono::seconds(45)};
    // The runner is reached directly; other servers (the workspace server) may be reached
    // through the proxy their own settings name.
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    qsizetype sizeLimit = runnerSizeLimit; // the most read of the answer's body

    QByteArray header(QByteArrayView name) const; // empty when absent
};

// The head of an answer. `status` is absent when the answer did not come as HTTP (a relay
// may carry other answers); the response check lets those pass.
struct RunnerResponse
{
    std::optional<int> status;
    RunnerHeaders headers;

    QByteArray header(QByteArrayView name) const; // case-insensitive; empty when absent
};

struct RunnerAnswer
{
    RunnerResponse response;
    QByteArray body;
};

// An answer whose body is read as it arrives (the event stream).
class RunnerBodyStream
{
public:
    virtual ~RunnerBodyStream() = default;

    virtual RunnerResponse response() const = 0;
    // The next piece of the body; no value once the body has ended. Throws what broke it.
    // Only one call may wait at a time.
    virtual QCoro::Task<std::optional<QByteArray>> nextChunk() = 0;
};

} // namespace talvo
