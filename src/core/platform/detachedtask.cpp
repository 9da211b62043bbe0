#include "core/platform/detachedtask.h"

#include "core/platform/cancellation.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace talvo {

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, Logger logger, QString failurePhrase)
{
    try {
        co_await task;
    } catch (const Cancelled &) {
    } catch (const Error &error) {
        logger.log(u"error", failurePhrase + error.sentence());
    } catch (const std::exception &error) {
        logger.log(u"error", failurePhrase + QString::fromLocal8Bit(error.what()));
    }
}

} // namespace

void runDetached(QCoro::Task<> task, const Logger &logger, QString failurePhrase)
{
    // The guard catches everything, so dropping its handle loses nothing.
    guarded(std::move(task), logger, std::move(failurePhrase));
}

void runLater(std::function<QCoro::Task<>()> start, const Logger &logger, QString failurePhrase,
              const QObject *context)
{
    const bool hasContext = context != nullptr;
    QPointer<const QObject> guard(context);
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [start = std::move(start), logger, failurePhrase = std::move(failurePhrase), hasContext, guard] {
                           if (hasContext && !guard)
                               return;
                           runDetached(start(), logger, failurePhrase);
                       });
}

} // namespace talvo
