#include "core/settings/routinesmodel.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

namespace talvo {

RoutinesModel::RoutinesModel(const RunnerSource &source, const FeedStore &store, QObject *parent)
    : QObject(parent)
    , m_loader(source, &store)
{
    const auto follow = [this, &store] {
        m_loader.setExtraKey(QString::number(store.state().settings.routineChanges));
    };
    follow();
    connect(&store, &FeedStore::settingsChanged, this, follow);
    connect(&m_loader, &KeyedLoader::cleared, this, [this] {
        m_routines.reset();
        m_problem.reset();
        Q_EMIT changed();
    });
    connect(&m_loader, &KeyedLoader::load, this, [this](const KeyedLoader::Ticket &ticket) {
        if (const std::optional<Runner> runner = m_loader.runnerFor(ticket.tag))
            runDetached(load(this, *runner, ticket), Logger::runner(), QStringLiteral("loading routines failed: "));
    });
}

bool RoutinesModel::hasRunner() const { return m_loader.runner().has_value(); }

QCoro::Task<> RoutinesModel::load(QPointer<RoutinesModel> self, Runner runner, KeyedLoader::Ticket ticket)
{
    std::optional<QList<RunnerRoutine>> routines;
    std::optional<QString> problem;
    try {
        routines = co_await runner.routines();
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self || !self->m_loader.lands(ticket))
        co_return;
    if (problem) {
        self->m_problem = problem;
    } else {
        self->m_routines = std::move(routines);
        self->m_routinesTag = ticket.tag;
        if (ticket.keyed)
            self->m_problem.reset();
    }
    Q_EMIT self->changed();
}

void RoutinesModel::perform(KeyedLoader::Call call)
{
    if (!m_routines)
        return; // nothing shown
    m_loader.act(
        m_routinesTag, std::move(call),
        [this](std::optional<QString> problem) {
            m_problem = std::move(problem);
            Q_EMIT changed();
        },
        QStringLiteral("a routine's action failed: "));
}

void RoutinesModel::runNow(const QString &id)
{
    perform([id](Runner runner) -> QCoro::Task<> { return runner.runRoutine(id); });
}

void RoutinesModel::remove(const QString &id)
{
    perform([id](Runner runner) -> QCoro::Task<> { return runner.deleteRoutine(id); });
}

void RoutinesModel::setEnabled(const QString &id, bool enabled)
{
    if (!m_routines)
        return;
    if (!m_loader.runnerFor(m_routinesTag)) {
        m_problem = hasRunner() ? std::optional<QString>() : tr("Set the runner's address first.");
        Q_EMIT changed();
        return;
    }
    for (RunnerRoutine &routine : *m_routines)
        if (routine.id == id)
            routine.enabled = enabled;
    Q_EMIT changed();
    perform([id, enabled](Runner runner) -> QCoro::Task<> {
        return [](Runner runner, QString id, bool enabled) -> QCoro::Task<> {
            co_await runner.setRoutineEnabled(id, enabled);
        }(std::move(runner), id, enabled);
    });
}

} // namespace talvo
