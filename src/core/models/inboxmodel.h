#pragma once

// The decisions that wait for the user, oldest first, as a list model: the merged inbox list
// at the feed's moment. It follows the store's inbox row by row; refresh() takes a new moment
// into account (an item put off comes back when its time has come).

#include "core/feed/feedview.h"
#include "core/feed/islandinbox.h"
#include "core/models/keyedlistmodel.h"

namespace talvo {

class InboxModel : public KeyedListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the entry's id: "runner/" and the item's
        ItemIdRole,
        KindRole, // InboxItem::Kind, as an int
        JobRole, // the job's id; empty for none
        TextRole,
        HeadlineRole,
        OptionsRole, // QStringList
        CreatedRole,
    };
    Q_ENUM(Role)

    InboxModel(const FeedStore &store, FeedView::Clock clock, QObject *parent = nullptr);

    // Lists the items waiting now, by the feed's clock.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const IslandInbox::Entry &entry(int row) const { return m_entries.at(row); }

private:
    const FeedStore &m_store;
    FeedView::Clock m_clock;
    QList<IslandInbox::Entry> m_entries;
};

} // namespace talvo
