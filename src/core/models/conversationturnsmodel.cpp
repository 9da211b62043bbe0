/*
 * Mirrors a conversation's turns as list rows, keeping its own copy that changes step by step with
 * the conversation's signals. Streamed text and steps need more care, since what belongs under the
 * last user turn can change without that turn changing. A snapshot of it is kept in m_under; after
 * a change, tellUnder compares it with a new one and tells the view which further rows to read
 * again.
 */
#include "core/models/conversationturnsmodel.h"

#include "core/feed/conversationmodel.h"

namespace talvo {

namespace {

template<class T>
QVariant optional(const std::optional<T> &value)
{
    // An absent value becomes an invalid QVariant.
    return value ? QVariant(*value) : QVariant();
}

const QList<int> streamedRoles{ConversationTurnsModel::StreamedRole, ConversationTurnsModel::StreamedSinceRole};
const QList<int> stepsRoles{ConversationTurnsModel::StepsRole};

} // namespace

ConversationTurnsModel::ConversationTurnsModel(const ConversationModel &conversation, QObject *parent)
    : QAbstractListModel(parent)
    , m_conversation(conversation)
    , m_turns(conversation.runnerTurns())
{
    // Needs m_turns filled in first. It is the baseline the first tellUnder compares with.
    m_under = under();
    // The conversation tells each row as it is at its change; they are applied to the rows
    // as the view knows them.
    connect(&conversation, &ConversationModel::turnInserted, this, [this](qsizetype row, const Turn &turn) {
        // Qt requires the copy to change between the begin and end calls, so that a view never
        // sees a row count that contradicts the signals.
        beginInsertRows({}, int(row), int(row));
        m_turns.insert(row, turn);
        endInsertRows();
        // Runs after the insertion is closed, since it may emit dataChanged for other rows. The
        // new row is passed so that it isn't told twice.
        tellUnder(row);
    });
    connect(&conversation, &ConversationModel::turnChanged, this, [this](qsizetype row, const Turn &turn) {
        m_turns[row] = turn;
        const QModelIndex changed = index(int(row));
        // Without a list of roles, the signal covers them all.
        Q_EMIT dataChanged(changed, changed);
        tellUnder(row);
    });
    connect(&conversation, &ConversationModel::turnRemoved, this, [this](qsizetype row) {
        beginRemoveRows({}, int(row), int(row));
        m_turns.remove(row);
        endRemoveRows();
        // The removed row is gone, so there is none to leave out.
        tellUnder(std::nullopt);
    });
    connect(&conversation, &ConversationModel::turnsReset, this, [this] {
        beginResetModel();
        m_turns = m_conversation.runnerTurns();
        endResetModel();
        // A reset makes the view read the rows again, so the snapshot is renewed without telling
        // anyone.
        m_under = under();
    });
    connect(&conversation, &ConversationModel::turnStreamed, this,
            [this](const QString &turn) { tellTurn(turn, streamedRoles); });
    connect(&conversation, &ConversationModel::turnStepsChanged, this,
            [this](const QString &turn) { tellTurn(turn, stepsRoles); });
}

std::optional<qsizetype> ConversationTurnsModel::rowOf(const QString &turn) const
{
    for (qsizetype row = 0; row < m_turns.size(); ++row) {
        if (m_turns.at(row).id == turn)
            return row;
    }
    return std::nullopt;
}

ConversationTurnsModel::Under ConversationTurnsModel::under() const
{
    // Searches from the end, so it finds the latest user turn.
    const auto last =
        std::find_if(m_turns.crbegin(), m_turns.crend(), [](const Turn &turn) { return turn.who == Turn::Who::user; });
    // Without a user turn the snapshot is empty, and two empty ones compare equal.
    if (last == m_turns.crend())
        return {};
    return {last->id, m_conversation.displayedTurns(*last, m_turns),
            ConversationState::shownSteps(*last, m_conversation.steps(), m_conversation.latestStepTurn(), m_turns)};
}

void ConversationTurnsModel::tellTurn(const QString &turn, const QList<int> &roles)
{
    const std::optional<qsizetype> row = rowOf(turn);
    if (row) {
        const QModelIndex changed = index(int(*row));
        Q_EMIT dataChanged(changed, changed, roles);
    }
    // Called even when the turn has no row here, because a change to it can still alter what
    // stands under the last user turn.
    tellUnder(row);
}

void ConversationTurnsModel::tellUnder(std::optional<qsizetype> told)
{
    Under now = under();
    if (now == m_under)
        return;
    // The new snapshot is stored before signals go out, so a slot that leads back here compares
    // with the current state.
    const Under before = std::exchange(m_under, std::move(now));
    QList<qsizetype> rows;
    // Both the former and the present user turn may need telling. If "a" in row 0 was last and "b"
    // is inserted at row 2, row 0 is told, while row 2 is left out as already told.
    for (const std::optional<QString> &turn : {before.turn, m_under.turn}) {
        const std::optional<qsizetype> row = turn ? rowOf(*turn) : std::nullopt;
        // A turn no longer in the rows is passed over, and one that is both former and present is
        // added once. An empty told excludes nothing.
        if (row && row != told && !rows.contains(*row))
            rows.append(*row);
    }
    for (const qsizetype row : std::as_const(rows)) {
        const QModelIndex changed = index(int(row));
        Q_EMIT dataChanged(changed, changed, streamedRoles + stepsRoles);
    }
}

int ConversationTurnsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_turns.size());
}

