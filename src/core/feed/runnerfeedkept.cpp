#include "core/feed/runnerfeed.h"

#include "core/feed/conversationlist.h"

namespace talvo {

bool RunnerFeed::loadKeptAnswers(const QString &url)
{
    std::optional<KeptAnswers::Restored> restored = m_kept.restore(url);
    if (!restored)
        return false;
    // Only the runner on this computer lists its conversations to the feed.
    if (state().runner.local && restored->conversations)
        m_conversations->apply(*restored->conversations);
    // One change: nobody sees the kept jobs without their extras and the inbox.
    m_store->edit({FeedArea::runner, FeedArea::inbox, FeedArea::permissions}, [&](FeedState &) {
        setJobs(std::move(restored->jobs));
        setExtras(std::move(restored->extras));
        if (restored->inbox) {
            setInbox(std::move(*restored->inbox));
            setInboxWords(std::move(restored->words));
        }
        setShowingKept(true);
    });
    return true;
}

} // namespace talvo
