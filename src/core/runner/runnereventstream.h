#pragma once

#include "core/runner/runnerevent.h"

#include <QCoro/QCoroFwd>

#include <memory>

namespace talvo {

namespace detail {
struct EventQueue;
}

// The open event stream of one runner, made by Runner::events(). Reading runs on its own
// from the moment the stream is made: events queue here until the consumer takes them, so
// none is lost while the consumer is busy. The first event is `Connected`; the stream ends
// when the runner closes it (next() gives no value) or with the error that broke it.
// Dropping the stream ends the request.
class RunnerEventStream
{
public:
    explicit RunnerEventStream(std::shared_ptr<detail::EventQueue> queue);
    RunnerEventStream(RunnerEventStream &&other) noexcept;
    RunnerEventStream &operator=(RunnerEventStream &&other) noexcept;
    ~RunnerEventStream();

    // The next event, in the order the runner sent them; no value once the runner closed
    // the stream. Throws what ended it: RunnerError (a refused stream, an oversized event),
    // RunnerTransportError (lost connection, idle timeout) or Cancelled. One caller at a time.
    QCoro::Task<std::optional<RunnerEvent>> next();

    // Ends the request; a waiting or later next() throws Cancelled. Queued events are dropped.
    void cancel();

private:
    std::shared_ptr<detail::EventQueue> m_queue;
};

} // namespace talvo
