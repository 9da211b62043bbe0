/*
 * Runs coroutines that have no awaiting caller and sends their failures to a logger. Each entry
 * point wraps the task in a guard coroutine that awaits it and hands whatever it throws to
 * logFailure(). runDetached() starts the guard at once, runLater() from a zero timer, and
 * finishWithin() adds a local event loop that the guard's end or a deadline stops.
 */
#include "core/platform/detachedtask.h"

#include "core/platform/cancellation.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace talvo {

namespace {

void logFailure(const std::exception_ptr &failure, const Logger &logger, const QString &failurePhrase)
{
    // Rethrowing sorts the failure by type; the empty handler for Cancelled comes first, so a
    // cancelled task leaves no log line.
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled &) {
    } catch (const std::exception &error) {
        logger.log(u"error", failurePhrase + problemSentence(error));
    } catch (...) {
        logger.log(u"error", failurePhrase + QStringLiteral("an unknown error."));
    }
}

// The parameters are values because the coroutine's frame must own them: the caller has usually
// returned by the time the task fails.
QCoro::Task<> guarded(QCoro::Task<> task, Logger logger, QString failurePhrase)
{
    try {
        co_await task;
    } catch (...) {
        logFailure(std::current_exception(), logger, failurePhrase);
    }
}

// Makes the task inside the guard, so that a maker that throws at once is logged too.
QCoro::Task<> guardedStart(std::function<QCoro::Task<>()> start, Logger logger, QString failurePhrase)
{
    try {
        // start stays in this frame until the task ends, so what a coroutine lambda captured
        // remains valid while it runs.
        QCoro::Task<> task = start();
        co_await task;
    } catch (...) {
        logFailure(std::current_exception(), logger, failurePhrase);
    }
}

// Tells `loop` when the task has ended, unless the loop has gone.
QCoro::Task<> guardedThenQuit(QCoro::Task<> task, Logger logger, QString failurePhrase, std::shared_ptr<bool> ended,
                              QPointer<QEventLoop> loop)
{
    co_await guarded(std::move(task), std::move(logger), std::move(failurePhrase));
    *ended = true;
    // After a missed deadline finishWithin() has returned and its loop is gone; the pointer is
    // null then, while the shared flag can still be written.
    if (loop)
        loop->quit();
}

} // namespace

void runDetached(QCoro::Task<> task, const Logger &logger, QString failurePhrase)
{
    // The guard catches everything, so dropping its handle loses nothing.
    guarded(std::move(task), logger, std::move(failurePhrase));
}

void runLater(std::function<QCoro::Task<>()> start, const Logger &logger, QString failurePhrase, const QObject *context)
{
    // A null QPointer can't tell a context that was never given from one destroyed since, so this
    // is noted beforehand.
    const bool hasContext = context != nullptr;
    QPointer<const QObject> guard(context);
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [start = std::move(start), logger, failurePhrase = std::move(failurePhrase), hasContext, guard] {
                           if (hasContext && !guard)
                               return;
                           guardedStart(start, logger, failurePhrase);
                       });
}

bool finishWithin(QCoro::Task<> task, std::chrono::milliseconds limit, const Logger &logger, QString failurePhrase)
{
    const auto ended = std::make_shared<bool>(false);
    QEventLoop loop;
    guardedThenQuit(std::move(task), logger, std::move(failurePhrase), ended, &loop);
    // A task that never suspends has ended by now, and its quit() came before exec(), where it has
    // no effect; without this check the loop would run for the whole limit.
    if (*ended)
        return true;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(limit);
    loop.exec();
    return *ended;
}

} // namespace talvo
