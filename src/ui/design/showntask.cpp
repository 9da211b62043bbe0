/*
 * Ties a coroutine to a view's visibility through an event filter: showing starts a run, hiding or
 * destruction cancels it. m_running holds the current run's token and is empty when there is none.
 */
#include "ui/design/showntask.h"

#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace talvo {

ShownTask::ShownTask(QWidget *view, Start start, QString failurePhrase)
    : QObject(view)
    , m_view(view)
    , m_start(std::move(start))
    , m_failurePhrase(std::move(failurePhrase))
{
    view->installEventFilter(this);
    if (view->isVisible())
        this->start();
}

ShownTask::~ShownTask() { stop(); }

void ShownTask::restart()
{
    stop();
    if (m_view->isVisible())
        start();
}

bool ShownTask::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::Show && !m_running)
            start();
        else if (event->type() == QEvent::Hide)
            stop();
    }
    return QObject::eventFilter(watched, event);
}

void ShownTask::start()
{
    const CancellationToken cancel;
    m_running = cancel;
    // The values go in as parameters, which the coroutine copies into its frame; captures would
    // die with the lambda. The QPointer tells a late ending that this object is gone.
    runDetached(
        [](QPointer<ShownTask> self, QCoro::Task<> task, CancellationToken cancel) -> QCoro::Task<> {
            // Ended, unless a newer task took its place meanwhile.
            const auto ended = [&] {
                // After restart(), m_running belongs to the newer run, and the older one must not
                // clear it when it ends.
                if (self && self->m_running && self->m_running->sameAs(cancel))
                    self->m_running.reset();
            };
            try {
                co_await std::move(task);
            } catch (...) {
                ended();
                throw;
            }
            ended();
        }(this, m_start(cancel), cancel),
        Logger::runner(), m_failurePhrase);
}

void ShownTask::stop()
{
    if (m_running)
        m_running->cancel();
    m_running.reset();
}

} // namespace talvo
