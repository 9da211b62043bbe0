/*
 * Builds the set of models and the job watch once, over one feed, and keeps a view of that feed
 * which carries them. This object is the parent of each, so they are deleted with it.
 */
#include "core/models/feedmodels.h"

#include "core/models/conversationlistmodel.h"
#include "core/models/conversationturnsmodel.h"
#include "core/models/inboxmodel.h"
#include "core/models/joblistmodel.h"
#include "core/models/jobwatch.h"
#include "core/models/permissionhistorymodel.h"

namespace talvo {

// The QObject base is built before m_view, so `this` can already serve as the parent here.
FeedModels::FeedModels(const FeedView &feed, QObject *parent)
    : QObject(parent)
    , m_view(feed.withModels({
          .jobs = new JobListModel(feed.store(), this),
          .inbox = new InboxModel(feed.store(), feed.clock(), this),
          .conversations = new ConversationListModel(feed.conversations(), feed.clock(), this),
          .permissions = new PermissionHistoryModel(feed.store(), this),
          .turns = new ConversationTurnsModel(feed.conversation(), this),
          .watch = new JobWatch(feed.store(), this),
      }))
{
}

} // namespace talvo
