#pragma once

// The actions on one task: view details, open its conversation, rename, stop or archive, and
// ask for its deletion (the confirmation deletes). Its lines are made each time it is shown,
// from the task and the feed as they are then.

#include "core/feed/feedview.h"
#include "ui/design/taskmenuactions.h"

#include <QMenu>

#include <functional>

namespace talvo {

class ChatState;

class TaskMenu : public QMenu
{
    Q_OBJECT
public:
    // Without `onViewDetails` the menu has no "View details".
    TaskMenu(QString jobID, FeedView feed, ChatState &state, TaskMenuActions actions,
             std::function<void()> onViewDetails, std::function<void()> onOpenChat, std::function<void()> onRename,
             QWidget *parent = nullptr);

    // Makes the lines now, as showing the menu does.
    void build();

private:
    QString m_jobID;
    FeedView m_feed;
    ChatState &m_state;
    TaskMenuActions m_actions;
    std::function<void()> m_onViewDetails;
    std::function<void()> m_onOpenChat;
    std::function<void()> m_onRename;
};

} // namespace talvo
