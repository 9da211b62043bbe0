#pragma once

// The runner's conversations as a list model, as the conversations panel lists them: the
// pinned ones under "Pinned", then the others, under "Recent" when something is pinned. A
// search text narrows the list by title at once; the runner's answer to it, once handed in,
// is shown instead while the text is not blank. Followed row by row.

#include "core/models/keyedlistmodel.h"
#include "core/records/api/conversation.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace talvo {

class ConversationList;

class ConversationListModel : public KeyedListModel
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    enum Role {
        IdRole = Qt::UserRole + 1,
        PinnedRole,
        CreatedRole,
        LastActivityRole,
        MatchRole, // the text of the turn a search matched
        ShownRole, // whether it is the conversation on screen
        HeaderRole, // whether the row is a section's header
        AgeRole, // "now", "5m", "3h", "2d"; empty without a time
    };
    Q_ENUM(Role)

    // A header row, or one conversation.
    struct Row
    {
        QString id; // the conversation's, or "header/pinned" and "header/recent"
        std::optional<RunnerConversation> conversation; // none for a header
        QString header;

        bool operator==(const Row &) const = default;
    };

    // "Now" comes from `clock`, read whenever an age is asked for.
    explicit ConversationListModel(const ConversationList &list, Clock clock = {}, QObject *parent = nullptr);

    // The search text as typed; it drops the runner's answer to the text before.
    void setQuery(const QString &query);
    const QString &query() const { return m_query; }
    // The runner's answer to the text now standing; none shows the local filter.
    void setResults(std::optional<QList<RunnerConversation>> results);
    const std::optional<QList<RunnerConversation>> &results() const { return m_results; }
    // Whether no conversation is listed (headers aside).
    bool isEmpty() const { return m_rows.isEmpty(); }
    const Row &row(int at) const { return m_rows.at(at); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void refresh();
    void tellShown(const std::optional<QString> &id);

    const ConversationList &m_list;
    Clock m_clock;
    QString m_query;
    std::optional<QList<RunnerConversation>> m_results;
    QList<Row> m_rows;
    std::optional<QString> m_shown;
};

} // namespace talvo
