#pragma once

// One item of the runner's inbox: something that waits for the user, such as a question,
// a permission request, a confirmation, failed work or a teammate's request.

#include "core/records/api/runnerpermission.h"
#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"
#include "core/records/job.h"
#include "core/records/outgoing.h"
#include "core/records/permission.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <utility>

class QByteArray;
class QJsonValue;

namespace talvo {

struct InboxItem
{
    // Strict: an item of any other kind does not decode (two kinds are rewritten first,
    // see `decodeOne`).
    enum class Kind { question, review, failed, limit, audit, merge, failure, start, permission, agentQuestion };

    QString id;
    Kind kind = Kind::question;
    QString job; // empty when the item belongs to no job
    QString title;
    QString text;
    QList<QString> options;
    std::optional<QList<QString>> details;
    QDateTime created;
    std::optional<QDateTime> done; // absent while the item is open
    std::optional<QDateTime> later; // put off until then
    std::optional<QString> answer;
    std::optional<QList<Outgoing>> outgoing;
    std::optional<QString> headline;
    std::optional<QString> happened;
    std::optional<qint64> recommended; // an index into `options`
    std::optional<QString> why;
    std::optional<Job> proposed;

    // One item from JSON. A teammate's request or a confirmation arrives under a kind of
    // its own and is read as the start, question or limit item it stands for; anything
    // else that does not decode gives nothing. Never throws.
    static std::optional<InboxItem> decodeOne(const QByteArray &bytes);
    static std::optional<InboxItem> decodeOne(const QJsonValue &json);
    static std::optional<InboxItem> decodeOne(const JsonView &json);

    // The items of an inbox answer, in order, leaving out every element that does not
    // decode. Throws a DecodeError when the bytes are not JSON and an Error when they are
    // not a list.
    static QList<InboxItem> decodeList(const QByteArray &bytes);

    // The teammate request types shown as start items.
    static bool isApprovalRequestType(QStringView type);

    // The answers the application acts on for items of a kind.
    static QList<QString> knownAnswers(Kind kind);

    // The kinds whose cards take an answer in the user's own words.
    static bool takesOwnWords(Kind kind);

    bool isOpen() const { return !done; }
    // Open, and not put off past `time`.
    bool isDue(const QDateTime &time) const;
    // Whether the conversation page can answer the item in place.
    bool isInlineDecision() const;

    // The permission decision an answer stands for, ignoring case: "Allow"/"yes",
    // "Always allow", "Deny"/"no"; any other text denies with that text as the message.
    static std::pair<PermissionDecision, std::optional<QString>> permissionAnswer(const QString &answer);

    // The line an answered card folds to: what was chosen (for a permission item, the outcome
    // and its subject, `permission` when the card showed one) and when. None while open or
    // without an answer.
    std::optional<QString> receiptText(const std::optional<RunnerPermission> &permission,
                                       const QLocale &locale = QLocale(),
                                       const QTimeZone &zone = QTimeZone::systemTimeZone()) const;

    bool operator==(const InboxItem &) const = default;
};

template<>
struct EnumNames<InboxItem::Kind>
{
    using Kind = InboxItem::Kind;
    static constexpr EnumEntry<Kind> entries[] = {
        {Kind::question, "question"},     {Kind::review, "review"},
        {Kind::failed, "failed"},         {Kind::limit, "limit"},
        {Kind::audit, "audit"},           {Kind::merge, "merge"},
        {Kind::failure, "failure"},       {Kind::start, "start"},
        {Kind::permission, "permission"}, {Kind::agentQuestion, "agentQuestion"},
    };
};

// The items due at `now`, oldest first.
QList<InboxItem> dueInboxItems(const QList<InboxItem> &items, const QDateTime &now);

// The runner's wording of an inbox item.
struct InboxRewrite
{
    QString headline;
    QString happened;
    std::optional<qint64> recommended;
    QString why;
    bool operator==(const InboxRewrite &) const = default;
};

void decodeJson(const QJsonValue &json, InboxItem &value);
void decodeJson(const JsonView &json, InboxItem &value);
QJsonValue encodeJson(const InboxItem &value);
void decodeJson(const QJsonValue &json, InboxRewrite &value);
void decodeJson(const JsonView &json, InboxRewrite &value);
QJsonValue encodeJson(const InboxRewrite &value);

} // namespace talvo
