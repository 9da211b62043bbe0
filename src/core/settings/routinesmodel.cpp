/*
 * Holds one runner's routines together with the tag of the runner they came from. The list is
 * filled by `load` when the keyed loader asks, and by `followFeed` when the feed has read a new
 * one. Actions go through `perform`, which hands the loader the tag of the list shown.
 * `setEnabled` changes the list first and lets the runner's answer overwrite it.
 */
#include "core/settings/routinesmodel.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

#include <utility>

namespace talvo {

RoutinesModel::RoutinesModel(const RunnerSource &source, const FeedStore &store, QObject *parent)
    : QObject(parent)
    , m_loader(source, &store)
{
    // The feed reads the routines itself when the runner says they changed: the section takes
    // its read rather than asking again.
    m_heardChanges = store.state().settings.routineChanges;
    // Starting from the feed's present count and list means the first `settingsChanged` reacts
    // only to what is new.
    m_feedRoutines = store.state().settings.routines;
    connect(&store, &FeedStore::settingsChanged, this, [this, &store] { followFeed(store.state().settings); });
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

void RoutinesModel::followFeed(const FeedState::SettingsArea &settings)
{
    // The exchange runs before `m_problem` is tested, so the new count is stored even when no
    // sentence shows. A sentence set later is then not cleared by an old announcement.
    bool told = false;
    // The runner's word that routines changed outdates an action's sentence.
    if (std::exchange(m_heardChanges, settings.routineChanges) != settings.routineChanges && m_problem) {
        m_problem.reset();
        told = true;
    }
    if (m_feedRoutines != settings.routines) {
        m_feedRoutines = settings.routines;
        // Only over routines of the runner followed now: the feed empties its own on a switch.
        if (m_routines && m_loader.isCurrent(m_routinesTag)) {
            m_routines = m_feedRoutines;
            told = true;
        }
    }
    if (told)
        Q_EMIT changed();
}

QCoro::Task<> RoutinesModel::load(QPointer<RoutinesModel> self, Runner runner, KeyedLoader::Ticket ticket)
{
    std::optional<QList<RunnerRoutine>> routines;
    std::optional<QString> problem;
    try {
        routines = co_await runner.routines();
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    // Nothing is written once the model is gone or the loader turns the ticket down. A failed read
    // that lands sets the sentence and keeps the routines already held.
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

void RoutinesModel::perform(KeyedLoader::Call call, KeyedLoader::Reload reload)
{
    if (!m_routines)
        return; // nothing shown
    m_loader.act(
        m_routinesTag, std::move(call),
        [this](std::optional<QString> problem) {
            m_problem = std::move(problem);
            Q_EMIT changed();
        },
        QStringLiteral("a routine's action failed: "), reload);
}

// Needs `m_routines` to be set, which the caller checks. A routine no longer in the list matches
// no id and is not put back.
void RoutinesModel::place(const RunnerRoutine &routine)
{
    for (RunnerRoutine &held : *m_routines)
        if (held.id == routine.id)
            held = routine;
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
    // When another runner is followed by now, the sentence is emptied instead. In both cases the
    // held value stays and `changed` goes out.
    if (!m_loader.runnerFor(m_routinesTag)) {
        m_problem = hasRunner() ? std::optional<QString>() : tr("Set the runner's address first.");
        Q_EMIT changed();
        return;
    }
    for (RunnerRoutine &routine : *m_routines)
        if (routine.id == id)
            routine.enabled = enabled;
    Q_EMIT changed();
    // The runner answers with the routine as it now stands: no list read follows unless it refused.
    const KeyedLoader::Tag tag = m_routinesTag;
    perform(
        [self = QPointer<RoutinesModel>(this), tag, id, enabled](Runner runner) -> QCoro::Task<> {
            // The inner lambda captures nothing: its arguments are copied into the coroutine's
            // frame, while captures would live in a lambda object that may be gone when the call
            // resumes.
            return [](QPointer<RoutinesModel> self, KeyedLoader::Tag tag, Runner runner, QString id,
                      bool enabled) -> QCoro::Task<> {
                // If this throws, `place` is skipped and the reload on failure replaces the value
                // set ahead of the answer.
                const RunnerRoutine answered = co_await runner.setRoutineEnabled(id, enabled);
                if (self && self->m_routines && self->m_loader.isCurrent(tag) && self->m_routinesTag == tag)
                    self->place(answered);
            }(self, tag, std::move(runner), id, enabled);
        },
        KeyedLoader::Reload::onFailure);
}

} // namespace talvo
