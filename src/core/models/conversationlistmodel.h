#pragma once

// The runner's conversations as a list model, in the list's order, followed row by row.

#include "core/models/keyedlistmodel.h"
#include "core/records/api/conversation.h"

namespace talvo {

class ConversationList;

class ConversationListModel : public KeyedListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        PinnedRole,
        CreatedRole,
        LastActivityRole,
        MatchRole, // the text of the turn a search matched
        ShownRole, // whether it is the conversation on screen
    };
    Q_ENUM(Role)

    explicit ConversationListModel(const ConversationList &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void refresh();
    void tellShown(const std::optional<QString> &id);

    const ConversationList &m_list;
    QList<RunnerConversation> m_rows;
    std::optional<QString> m_shown;
};

} // namespace talvo
