#include "core/models/conversationlistmodel.h"

#include "core/feed/conversationlist.h"

namespace talvo {

ConversationListModel::ConversationListModel(const ConversationList &list, QObject *parent)
    : KeyedListModel(parent)
    , m_list(list)
    , m_rows(list.items())
    , m_shown(list.shown())
{
    connect(&list, &ConversationList::itemsChanged, this, &ConversationListModel::refresh);
    connect(&list, &ConversationList::shownChanged, this, [this] {
        const std::optional<QString> before = std::exchange(m_shown, m_list.shown());
        tellShown(before);
        tellShown(m_shown);
    });
}

void ConversationListModel::refresh()
{
    applyRows(m_rows, m_list.items(), [](const RunnerConversation &conversation) { return conversation.id; });
}

void ConversationListModel::tellShown(const std::optional<QString> &id)
{
    if (!id)
        return;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == *id)
            Q_EMIT dataChanged(index(int(i)), index(int(i)), {ShownRole});
    }
}

int ConversationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
        return {};
    const RunnerConversation &conversation = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return conversation.title;
    case IdRole:
        return conversation.id;
    case PinnedRole:
        return conversation.pinned;
    case CreatedRole:
        return conversation.created ? QVariant(*conversation.created) : QVariant();
    case LastActivityRole:
        return conversation.lastActivity ? QVariant(*conversation.lastActivity) : QVariant();
    case MatchRole:
        return conversation.turn ? QVariant(conversation.turn->text) : QVariant();
    case ShownRole:
        return m_shown == conversation.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    QHash<int, QByteArray> names = KeyedListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(PinnedRole, "pinned");
    names.insert(CreatedRole, "created");
    names.insert(LastActivityRole, "lastActivity");
    names.insert(MatchRole, "match");
    names.insert(ShownRole, "shown");
    return names;
}

} // namespace talvo
