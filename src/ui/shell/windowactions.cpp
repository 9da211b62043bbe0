/*
 * Binds the window's actions to the feed and, when given, to the application's model, so that the
 * window calls plain functions without knowing what stands behind them. Most entries forward to
 * one part of the feed, looked up at the time of the call. Those that need the model are filled in
 * only when there is one.
 */
#include "ui/shell/windowactions.h"

#include "core/app/islandmodel.h"
#include "core/app/updater.h"
#include "core/feed/conversationlist.h"
#include "core/feed/feedactions.h"
#include "core/feed/feedinbox.h"
#include "core/feed/jobalerts.h"
#include "core/feed/macsharing.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/vault.h"
#include "core/remote/remoteaccess.h"
#include "core/sphere/profile.h"

namespace talvo {

// The lambdas hold `feed` by reference, so it has to outlive the returned actions and every copy
// of them.
WindowActions windowActions(RunnerFeed &feed, IslandModel *island)
{
    WindowActions actions;
    actions.tasks = &feed.actions();
    actions.withdrawNotifications = [&feed](const AlertPlace &place) { feed.inbox().withdrawNotifications(place); };
    actions.deliverHeldAlerts = [&feed] {
        // The job alerts are refreshed before the inbox delivers, so delivery comes after their
        // latest state has been taken in.
        feed.jobAlerts().refresh();
        feed.inbox().deliverAlerts();
    };
    actions.openConversation = [&feed](QString id) { return feed.conversations().open(std::move(id)); };
    actions.deleteConversation = [&feed](QString id) { return feed.conversations().deleteConversation(std::move(id)); };
    actions.renameConversation = [&feed](QString id, QString title) {
        return feed.conversations().rename(std::move(id), std::move(title));
    };
    actions.setConversationPinned = [&feed](QString id, bool pinned) {
        return feed.conversations().setPinned(std::move(id), pinned);
    };
    actions.startNewConversation = [&feed] { feed.conversations().startNew(); };
    actions.searchConversations = [&feed](QString query, CancellationToken cancel) {
        return feed.conversations().search(std::move(query), std::move(cancel));
    };
    actions.sharesThisMac = [&feed](CancellationToken cancel) {
        return feed.macSharing().sharesThisMac(std::move(cancel));
    };
    actions.renameJob = [&feed](QString job, QString title) {
        return feed.actions().renameJob(std::move(job), std::move(title));
    };
    // Captures a pointer to the feed, and makes a new `TaskActions` for the job at each call.
    actions.taskActions = [feed = &feed](const QString &job) { return TaskActions(feed, job); };
    actions.leaks = [island = QPointer<IslandModel>(island)] {
        // Chosen anew at each call: the model's own vault while the model lives and has one, else
        // the shared one. When the vault has no known leaks to give, the caller gets an empty
        // `Leaks` rather than a null.
        const Vault *vault = island && island->vault() ? island->vault() : &Vault::shared();
        const std::shared_ptr<const Leaks> known = vault->knownLeaks();
        return known ? *known : Leaks();
    };
    actions.profile = &Profile::shared();
    actions.sphereRunner = [&feed] { return feed.followed().runner(); };
    if (island) {
        // Becomes null when the model is destroyed, so actions kept longer than the model turn
        // into no-ops, and the questions among them answer false.
        QPointer<IslandModel> model(island);
        actions.setWindowVisible = [model](bool visible) {
            if (model)
                model->setChatWindowVisible(visible);
        };
        actions.markReplyRead = [model] {
            if (model)
                model->markReplyRead();
        };
        actions.hasUnreadReply = [model] { return model && model->hasUnreadReply(); };
        actions.stopJob = [model](QString job) -> QCoro::Task<> {
            // With the model gone the task still completes, having stopped nothing, so a caller
            // awaiting it is not left hanging.
            if (model)
                co_await model->stopJob(std::move(job));
        };
        actions.hasConversation = [model](const QString &job) { return model && model->hasConversation(job); };
        actions.openJobConversation = [model](const QString &job) {
            if (model)
                model->openConversation(job);
        };
        // Remote access may be absent even while the model lives, so it is checked separately
        // before being asked.
        actions.remoteAccessOn = [model] { return model && model->remote() && model->remote()->isOn(); };
        actions.island = model;
        actions.updater = &island->updater();
    }
    return actions;
}

} // namespace talvo
