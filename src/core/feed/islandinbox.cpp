#include "core/feed/islandinbox.h"

#include "core/feed/feedstate.h"

#include <algorithm>

namespace talvo {

QList<InboxItem> pendingInboxItems(const QList<InboxItem> &items, const QDateTime &time)
{
    const auto byCreation = [](const InboxItem &a, const InboxItem &b) { return a.created < b.created; };
    QList<InboxItem> pending;
    pending.reserve(items.size());
    std::copy_if(items.cbegin(), items.cend(), std::back_inserter(pending),
                 [&](const InboxItem &item) { return item.isDue(time); });
    // The runner lists its inbox oldest first: sorting is then only a check.
    if (!std::is_sorted(pending.cbegin(), pending.cend(), byCreation))
        std::stable_sort(pending.begin(), pending.end(), byCreation);
    return pending;
}

QList<IslandInbox::Entry> IslandInbox::entries(const FeedState &state, const QDateTime &time)
{
    // Already ordered by creation date, ties in inbox order.
    const QList<InboxItem> pending = pendingInboxItems(state.inbox.items, time);
    QList<Entry> entries;
    entries.reserve(pending.size());
    for (const InboxItem &item : pending)
        entries.append(Entry{item});
    return entries;
}

} // namespace talvo
