#pragma once

// The turns of the conversation on screen as a list model, in date order. It applies the
// turns the conversation's row signals carry, so a turn that arrives or changes updates one
// row and a view keeps its scroll position; only another conversation resets it. Streamed
// text and steps show under their turn, or under the user's last turn while the reply they
// belong to is not listed yet; they are told at most once per turn of the event loop.

#include "core/records/conversation/conversationstate.h"
#include "core/records/turn.h"

#include <QAbstractListModel>

#include <optional>

namespace talvo {

class ConversationModel;

class ConversationTurnsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TurnRole, // the whole turn, as a Turn
        WhoRole, // Turn::Who, as an int
        DateRole,
        JobsRole, // the ids of the jobs it lists, as a QStringList
        DetailsRole,
        VoiceRole,
        StreamedRole, // the text streamed under it so far; none when nothing streams there
        StreamedSinceRole, // when that text began to stream
        StepsRole, // the steps shown under it, as a QList<TurnStep>
        ArrivedRole, // when it arrived while on screen, to reveal it from then; none otherwise
        EndedRole,
        ArtifactsRole, // the artifacts it refers to, as a QList<ArtifactRef>
    };
    Q_ENUM(Role)

    explicit ConversationTurnsModel(const ConversationModel &conversation, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const Turn &turn(int row) const { return m_turns.at(row); }

private:
    // What shows under the user's last turn: the text and steps of a reply not listed yet.
    struct Under
    {
        std::optional<QString> turn;
        std::optional<ConversationState::Streamed> streamed;
        QList<TurnStep> steps;
        bool operator==(const Under &) const = default;
    };
    Under under() const;
    // Streamed text or steps under `turn` changed: its row, if it is listed, then what shows
    // under the user's last turn.
    void tellTurn(const QString &turn, const QList<int> &roles);
    // Tells the rows whose text and steps under the user's last turn changed since last
    // told, except `told`, a row told already.
    void tellUnder(std::optional<qsizetype> told);
    std::optional<qsizetype> rowOf(const QString &turn) const;

    const ConversationModel &m_conversation;
    QList<Turn> m_turns; // as the view last heard of them
    Under m_under; // as last told
};

} // namespace talvo
