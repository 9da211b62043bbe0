/*
 * Reads a runner's event stream in the background and hands its events to one consumer through a
 * shared queue. Runner::events() makes the queue and starts readEvents(), which frames and decodes
 * each chunk and pushes the results; next() takes them out and suspends while there are none. The
 * reader and the stream object both own the queue, so either can finish first, and its `ended`
 * flag tells one side that the other has stopped. The queue has no lock, so both sides must run on
 * the same thread.
 */
#include "core/runner/runnereventstream.h"

#include "core/platform/cancellation.h"
#include "core/platform/workslice.h"
#include "core/runner/eventframer.h"
#include "core/runner/httptransport.h"
#include "core/runner/phonerelay.h"
#include "core/runner/runner.h"
#include "core/runner/runnercall.h"
#include "core/runner/runnererror.h"

#include <QCoreApplication>

#include <QCoroTask>

#include <coroutine>
#include <deque>

namespace talvo {

namespace detail {

// `events` and `sizes` grow and shrink together, and `heldBytes` is the sum of `sizes`. Once
// `ended` is set it stays set and push() adds nothing more. The queue must be owned by a
// shared_ptr, because wakeLater() calls shared_from_this().
struct EventQueue : std::enable_shared_from_this<EventQueue>
{
    std::deque<RunnerEvent> events;
    std::deque<qsizetype> sizes; // the data size of each queued event
    qsizetype heldBytes = 0;
    EventQueueBound bound = eventQueueBound();
    bool ended = false;
    std::exception_ptr failure;
    std::coroutine_handle<> waiter;
    bool wakePosted = false;
    CancellationToken cancel;

    void push(RunnerEvent &&event, qsizetype size)
    {
        if (ended)
            return;
        // The count is tested before the new event and the bytes with it: under a bound of 3
        // events the fourth overflows, while an event that brings the bytes exactly to the bound
        // still fits.
        if (qsizetype(events.size()) >= bound.events || heldBytes + size > bound.bytes) {
            // What was held is dropped with the stream: the follower reloads everything on
            // its next connect, so nothing is applied twice and nothing is missed.
            events.clear();
            sizes.clear();
            heldBytes = 0;
            end(std::make_exception_ptr(
                RunnerError(QStringLiteral("The runner sent more events than Talvo could keep up with: it reconnects "
                                           "and loads everything again."))));
            return;
        }
        events.push_back(std::move(event));
        sizes.push_back(size);
        heldBytes += size;
        wakeLater();
    }

    // The queue must not be empty; both callers check that first.
    RunnerEvent take()
    {
        RunnerEvent event = std::move(events.front());
        events.pop_front();
        heldBytes -= sizes.front();
        sizes.pop_front();
        return event;
    }

    // The first end wins, so a later error cannot replace it. Queued events stay, and takeNext()
    // gives them out before it throws `failure`.
    void end(std::exception_ptr error)
    {
        if (ended)
            return;
        ended = true;
        failure = std::move(error);
        wakeLater();
    }

    // The consumer resumes from the event loop, never inside the reader or a caller of
    // cancel(): what it does with a burst then runs in slices of its own.
    void wakeLater()
    {
        // A burst of pushes posts a single wake-up; the consumer then finds the whole burst
        // queued.
        if (!waiter || wakePosted)
            return;
        if (!QCoreApplication::instance()) {
            wake();
            return;
        }
        wakePosted = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [queue = shared_from_this()] {
                // Reset before resuming: the consumer may suspend again inside wake(), and the
                // next push must be able to post another wake-up.
                queue->wakePosted = false;
                queue->wake();
            },
            Qt::QueuedConnection);
    }

    void wake()
    {
        // The handle is cleared before it is resumed, since the consumer may store a new one here
        // before resume() returns.
        if (auto handle = std::exchange(waiter, nullptr))
            handle.resume();
    }
};

} // namespace detail

