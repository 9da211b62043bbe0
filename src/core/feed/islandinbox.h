#pragma once

// The decisions that wait for the user at a moment, oldest first: what the tray counts,
// the home page's decision cards show and the inline decision card answers. It holds no
// state: every call reads the feed's inbox again.

#include "core/records/inbox/inboxitem.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace talvo {

struct FeedState;

// The items that wait at `time` (not done, not put off past it), by creation date, oldest
// first; items created at the same moment keep their order.
QList<InboxItem> pendingInboxItems(const QList<InboxItem> &items, const QDateTime &time);

namespace IslandInbox {

// One waiting decision. Two entries of the same item are the same entry to the views.
struct Entry
{
    InboxItem item;

    QString id() const { return QStringLiteral("runner/") + item.id; }
    bool operator==(const Entry &) const = default;
};

QList<Entry> entries(const FeedState &state, const QDateTime &time);

} // namespace IslandInbox

} // namespace talvo
