#pragma once

#include "core/runner/runnerevent.h"

#include <QCoro/QCoroFwd>
#include <QtGlobal>

#include <memory>

namespace talvo {

namespace detail {
struct EventQueue;
}

// How much a stream holds for a consumer that is busy elsewhere (the feed while it loads on
// connect). Past either bound the stream drops what it held and fails with a RunnerError, so
// that its follower reconnects and loads everything afresh instead of applying a backlog.
struct EventQueueBound
{
    qsizetype events = 50000;
    qsizetype bytes = 64 * 1024 * 1024; // of the events' data as the runner sent it
};

// The bound of streams opened from now on; tests set a small one.
EventQueueBound eventQueueBound();
void setEventQueueBound(EventQueueBound bound);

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
    // the stream. Throws what ended it: RunnerError (a refused stream, an oversized event, a
    // backlog past the bound), RunnerTransportError (lost connection, idle timeout) or
    // Cancelled. One caller at a time.
    QCoro::Task<std::optional<RunnerEvent>> next();
    // The next event when one is queued already, without waiting; an end or an error is
    // left for next().
    std::optional<RunnerEvent> takeReady();
    // How many events wait to be taken.
    qsizetype queued() const;

    // Ends the request; a waiting or later next() throws Cancelled. Queued events are dropped.
    void cancel();

private:
    std::shared_ptr<detail::EventQueue> m_queue;
};

} // namespace talvo
