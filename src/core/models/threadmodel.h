#pragma once

// The conversation page's list: one row per item of the thread and per line of the page
// around it, keyed. A new thread is applied as row changes (never a reset after the first
// fill), so the view keeps its scroll position and the widgets of its rows; what changes
// inside one turn (its streamed words, its steps) is told for that row alone.

#include "core/models/keyedlistmodel.h"
#include "core/models/threadbuilder.h"

#include <QHash>

#include <optional>

namespace talvo {

class ThreadModel : public KeyedListModel
{
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole, // the index of the item's content in ThreadItem::Content
        StreamedRole, // told alone when the words streamed under a turn change
        StepsRole, // told alone when the steps under a turn change
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    // What a row reads as to assistive technology: who said a turn and its words, what a
    // card asks, a line's words.
    static QString spokenText(const ThreadItem &item);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setItems(const QList<ThreadItem> &items);
    const QList<ThreadItem> &items() const { return m_items; }
    const ThreadItem &item(int row) const { return m_items.at(row); }
    std::optional<int> rowOf(const QString &key) const;

    // The row of `key` changed in `role` only.
    void touch(const QString &key, Role role);

private:
    QList<ThreadItem> m_items;
    QHash<QString, int> m_rows;
};

} // namespace talvo
