/*
 * Turns conversations into one flat list of section headers and entries for a view. A change of
 * the source list, the search text or the runner's results leads to refresh, which builds the
 * wanted rows afresh and lets applyRows bring the old ones into line. Which conversation is on
 * screen is tracked apart from the rows, so a switch updates the affected rows without a rebuild.
 */
#include "core/models/conversationlistmodel.h"

#include "core/feed/conversationlist.h"
#include "core/records/characters.h"
#include "core/records/timetext.h"

namespace talvo {

// The list is kept by reference and read at each refresh, so it must outlive the model's use of
// it. An empty clock is replaced by the system time in UTC.
ConversationListModel::ConversationListModel(const ConversationList &list, Clock clock, QObject *parent)
    : KeyedListModel(parent)
    , m_list(list)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_shown(list.shown())
{
    connect(&list, &ConversationList::itemsChanged, this, &ConversationListModel::refresh);
    connect(&list, &ConversationList::shownChanged, this, [this] {
        // m_shown changes before the signals go out, because data() compares against it. Going
        // from "a" to "b", the row of "a" is told it lost the mark and that of "b" that it gained
        // it.
        const std::optional<QString> before = std::exchange(m_shown, m_list.shown());
        tellShown(before);
        tellShown(m_shown);
    });
    refresh();
}

void ConversationListModel::setQuery(const QString &query)
{
    // The same text still goes on when results are standing: they are dropped and the local filter
    // returns.
    if (query == m_query && !m_results)
        return;
    m_query = query;
    m_results.reset();
    refresh();
}

void ConversationListModel::setResults(std::optional<QList<RunnerConversation>> results)
{
    m_results = std::move(results);
    refresh();
}

void ConversationListModel::refresh()
{
    // An empty result list counts as an answer too, and shows no conversations instead of falling
    // back to the local filter.
    const bool answered = m_results && !trimSpacesAndTabs(m_query).isEmpty();
    const PinnedAndRecent sections = answered ? pinnedAndRecent(*m_results)
                                              : ConversationList::filter(m_list.items(), m_query);
    QList<Row> rows;
    // The extra two places are for the headers.
    rows.reserve(sections.pinned.size() + sections.recent.size() + 2);
    if (!sections.pinned.isEmpty()) {
        // Headers get fixed ids, so applyRows can match them between refreshes as it does
        // conversations.
        rows.append(Row{QStringLiteral("header/pinned"), std::nullopt, QStringLiteral("Pinned")});
        for (const RunnerConversation &conversation : sections.pinned)
            rows.append(Row{conversation.id, conversation, {}});
        // Two pinned and three recent conversations make seven rows; two pinned alone make three,
        // and three recent alone make three without a header.
        if (!sections.recent.isEmpty())
            rows.append(Row{QStringLiteral("header/recent"), std::nullopt, QStringLiteral("Recent")});
    }
    for (const RunnerConversation &conversation : sections.recent)
        rows.append(Row{conversation.id, conversation, {}});
    applyRows(m_rows, rows, [](const Row &row) -> const QString & { return row.id; });
}

void ConversationListModel::tellShown(const std::optional<QString> &id)
{
    if (!id)
        return;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // Testing for a conversation first keeps headers out of the comparison.
        if (m_rows.at(i).conversation && m_rows.at(i).id == *id)
            Q_EMIT dataChanged(index(int(i)), index(int(i)), {ShownRole});
    }
}

int ConversationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

Qt::ItemFlags ConversationListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    // A header is enabled but can't be selected.
    if (!m_rows.at(index.row()).conversation)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    // Headers are answered here in full; the code below dereferences the conversation and relies
    // on this return.
    if (!row.conversation) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.header;
        case IdRole:
            return row.id;
        case HeaderRole:
            return true;
        default:
            return {};
        }
    }
    const RunnerConversation &conversation = *row.conversation;
    switch (role) {
    case Qt::DisplayRole:
        return conversation.title;
    case Qt::AccessibleTextRole:
        return conversation.pinned ? conversation.title + tr(", pinned") : conversation.title;
    case IdRole:
        return conversation.id;
    case PinnedRole:
        return conversation.pinned;
    case CreatedRole:
        // A missing time gives an invalid QVariant, which a view can tell from a real date.
        return conversation.created ? QVariant(*conversation.created) : QVariant();
    case LastActivityRole:
        return conversation.lastActivity ? QVariant(*conversation.lastActivity) : QVariant();
    case MatchRole:
        return conversation.turn ? QVariant(conversation.turn->text) : QVariant();
    case ShownRole:
        // With nothing on screen, the empty optional equals no id and the answer is false.
        return m_shown == conversation.id;
    case HeaderRole:
        return false;
    case AgeRole: {
        // Without a last activity the age counts from creation. Both branches are members, so the
        // reference binds to one of them without a copy.
        const std::optional<QDateTime> &time = conversation.lastActivity ? conversation.lastActivity
                                                                         : conversation.created;
        return time ? shortAge(*time, m_clock()) : QString();
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    // Starts from the base names so that the standard roles stay available; QML delegates bind to
    // these strings, so changing one breaks them.
    QHash<int, QByteArray> names = KeyedListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(PinnedRole, "pinned");
    names.insert(CreatedRole, "created");
    names.insert(LastActivityRole, "lastActivity");
    names.insert(MatchRole, "match");
    names.insert(ShownRole, "shown");
    names.insert(HeaderRole, "header");
    names.insert(AgeRole, "age");
    return names;
}

} // namespace talvo