namespace {

using detail::EventQueue;

EventQueueBound &currentBound()
{
    static EventQueueBound bound;
    return bound;
}

// Suspends the consumer until the queue has an event or has ended.
struct QueueChanged
{
    EventQueue *queue;
    // True for an ended queue too; suspending then would wait for a wake-up that nobody sends.
    bool await_ready() const noexcept { return !queue->events.empty() || queue->ended; }
    void await_suspend(std::coroutine_handle<> consumer) noexcept { queue->waiter = consumer; }
    void await_resume() const noexcept { }
};

QCoro::Task<std::optional<RunnerEvent>> takeNext(std::shared_ptr<EventQueue> queue)
{
    if (!queue)
        co_return std::nullopt;
    // There is room for one waiting handle only; a second waiter would overwrite the first, which
    // would then never resume.
    Q_ASSERT(!queue->waiter);
    QueueChanged changed{queue.get()};
    co_await changed;
    // Events come before the failure, so what arrived ahead of a lost connection is still
    // delivered.
    if (!queue->events.empty())
        co_return queue->take();
    if (queue->failure)
        std::rethrow_exception(queue->failure);
    co_return std::nullopt;
}

// The same three ways as Runner::data, for a body that is read as it arrives.
QCoro::Task<std::unique_ptr<RunnerBodyStream>> open(Runner runner, RunnerRequest request, CancellationToken cancel)
{
    if (runner.relay)
        co_return co_await runner.relay->stream(std::move(request), std::move(cancel));
    // Without its relay, a runner with the placeholder base has no address that HTTP could reach.
    if (runner.base == Runner::relayPlaceholderBase())
        throw relayGoneError();
    co_return co_await openOverHttp(std::move(request), std::move(cancel));
}

// The reading task: opens, checks, then frames and dispatches every piece as it arrives.
// It never waits for the consumer. A long chunk is read in slices: decoding a burst of
// thousands of events gives the event loop its turns too.
QCoro::Task<> readEvents(Runner runner, RunnerRequest request, std::shared_ptr<EventQueue> queue)
{
    try {
        const std::unique_ptr<RunnerBodyStream> body = co_await open(runner, std::move(request), queue->cancel);
        if (!body)
            throw RunnerTransportError(RunnerTransportError::Reason::broken, QStringLiteral("no stream was opened"));
        // A refused stream throws here, so `Connected` is queued only after the check has passed.
        Runner::check(body->response(), std::nullopt, runner.refused);
        queue->push(RunnerEvent{RunnerEvent::Connected{}}, 0);
        EventFramer framer;
        QList<EventFramer::Event> framed;
        while (!queue->ended) {
            const std::optional<QByteArray> chunk = co_await body->nextChunk();
            if (!chunk)
                break;
            WorkSlice slice;
            framed.clear();
            framer.feed(*chunk, framed);
            for (const EventFramer::Event &event : std::as_const(framed)) {
                // The queue can end in mid-chunk, through an overflow in push() or a cancel()
                // during nextTurn(); the rest of the chunk is then not decoded.
                if (queue->ended)
                    break;
                if (auto dispatched = dispatchRunnerEvent(event.name, event.data))
                    queue->push(std::move(*dispatched), event.name.size() + event.data.size());
                if (slice.spent())
                    co_await slice.nextTurn();
            }
        }
        // Changes nothing when the loop stopped because the queue had already ended: that first
        // reason stays.
        queue->end(nullptr);
    } catch (...) {
        queue->end(std::current_exception());
    }
}

} // namespace

EventQueueBound eventQueueBound() { return currentBound(); }

void setEventQueueBound(EventQueueBound bound) { currentBound() = bound; }

RunnerEventStream Runner::events(std::chrono::milliseconds idleTimeout) const
{
    auto queue = std::make_shared<EventQueue>();
    RunnerCall call = RunnerCall::get(RunnerPath("v1/events"));
    call.timeout = idleTimeout;
    try {
        RunnerRequest request = this->request(call);
        request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream")});
        // The task starts at once and runs on after its handle is dropped. It holds its own copies
        // of the runner and the queue, and it catches its own errors, so nobody has to await it.
        readEvents(*this, std::move(request), queue);
    } catch (...) {
        // A request that cannot be built is reported by next(), like any other failure, and not
        // thrown from here.
        queue->end(std::current_exception());
    }
    return RunnerEventStream(queue);
}

RunnerEventStream::RunnerEventStream(std::shared_ptr<detail::EventQueue> queue)
    : m_queue(std::move(queue))
{
}

RunnerEventStream::RunnerEventStream(RunnerEventStream &&other) noexcept = default;

RunnerEventStream &RunnerEventStream::operator=(RunnerEventStream &&other) noexcept
{
    if (this != &other) {
        // The old reader shares ownership of its queue and would go on reading if it were only let
        // go.
        cancel();
        m_queue = std::move(other.m_queue);
    }
    return *this;
}

RunnerEventStream::~RunnerEventStream() { cancel(); }

QCoro::Task<std::optional<RunnerEvent>> RunnerEventStream::next() { return takeNext(m_queue); }

void RunnerEventStream::cancel()
{
    // A stream that has already ended keeps its queued events and its own failure.
    if (!m_queue || m_queue->ended)
        return;
    m_queue->events.clear();
    m_queue->sizes.clear();
    m_queue->heldBytes = 0;
    // Set before the token is cancelled, so that whatever the reader reports on being stopped is
    // ignored by end() and next() throws Cancelled.
    m_queue->ended = true;
    m_queue->failure = std::make_exception_ptr(Cancelled());
    m_queue->cancel.cancel();
    m_queue->wakeLater();
}

std::optional<RunnerEvent> RunnerEventStream::takeReady()
{
    if (!m_queue || m_queue->events.empty())
        return std::nullopt;
    return m_queue->take();
}

qsizetype RunnerEventStream::queued() const { return m_queue ? qsizetype(m_queue->events.size()) : 0; }

} // namespace talvo
