#pragma once

// What the main window does besides reading the feed: the few acts on the feed's parts and on
// the application front that its navigation brings about. The shell, which holds those parts,
// fills them in; the window reaches nothing past its FeedView. Any of them may be left out
// (a window tested alone): it is skipped then.

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

namespace talvo {

class FeedActions;
struct AlertPlace;

struct WindowActions
{
    // The task actions, for a confirmed delete.
    QPointer<FeedActions> tasks;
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
};

} // namespace talvo
