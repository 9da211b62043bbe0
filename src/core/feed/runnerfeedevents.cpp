#include "core/feed/runnerfeed.h"

#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/livesession.h"
#include "core/mac/macchecks.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/runner/runnerevent.h"

#include <variant>

namespace talvo {

namespace {

template<class... Cases>
struct Overloaded : Cases...
{
    using Cases::operator()...;
};
template<class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// The answer of a runner the feed has switched away from is dropped.
QCoro::Task<> loadRoutines(QPointer<RunnerFeed> feed, Runner runner, qint64 changes)
{
    const std::optional<QList<RunnerRoutine>> routines = co_await runner.routines();
    if (feed && feed->runnerChanges() == changes && routines)
        feed->setRoutines(*routines);
}

} // namespace

// Never waits: the follow reads the next event as soon as this returns.
void RunnerFeed::apply(const RunnerEvent &event, const Runner &runner)
{
    using E = RunnerEvent;
    std::visit(
        Overloaded{
            [&](const E::Job &e) {
                if (e.extras)
                    setExtrasEntry(e.job.id, *e.extras); // brings the permission history in line
                upsert(e.job);                            // and refreshes the job alerts
            },
            [&](const E::JobDeleted &e) { dropGoneJob(e.id, 404); },
            [&](const E::Accounts &e) { setAccounts(e.accounts); },
            [&](const E::Cleared &e) { setClearedAt(e.at); },
            [&](const E::Inbox &e) {
                // The words and their item are one change.
                m_store->edit(FeedArea::inbox, [&](FeedState &held) {
                    if (e.words) {
                        held.inbox.words.insert(e.item.id, *e.words);
                        tell(&RunnerFeed::inboxWordsChanged);
                    }
                    apply(e.item);
                });
            },
            [&](const E::Check &e) {
                if (e.check.state == MacCheck::State::queued)
                    checks().runNext(runner);
            },
            [&](const E::Cleanup &e) { setCleanup(e.cleanup); },
            [&](const E::Plexum &e) { setPlexum(e.status); },
            [&](const E::WatchNotice &e) { apply(e.notice); },
            [](const E::Slack &) {},
            [](const E::Sentry &) {},
            [](const E::Watch &) {},
            [&](const E::Turn &e) {
                if (conversations().isShowing(e.turn.conversation))
                    conversation().applyTurn(e.turn, e.extras);
                // The feed's own bookkeeping hears of every turn, shown or not.
                removeEchoes(e.turn);
                noteTurn(e.turn, e.extras.ended, e.extras.routine);
            },
            [&](const E::Step &e) {
                if (conversations().isShowing(e.step.conversation))
                    conversation().applyStep(e.step);
            },
            [&](const E::Conversation &e) { conversations().merge(e.conversation); },
            [&](const E::Delta &e) {
                if (conversations().isShowing(e.delta.conversation))
                    conversation().appendStreamed(e.delta.turn, e.delta.text);
            },
            [&](const E::Artifact &e) { conversation().applyArtifact(e.artifact); },
            // The stream's snapshot is the runner's latest word, whatever its checkedAt says.
            [&](const E::GitHub &e) { setGitHubWork(e.work); },
            [&](const E::Transcript &e) {
                if (m_liveSession)
                    m_liveSession->apply(e.change); // it drops another job's events itself
            },
            [](const E::Connected &) {}, // the follow loads everything instead
            [&](const E::Routine &) { reloadRoutines(runner); },
        },
        event.value);
}

void RunnerFeed::reloadRoutines(const Runner &runner)
{
    bumpRoutineChanges();
    runDetached(loadRoutines(QPointer<RunnerFeed>(this), runner, m_followed.runnerChanges()), Logger::runner(),
                QStringLiteral("reloading the routines failed: "));
}

} // namespace talvo
