/*
 * Decides what the task pane shows for one job id and keeps that id on screen and loaded while the
 * pane is visible. setShown and setId both lead to follow(), which starts a load in the
 * background. The job itself arrives through the store's jobsChanged, and the load hands back only
 * a failure, tied to its id by m_generation.
 */
#include "core/app/jobpanecontroller.h"

#include "core/platform/cancellation.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

#include <QCoreApplication>
#include <QPointer>

namespace talvo {

// job() reads m_store and m_id, so m_job must stay declared after both.
JobPaneController::JobPaneController(const FeedStore &store, QString id, Calls calls, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_id(std::move(id))
    , m_calls(std::move(calls))
    , m_job(job())
{
    connect(&store, &FeedStore::jobsChanged, this, [this] {
        std::optional<Job> now = job();
        // The signal covers the whole store; comparing with the kept copy passes on only a change
        // of this job, its arrival and its removal included.
        if (now == m_job)
            return;
        m_job = std::move(now);
        Q_EMIT changed();
    });
}

JobPaneController::~JobPaneController()
{
    if (m_shown && m_calls.onScreen)
        m_calls.onScreen(m_id, false);
}

std::optional<Job> JobPaneController::job() const
{
    const std::optional<qsizetype> at = m_store.rowOf(m_id);
    if (!at)
        return std::nullopt;
    return m_store.jobs().at(*at);
}

JobPaneController::Face JobPaneController::face() const
{
    // A job at hand wins over a failed load, so one that arrives later replaces the sentence.
    if (m_job)
        return Face::page;
    return m_problem ? Face::problem : Face::skeleton;
}

void JobPaneController::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (!shown) {
        if (m_calls.onScreen)
            m_calls.onScreen(m_id, false);
        return;
    }
    follow();
}

void JobPaneController::setId(QString id)
{
    if (id == m_id)
        return;
    if (m_shown && m_calls.onScreen)
        m_calls.onScreen(m_id, false);
    m_id = std::move(id);
    ++m_generation; // the old id's load no longer speaks here
    m_problem.reset();
    m_job = job();
    if (m_shown)
        follow();
    Q_EMIT changed();
}

void JobPaneController::follow()
{
    if (m_calls.onScreen)
        m_calls.onScreen(m_id, true);
    if (m_calls.load)
        runDetached(load(this, m_id, m_generation, m_calls.load), Logger::jobs(),
                    QStringLiteral("loading a task failed: "));
}

// Static, with its own copies of id and function, so the controller may go while the load runs.
QCoro::Task<> JobPaneController::load(QPointer<JobPaneController> self, QString id, qint64 generation,
                                      std::function<QCoro::Task<>(QString)> start)
{
    std::optional<QString> problem;
    try {
        co_await start(id);
    } catch (const Cancelled &) {
        co_return;
    } catch (const Error &error) {
        problem = error.sentence();
    } catch (const std::exception &) {
        problem = QCoreApplication::translate("JobPane", "Something went wrong. Try again.");
    }
    if (self)
        self->loaded(id, generation, std::move(problem));
}

void JobPaneController::loaded(const QString &id, qint64 generation, std::optional<QString> problem)
{
    // After moving from A to B and back to A the id matches again, but the generation has risen by
    // two, so A's first load is still dropped.
    if (id != m_id || generation != m_generation || !problem || problem == m_problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT changed();
}

} // namespace talvo