QVariant ConversationTurnsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_turns.size())
        return {};
    const Turn &turn = m_turns.at(index.row());
    const ConversationState &state = m_conversation.state();
    switch (role) {
    case Qt::DisplayRole:
        return turn.text;
    case IdRole:
        return turn.id;
    case TurnRole:
        return QVariant::fromValue(turn);
    case WhoRole:
        return int(turn.who);
    case DateRole:
        return turn.date;
    case JobsRole:
        return turn.jobs ? QVariant(QStringList(*turn.jobs)) : QVariant();
    case DetailsRole:
        return optional(turn.details);
    case VoiceRole:
        return optional(turn.voice);
    case StreamedRole:
    case StreamedSinceRole: {
        // Both roles come from one lookup, so text and start time are either both there or both
        // absent.
        const std::optional<ConversationState::Streamed> streamed = m_conversation.displayedTurns(turn, m_turns);
        if (!streamed)
            return {};
        return role == StreamedRole ? QVariant(streamed->text) : QVariant(streamed->since);
    }
    case StepsRole:
        // Worked out by the same function as the snapshot in under(), so the comparison there
        // matches what a view reads here.
        return QVariant::fromValue(ConversationState::shownSteps(turn, state.steps, state.latestStepTurn, m_turns));
    case ArrivedRole: {
        // Looked up with constFind so that a turn without an entry gives an invalid QVariant
        // instead of a default value.
        const auto arrived = state.arrived.constFind(turn.id);
        return arrived == state.arrived.cend() ? QVariant() : QVariant(*arrived);
    }
    case EndedRole:
        return state.ended.contains(turn.id);
    case ArtifactsRole:
        // A turn without an entry gives a default-constructed value here, not an invalid QVariant
        // as above.
        return QVariant::fromValue(state.refs.value(turn.id));
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationTurnsModel::roleNames() const
{
    // Extends the inherited names, so the standard roles keep theirs next to the ones added here.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(TurnRole, "turn");
    names.insert(WhoRole, "who");
    names.insert(DateRole, "date");
    names.insert(JobsRole, "jobs");
    names.insert(DetailsRole, "details");
    names.insert(VoiceRole, "voice");
    names.insert(StreamedRole, "streamed");
    names.insert(StreamedSinceRole, "streamedSince");
    names.insert(StepsRole, "steps");
    names.insert(ArrivedRole, "arrived");
    names.insert(EndedRole, "ended");
    names.insert(ArtifactsRole, "artifacts");
    return names;
}

} // namespace talvo
