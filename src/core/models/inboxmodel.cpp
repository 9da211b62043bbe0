/*
 * Lists the inbox entries that IslandInbox works out from the store's state at the clock's moment,
 * and serves their fields by role. The constructor fills the list directly; after that the store's
 * inboxChanged signal, or a caller when time has passed, runs refresh(), which works out the whole
 * list and applies it by entry id.
 */
#include "core/models/inboxmodel.h"

namespace talvo {

// m_clock must stay declared before m_entries, which is filled by calling it; the parameter has
// been moved from by then.
InboxModel::InboxModel(const FeedStore &store, FeedView::Clock clock, QObject *parent)
    : KeyedListModel(parent)
    , m_store(store)
    , m_clock(std::move(clock))
    , m_entries(IslandInbox::entries(store.state(), m_clock()))
{
    connect(&store, &FeedStore::inboxChanged, this, &InboxModel::refresh);
}

void InboxModel::refresh()
{
    applyRows(m_entries, IslandInbox::entries(m_store.state(), m_clock()),
              [](const IslandInbox::Entry &entry) { return entry.id(); });
}

int InboxModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

QVariant InboxModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_entries.size())
        return {};
    const IslandInbox::Entry &entry = m_entries.at(index.row());
    const InboxItem &item = entry.item;
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case IdRole:
        return entry.id();
    case ItemIdRole:
        return item.id;
    case KindRole:
        return int(item.kind);
    case JobRole:
        return item.job;
    case TextRole:
        return item.text;
    case HeadlineRole:
        // No headline gives an invalid QVariant, which a view can tell from an empty text.
        return item.headline ? QVariant(*item.headline) : QVariant();
    case OptionsRole:
        return QStringList(item.options);
    case CreatedRole:
        return item.created;
    default:
        return {};
    }
}

QHash<int, QByteArray> InboxModel::roleNames() const
{
    QHash<int, QByteArray> names = KeyedListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(ItemIdRole, "itemId");
    names.insert(KindRole, "kind");
    names.insert(JobRole, "job");
    names.insert(TextRole, "text");
    names.insert(HeadlineRole, "headline");
    names.insert(OptionsRole, "options");
    names.insert(CreatedRole, "created");
    return names;
}

} // namespace talvo
