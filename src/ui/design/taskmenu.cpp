/*
 * Fills a task's menu from the feed each time it is about to show. It looks the task up by its id,
 * then adds the lines that its status, the feed and the given callbacks allow. Stopping and
 * archiving run through the chat state's attempt, while deleting only hands the row to the chat
 * state.
 */
#include "ui/design/taskmenu.h"

#include "core/app/chatstate.h"
#include "core/feed/conversationlist.h"
#include "core/feed/feedactions.h"
#include "core/records/job.h"
#include "core/records/jobrules.h"

namespace talvo {

TaskMenu::TaskMenu(QString jobID, FeedView feed, ChatState &state, TaskMenuActions actions,
                   std::function<void()> onViewDetails, std::function<void()> onOpenChat,
                   std::function<void()> onRename, QWidget *parent)
    : QMenu(parent)
    , m_jobID(std::move(jobID))
    , m_feed(std::move(feed))
    , m_state(state)
    , m_actions(std::move(actions))
    , m_onViewDetails(std::move(onViewDetails))
    , m_onOpenChat(std::move(onOpenChat))
    , m_onRename(std::move(onRename))
{
    // This signal comes before the menu appears, so the lines are in place when it does.
    connect(this, &QMenu::aboutToShow, this, &TaskMenu::build);
}

void TaskMenu::build()
{
    // Drops the lines of the last showing, which would otherwise pile up.
    clear();
    const std::optional<qsizetype> at = m_feed.store().rowOf(m_jobID);
    // A task no longer in the feed leaves the menu empty.
    if (!at)
        return;
    const JobRow row = m_feed.store().jobs().row(*at);
    const Job &job = *row;
    // Gates renaming, archiving and deleting; viewing, opening the conversation and stopping do
    // not depend on it.
    const bool served = m_feed.conversations().served();
    if (m_onViewDetails)
        addAction(tr("View details"), this, [action = m_onViewDetails] { action(); });
    if (m_actions.hasConversation && m_actions.hasConversation(job.id)) {
        addAction(tr("Open conversation"), this, [this, id = job.id] {
            // The conversation is chosen first, and the chat is opened after it.
            if (m_actions.openJobConversation)
                m_actions.openJobConversation(id);
            if (m_onOpenChat)
                m_onOpenChat();
        });
    }
    if (served)
        addAction(tr("Rename"), this, [action = m_onRename] {
            if (action)
                action();
        });
    // A queued task counts as working, so it can be stopped before it starts but not archived.
    const bool working = job.status == Job::Status::queued || job.status == Job::Status::running;
    if (working) {
        // A stop the runner refuses says so, as an archive does: the task would run on unnoticed.
        addAction(tr("Stop task"), this, [this, stop = m_actions.stopJob, id = job.id] {
            if (stop)
                m_state.attempt([stop, id] { return stop(id); });
        });
    } else if (served && !needsYou(job) && !isAsking(job) && !isAskingPermission(job)) {
        const auto &extras = m_feed.state().permissions.extras;
        const auto found = extras.constFind(job.id);
        // A task without an entry in the extras counts as not archived.
        if (found == extras.cend() || !found->archived) {
            addAction(tr("Archive task"), this, [this, tasks = m_actions.tasks, id = job.id] {
                m_state.attempt([tasks, id]() -> QCoro::Task<> {
                    // The guarded pointer is tested when the attempt runs, so if the actions are
                    // gone by then nothing is archived.
                    if (tasks)
                        co_await tasks->archiveJob(id, true);
                });
            });
        }
    }
    if (served) {
        addSeparator();
        addAction(tr("Delete task"), this, [this, row] { m_state.setDeleting(SidebarSections::JobRow{row}); });
    }
}

} // namespace talvo
