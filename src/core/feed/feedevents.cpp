/*
 * Turns what the runner says into changes of the store and of the feed's parts. A live event
 * enters through apply, or through applySlice together with those queued behind it. Both wrap
 * applyWhole in a store edit, and applyWhole picks the handler by the event's type. A routine
 * event brings no list to store, so it starts a detached read whose answer comes back through
 * applyRoutines. applyListing and applyStatus take whole answers instead of events.
 */
#include "core/feed/feedfollow.h"

#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedinbox.h"
#include "core/feed/feedjobs.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedscreen.h"
#include "core/feed/feedstore.h"
#include "core/feed/feedturns.h"
#include "core/feed/followedrunner.h"
#include "core/feed/livesession.h"
#include "core/mac/macchecks.h"
#include "core/platform/assign.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/workslice.h"
#include "core/records/coding/enumnames.h"
#include "core/records/worklist.h"
#include "core/runner/runnerevent.h"
#include "core/runner/runnereventstream.h"

#include <variant>

namespace talvo {

namespace {

// Joins several lambdas into one object whose call operators overload each other, so that
// std::visit finds the handler by the type of the alternative. An alternative that no handler
// accepts fails to compile instead of being passed over.
template<class... Cases>
struct Overloaded : Cases...
{
    using Cases::operator()...;
};
// Lets Overloaded{...} take its template arguments from the lambdas, whose types have no names to
// write out.
template<class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// The answer of a runner the feed has switched away from is dropped.
QCoro::Task<> loadRoutines(QPointer<FeedFollow> follow, const RunnerSource &source, Runner runner, qint64 changes)
{
    // The runner is a copy in the coroutine's frame and lasts through the wait. The follow may be
    // destroyed meanwhile, hence the QPointer.
    const std::optional<QList<RunnerRoutine>> routines = co_await runner.routines();
    // The follow is tested first: source is a plain reference that outlives the follow but may be
    // gone after it. If the count was 3 when the read began and is 4 now, the runner was switched
    // in between and the answer is not applied. An empty answer leaves the held routines as they
    // are.
    if (follow && source.runnerChanges() == changes && routines)
        follow->applyRoutines(*routines);
}

} // namespace

// Never waits: the follow reads the next event as soon as this returns. One event is one
// edit: nobody hears of a job's extras before its row, or of any part of an event before
// the whole of it is applied.
void FeedFollow::apply(const RunnerEvent &event, const Runner &runner)
{
    // The outer edit names no area because the event decides which ones change; the updates nested
    // in applyWhole name their own.
    m_store.edit(std::initializer_list<FeedArea>{}, [&](FeedState &) { applyWhole(event, runner); });
}

std::optional<RunnerEvent> FeedFollow::applySlice(const RunnerEvent &first, RunnerEventStream &stream,
                                                  const WorkSlice &slice, const Runner &runner)
{
    std::optional<RunnerEvent> connected;
    m_store.edit(std::initializer_list<FeedArea>{}, [&](FeedState &) {
        // Applied before the slice is tested, so a call gets at least one event done however short
        // the slice is.
        applyWhole(first, runner);
        while (!slice.spent()) {
            std::optional<RunnerEvent> event = stream.takeReady();
            if (!event)
                break;
            // Loading on connect has to wait, which can't happen inside an edit, so the event is
            // handed back. Events behind it stay in the stream and are applied after the load.
            if (event->get<RunnerEvent::Connected>()) {
                connected = std::move(event);
                break;
            }
            applyWhole(*event, runner);
        }
    });
    return connected;
}

void FeedFollow::applyWhole(const RunnerEvent &event, const Runner &runner)
{
    using E = RunnerEvent;
    ConversationList &conversations = m_parts.conversations;
    ConversationModel &conversation = m_parts.conversation;
    std::visit(
        Overloaded{
            [&](const E::Job &e) {
                if (e.extras)
                    m_parts.permissions.setExtrasEntry(e.job.id, *e.extras); // brings the permission history in line
                m_parts.jobs.put(e.job); // and refreshes the job alerts, which read the extras
            },
            [&](const E::JobDeleted &e) { m_parts.jobs.dropGone(e.id, 404); },
            [&](const E::Accounts &e) {
                m_store.update(FeedArea::settings,
                               [&](FeedState &held) { return assign(held.settings.accounts, e.accounts); });
            },
            [&](const E::Cleared &e) {
                m_store.update(FeedArea::inbox, [&](FeedState &held) { return assign(held.inbox.clearedAt, e.at); });
            },
            // The words and their item are one change.
            [&](const E::Inbox &e) { m_parts.inbox.apply(e.item, e.words); },
            [&](const E::Check &e) {
                // A check in another state changes nothing here. The check runs against the runner
                // the event came from.
                if (e.check.state == MacCheck::State::queued)
                    m_parts.checks.runNext(runner);
            },
            [&](const E::Cleanup &e) {
                m_store.update(FeedArea::settings,
                               [&](FeedState &held) { return assign(held.settings.cleanup, e.cleanup); });
            },
            [&](const E::Plexum &e) {
                m_store.update(FeedArea::notices,
                               [&](FeedState &held) { return assign(held.notices.plexum, e.status); });
            },
            [&](const E::WatchNotice &e) { m_parts.inbox.apply(e.notice); },
            [](const E::Slack &) {},
            [](const E::Sentry &) {},
            [](const E::Watch &) {},
            [&](const E::Turn &e) {
                // There is one conversation model, so turns, steps and deltas of a conversation
                // that isn't showing must be kept out of it.
                if (conversations.isShowing(e.turn.conversation))
                    conversation.applyTurn(e.turn, e.extras);
                // The feed's own bookkeeping hears of every turn, shown or not.
                m_parts.turns.removeEchoes(e.turn);
                m_parts.turns.noteTurn(e.turn, e.extras.ended, e.extras.routine);
            },
            [&](const E::Step &e) {
                if (conversations.isShowing(e.step.conversation))
                    conversation.applyStep(e.step);
            },
            [&](const E::Conversation &e) { conversations.merge(e.conversation); },
            [&](const E::Delta &e) {
                if (conversations.isShowing(e.delta.conversation))
                    conversation.appendStreamed(e.delta.turn, e.delta.text);
            },
            [&](const E::Artifact &e) { conversation.applyArtifact(e.artifact); },
            // The stream's snapshot is the runner's latest word, whatever its checkedAt says.
            [&](const E::GitHub &e) {
                m_store.update(FeedArea::settings,
                               [&](FeedState &held) { return assign(held.settings.gitHubWork, e.work); });
            },
            [&](const E::Transcript &e) {
                // The session is held by a QPointer, so one destroyed with its view reads as null
                // here.
                if (m_liveSession)
                    m_liveSession->apply(e.change); // it drops another job's events itself
            },
            [](const E::Connected &) {}, // the follow loads everything instead
            [&](const E::Routine &) { reloadRoutines(runner); },
        },
        event.value);
}

void FeedFollow::reloadRoutines(const Runner &runner)
{
    // Counted before the new list is read, so the count goes up even when the read fails.
    m_store.edit(FeedArea::settings, [](FeedState &held) { ++held.settings.routineChanges; });
    // Detached, so that applying the event doesn't wait for the answer. The runner's change count
    // is taken now, which lets loadRoutines notice a switch made during the read.
    runDetached(loadRoutines(QPointer<FeedFollow>(this), m_followed, runner, m_followed.runnerChanges()),
                Logger::runner(), QStringLiteral("reloading the routines failed: "));
}

QList<QString> FeedFollow::applyListing(QList<Job> listed)
{
    // Asked once and used twice, so that the held jobs handed to the merge and the jobs it may
    // keep come from the same set.
    const QSet<QString> onScreen = m_parts.screen.jobsOnScreen();
    // With A and B listed while C is open on screen and held, C stays in the merged jobs and its
    // id is returned as missing.
    WorkList::Merged merged = WorkList::merge(listed, m_store.heldJobs(onScreen), onScreen);
    m_store.resetJobs(std::move(merged.jobs));
    return merged.missing;
}

void FeedFollow::applyStatus(const RunnerStatus &status, const std::optional<JobSettings> &jobSettings)
{
    m_store.edit({FeedArea::runner, FeedArea::inbox, FeedArea::settings}, [&](FeedState &held) {
        held.runner.host = status.runner.host;
        held.runner.version = status.runner.version;
        held.inbox.clearedAt = status.clearedAt;
        held.settings.accounts = status.accounts;
        // A status that leaves the logins out gives an empty list, not the list held before.
        held.settings.availableLogins = status.availableLogins.value_or(QList<RunnerStatus::AvailableLogin>{});
        held.settings.models = status.models;
        // Without job settings the failover becomes unset, so a value from an earlier load doesn't
        // linger.
        held.settings.accountFailover = jobSettings ? jobSettings->accountFailover : std::nullopt;
        held.settings.cleanup = status.cleanup;
        held.settings.github = status.github;
        held.settings.checkRuns = status.checks;
        // The mode ends up unset when the status has no permissions or when they name no mode.
        const std::optional<QString> mode = status.permissions ? status.permissions->mode : std::nullopt;
        held.settings.defaultMode = mode ? enumFromRaw<RunnerMode>(*mode) : std::nullopt;
    });
}

void FeedFollow::applyRoutines(QList<RunnerRoutine> routines)
{
    // The result of assign tells the store whether the list really changed.
    m_store.update(FeedArea::settings,
                   [&](FeedState &held) { return assign(held.settings.routines, std::move(routines)); });
}

} // namespace talvo
