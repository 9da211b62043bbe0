#pragma once

// One conversation with the assistant as the runner lists it, and the rules that order
// and match conversations.

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

// Read leniently: only `id` must be there; any other value of the wrong type reads as
// absent (or as the empty title, not pinned, not deleted).
struct RunnerConversation
{
    // A turn that matched a search of the conversations.
    struct Match
    {
        std::optional<QString> who;
        QString text;
        bool operator==(const Match &) const = default;
    };

    QString id;
    QString title;
    bool pinned = false;
    std::optional<QDateTime> created;
    std::optional<QDateTime> lastActivity;
    bool deleted = false;
    std::optional<Match> turn;
    bool operator==(const RunnerConversation &) const = default;
};

void decodeJson(const QJsonValue &json, RunnerConversation::Match &value);
void decodeJson(const JsonView &json, RunnerConversation::Match &value);
QJsonValue encodeJson(const RunnerConversation::Match &value);
void decodeJson(const QJsonValue &json, RunnerConversation &value);
void decodeJson(const JsonView &json, RunnerConversation &value);
QJsonValue encodeJson(const RunnerConversation &value);

// Pinned conversations first, then the latest activity (`lastActivity`, else `created`)
// first. Equal conversations are not ordered.
bool conversationOrder(const RunnerConversation &a, const RunnerConversation &b);

// The list without c's id, then c unless it is deleted, sorted stably into conversation order.
QList<RunnerConversation> upsertConversation(const RunnerConversation &c, const QList<RunnerConversation> &list);

struct PinnedAndRecent
{
    QList<RunnerConversation> pinned;
    QList<RunnerConversation> recent;
};

// The list in conversation order, split into the pinned conversations and the others.
PinnedAndRecent pinnedAndRecent(const QList<RunnerConversation> &list);

// Whether the first line of the words being sent matches the conversation's title, so
// that a conversation titled after a message can be recognised as that message's.
bool wordsMatchConversation(const QString &words, const RunnerConversation &conversation);

} // namespace talvo
