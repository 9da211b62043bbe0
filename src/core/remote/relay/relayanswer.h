#pragma once

// The phone relay's record of one request whose answer is not complete, shared with the
// body stream that hands the answer to its reader. Main thread only.

#include "core/remote/relay/relaywakeup.h"
#include "core/runner/runnerrequest.h"

#include <QList>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace talvo {

class RelayAnswer : public RelayWakeup
{
public:
    // Unread chunks kept for a slow reader; one more ends the request.
    static constexpr qsizetype bufferLimit = 256;

    QUrl url;
    std::optional<RunnerResponse> response; // set when the head has come
    QList<QByteArray> chunks; // unread, oldest first
    bool ended = false; // the body came to its end
    std::exception_ptr error; // what ended it otherwise
    std::chrono::steady_clock::time_point heard;

    bool isOver() const { return ended || error; }
    void changedNow() { wake(); }
};

// The body of a relayed answer, chunk by chunk. Destroyed before the end, it tells the relay
// that its reader gave up.
class RelayBodyStream : public RunnerBodyStream
{
public:
    RelayBodyStream(std::shared_ptr<RelayAnswer> answer, std::function<void()> abandoned);
    ~RelayBodyStream() override;

    RunnerResponse response() const override;
    QCoro::Task<std::optional<QByteArray>> nextChunk() override;

private:
    std::shared_ptr<RelayAnswer> m_answer;
    std::function<void()> m_abandoned;
};

} // namespace talvo
