#pragma once

// What a task's menu does to the task besides reading the feed. The main window's actions
// carry these and hand them on to the rows and cards that open the menu. Any may be left out
// (a view tested alone): its line then does nothing, or is not offered.

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

namespace talvo {

class FeedActions;

struct TaskMenuActions
{
    // The task actions, for archiving (and the window's confirmed delete).
    QPointer<FeedActions> tasks;
    // Stops the task; its outcome arrives through the feed.
    std::function<QCoro::Task<>(QString job)> stopJob;
    // The conversation the task came from.
    std::function<bool(const QString &job)> hasConversation;
    std::function<void(const QString &job)> openJobConversation;
};

} // namespace talvo
