#pragma once

// The runner's wording of an inbox item (headline, what happened, the option it
// recommends and why, a confirmation it wants, the conversation, a teammate's ask), read
// from the same JSON object as the `InboxItem` itself. Every field is read on its own: a
// value of the wrong shape leaves only that field absent.

#include "core/records/coding/jsonview.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

// A request that comes from a teammate's Talvo, with what it quotes.
struct TalviAsk
{
    struct Quoted
    {
        struct Condition
        {
            std::optional<qint64> index;
            std::optional<QString> note;
            std::optional<QString> text;
            bool operator==(const Condition &) const = default;
        };

        std::optional<QString> text;
        std::optional<QString> goal;
        std::optional<QString> summary;
        std::optional<QString> title;
        std::optional<QList<QString>> choices;
        std::optional<QList<Condition>> acceptance;
        bool operator==(const Quoted &) const = default;
    };

    QString type; // "review_request", "host_approval", "run_request", …
    std::optional<QString> fromOwner;
    std::optional<Quoted> quoted;

    // The ask types the inbox shows as requests to approve.
    static bool isKnownType(QStringView type);

    // The lines that put the ask to the user, one blank line apart, or nothing when the
    // quote has nothing to show.
    std::optional<QString> promptText() const;

    bool operator==(const TalviAsk &) const = default;
};

// The action the runner wants the user to confirm.
struct RunnerConfirm
{
    QString action;
    QString target; // empty when the runner names none
    // Only the text values of the runner's payload; others are dropped when read.
    std::optional<QMap<QString, QString>> payload;

    // The words the user typed into the confirmation ("words", else "answer"), trimmed.
    static std::optional<QString> payloadWords(const std::optional<QMap<QString, QString>> &payload);

    bool operator==(const RunnerConfirm &) const = default;
};

struct InboxWords
{
    std::optional<QString> headline;
    std::optional<QString> happened;
    std::optional<qint64> recommended; // an index into the item's options
    std::optional<QString> why;
    std::optional<RunnerConfirm> confirm;
    std::optional<QString> conversation;
    std::optional<TalviAsk> talvi;

    // The trimmed headline, or `fallback` unchanged when that leaves nothing.
    QString headlineOr(const QString &fallback) const;
    // The trimmed account of what happened, or nothing when that leaves nothing.
    std::optional<QString> happenedText() const;

    // The words of every inbox item object of a JSON array, by item id; a later element
    // wins over an earlier one with the same id. Never fails: elements without a text
    // "id" or that are not objects are left out, and bytes that are not a JSON array give
    // an empty map.
    static QHash<QString, InboxWords> decodeByID(const QByteArray &bytes);

    bool operator==(const InboxWords &) const = default;
};

void decodeJson(const QJsonValue &json, TalviAsk::Quoted::Condition &value);
void decodeJson(const JsonView &json, TalviAsk::Quoted::Condition &value);
void decodeJson(const QJsonValue &json, TalviAsk::Quoted &value);
void decodeJson(const JsonView &json, TalviAsk::Quoted &value);
void decodeJson(const QJsonValue &json, TalviAsk &value);
void decodeJson(const JsonView &json, TalviAsk &value);
void decodeJson(const QJsonValue &json, RunnerConfirm &value);
void decodeJson(const JsonView &json, RunnerConfirm &value);
QJsonValue encodeJson(const RunnerConfirm &value);
void decodeJson(const QJsonValue &json, InboxWords &value);
void decodeJson(const JsonView &json, InboxWords &value);

} // namespace talvo
