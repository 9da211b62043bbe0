#pragma once

// What the main window does besides reading the feed: the few acts on the feed's parts and on
// the application front that its navigation brings about, the task menu's among them. The
// shell, which holds those parts, fills them in; the window reaches nothing past its FeedView.
// Any of them may be left out (a window tested alone): it is skipped then.

#include "core/app/taskactions.h"
#include "core/platform/cancellation.h"
#include "core/platform/leaks.h"
#include "core/records/api/conversation.h"
#include "core/sphere/sphererunnersource.h"
#include "ui/design/taskmenuactions.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class IslandModel;
class Profile;
class Updater;
struct AlertPlace;

struct WindowActions : TaskMenuActions
{
    // The application front told whether the window is on screen, and that the reply was read.
    std::function<void(bool visible)> setWindowVisible;
    std::function<void()> markReplyRead;
    // The notifications about the place now shown withdrawn.
    std::function<void(const AlertPlace &place)> withdrawNotifications;
    // Alerts held back while the window showed their place are due: it no longer shows.
    std::function<void()> deliverHeldAlerts;
    // The conversation list's own acts, which record their own failures.
    std::function<QCoro::Task<>(QString id)> openConversation;
    std::function<QCoro::Task<>(QString id)> deleteConversation;
    std::function<QCoro::Task<>(QString id, QString title)> renameConversation;
    std::function<QCoro::Task<>(QString id, bool pinned)> setConversationPinned;
    std::function<void()> startNewConversation;
    // The runner's matches for a search; none when there is nothing to show or once cancelled.
    std::function<QCoro::Task<std::optional<QList<RunnerConversation>>>(QString query, CancellationToken cancel)>
        searchConversations;
    // A task's new title.
    std::function<QCoro::Task<>(QString job, QString title)> renameJob;
    // Everything else a view does to one job, such as answering what it waits for.
    std::function<TaskActions(const QString &job)> taskActions;
    // The vault's secrets known now, masked where a job's words show them.
    std::function<Leaks()> leaks;
    // Whether the runner lends this computer to others; none without a runner or once
    // cancelled.
    std::function<QCoro::Task<std::optional<bool>>(CancellationToken cancel)> sharesThisMac;
    // Whether remote access is on, and whether a reply is unread.
    std::function<bool()> remoteAccessOn;
    std::function<bool()> hasUnreadReply;
    // Where the rail's, the workspace panel's and the sheets' own workspace models find the
    // runner; without it they find none.
    SphereRunnerSource sphereRunner;
    // The user's name and picture; without it the account's name is the system's.
    QPointer<Profile> profile;
    // The update controller, for the title bar's update chip; none shows no chip.
    QPointer<Updater> updater;
    // The application front, for what the pages read of it (the character's mood, the jobs on
    // screen); none in a window tested alone.
    QPointer<IslandModel> island;
};

} // namespace talvo
