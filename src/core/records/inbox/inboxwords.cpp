/*
 * Decodes the wording, confirmation and teammate's request that come with an inbox item, and turns
 * them into text to show. decodeByID takes a whole inbox answer and files the words under each
 * item's id; nested values are read by the decodeJson overloads at the end. Those exist for both
 * QJsonValue and JsonView, so a change to one reading must be made to the other. The text methods
 * pass their input through trimmedNonBlank and leave out whatever it gives nothing for.
 */
#include "core/records/inbox/inboxwords.h"

#include "core/platform/utf8text.h"
#include "core/records/characters.h"
#include "core/records/coding/fields.h"
#include "core/records/inbox/inboxitem.h"

#include <QStringList>

namespace talvo {

namespace {

using Quoted = TalviAsk::Quoted;
using Condition = TalviAsk::Quoted::Condition;

const auto conditionFields = recordFields<Condition>(field("index", &Condition::index).lenient(),
                                                     field("note", &Condition::note).lenient(),
                                                     field("text", &Condition::text).lenient());

const auto quotedFields = recordFields<Quoted>(
    field("text", &Quoted::text).lenient(), field("goal", &Quoted::goal).lenient(),
    field("summary", &Quoted::summary).lenient(), field("title", &Quoted::title).lenient(),
    field("choices", &Quoted::choices).lenient(), field("acceptance", &Quoted::acceptance).lenient());

// Strict: an ask without its type, or with a quote that is not an object, is no ask.
const auto askFields = recordFields<TalviAsk>(field("type", &TalviAsk::type), field("fromOwner", &TalviAsk::fromOwner),
                                              field("quoted", &TalviAsk::quoted));

// The payload is missing from this table because only its text values are kept; payloadOf reads it
// separately.
const auto confirmFields = recordFields<RunnerConfirm>(
    field("action", &RunnerConfirm::action), field("target", &RunnerConfirm::target).lenient().orDefault(QString()));

const auto wordsFields = recordFields<InboxWords>(
    field("headline", &InboxWords::headline).lenient(), field("happened", &InboxWords::happened).lenient(),
    field("recommended", &InboxWords::recommended).lenient(), field("why", &InboxWords::why).lenient(),
    field("confirm", &InboxWords::confirm).lenient(), field("conversation", &InboxWords::conversation).lenient(),
    field("talvi", &InboxWords::talvi).lenient());

// The number a condition is shown under: its index, else its position, plus one. Counted
// without overflow, so the largest index still shows the next number.
QString conditionNumber(const Condition &condition, qsizetype position)
{
    // Index 0 shows as "1", and a condition without an index at position 2 shows as "3". The
    // largest qint64 is raised as unsigned; only negative values are raised as signed, where
    // adding one cannot overflow.
    const qint64 index = condition.index.value_or(position);
    return index >= 0 ? QString::number(quint64(index) + 1) : QString::number(index + 1);
}

// Only text values count; a payload that is not an object is none, but an object without
// any text value is an empty payload.
std::optional<QMap<QString, QString>> payloadOf(const QJsonValue &json)
{
    // A payload of {"words": "Yes", "count": 3} keeps only "words", and {"count": 3} gives an
    // empty map rather than nullopt.
    const QJsonValue payload = json[QLatin1StringView("payload")];
    if (!payload.isObject())
        return std::nullopt;
    QMap<QString, QString> texts;
    const QJsonObject object = payload.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

// Must give the same result as the overload above, but walks the members one by one and so can
// meet a key twice. With "a" given first as "x" and then as 1, the entry is inserted and then
// removed.
std::optional<QMap<QString, QString>> payloadOf(const JsonView &json)
{
    const JsonView payload = json.member("payload");
    if (!payload.isObject())
        return std::nullopt;
    QMap<QString, QString> texts;
    for (const auto &member : payload.members()) {
        // Of a key given twice only the last value counts, text or not.
        const QString key = textFromUtf8(member.key());
        if (member.value().isString())
            texts.insert(key, member.value().toString());
        else
            texts.remove(key);
    }
    return texts;
}

} // namespace

// Narrower than what the inbox item decoder accepts: "run_request", "question" and "share_used"
// are rewritten there but are not known types here.
bool TalviAsk::isKnownType(QStringView type) { return InboxItem::isApprovalRequestType(type); }

// Joins the quoted parts into paragraphs separated by a blank line: the heads, then the
// conditions, then the choices. Gives nothing when no part has text, so a caller never gets an
// empty prompt.
std::optional<QString> TalviAsk::promptText() const
{
    if (!quoted)
        return std::nullopt;
    QStringList lines;
    // The order of this list is the order of the paragraphs.
    for (const auto *head : {&quoted->text, &quoted->goal, &quoted->title, &quoted->summary}) {
        if (auto line = trimmedNonBlank(*head))
            lines.append(*line);
    }
    if (quoted->acceptance) {
        // Positions count conditions that turn out blank too, so the rest keep their numbers: if
        // the first of two without an index is blank, the other is still "Condition 2".
        for (qsizetype position = 0; position < quoted->acceptance->size(); ++position) {
            const Condition &condition = quoted->acceptance->at(position);
            // A condition with both a note and a text gives two paragraphs under the same number.
            for (const auto *part : {&condition.note, &condition.text}) {
                if (auto text = trimmedNonBlank(*part))
                    lines.append(QStringLiteral("Condition ") + conditionNumber(condition, position)
                                 + QStringLiteral(": ") + *text);
            }
        }
    }
    if (quoted->choices) {
        QStringList choices;
        for (const QString &choice : *quoted->choices) {
            if (auto text = trimmedNonBlank(choice))
                choices.append(*text);
        }
        // Tested after the blank choices are dropped, so the heading never stands alone.
        if (!choices.isEmpty())
            lines.append(QStringLiteral("Their choices: ") + choices.join(QStringLiteral(" \u00b7 ")));
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QStringLiteral("\n\n"));
}

std::optional<QString> RunnerConfirm::payloadWords(const std::optional<QMap<QString, QString>> &payload)
{
    if (!payload)
        return std::nullopt;
    // The order sets the preference. A "words" entry that is missing or blank falls through to
    // "answer", so blank "words" beside the answer "Yes" gives "Yes".
    for (const char *key : {"words", "answer"}) {
        const auto found = payload->constFind(QLatin1StringView(key));
        if (found == payload->constEnd())
            continue;
        if (auto words = trimmedNonBlank(*found))
            return words;
    }
    return std::nullopt;
}

// The fallback is returned exactly as passed, without trimming.
QString InboxWords::headlineOr(const QString &fallback) const { return trimmedNonBlank(headline).value_or(fallback); }

std::optional<QString> InboxWords::happenedText() const { return trimmedNonBlank(happened); }

// Unlike InboxItem::decodeList, this does not report unreadable bytes: they give an empty hash, so
// items can still be shown without their words.
QHash<QString, InboxWords> InboxWords::decodeByID(const QByteArray &bytes)
{
    QJsonValue json;
    try {
        json = parseJson(bytes);
    } catch (const DecodeError &) {
        return {};
    }
    QHash<QString, InboxWords> byID;
    // toArray() gives an empty array for anything that is not a list, which also ends in an empty
    // hash.
    for (const QJsonValue element : json.toArray()) {
        const QJsonValue id = element.toObject().value(QLatin1StringView("id"));
        if (!id.isString())
            continue;
        try {
            // A later element with the same id replaces the earlier one. The decode runs before
            // the insert, so an element that fails leaves an earlier entry in place.
            byID.insert(id.toString(), fromJson<InboxWords>(element));
        } catch (const DecodeError &) {
        }
    }
    return byID;
}

void decodeJson(const QJsonValue &json, Condition &value) { conditionFields.decode(json, value); }
void decodeJson(const JsonView &json, Condition &value) { conditionFields.decode(json, value); }
void decodeJson(const QJsonValue &json, Quoted &value) { quotedFields.decode(json, value); }
void decodeJson(const JsonView &json, Quoted &value) { quotedFields.decode(json, value); }
void decodeJson(const QJsonValue &json, TalviAsk &value) { askFields.decode(json, value); }
void decodeJson(const JsonView &json, TalviAsk &value) { askFields.decode(json, value); }

void decodeJson(const QJsonValue &json, RunnerConfirm &value)
{
    confirmFields.decode(json, value);
    // Assigned even when there is no payload, so a reused value does not keep an old one.
    value.payload = payloadOf(json);
}

void decodeJson(const JsonView &json, RunnerConfirm &value)
{
    confirmFields.decode(json, value);
    value.payload = payloadOf(json);
}

QJsonValue encodeJson(const RunnerConfirm &value)
{
    QJsonObject object = confirmFields.encode(value);
    // An absent payload leaves the key out, while an empty one is still written, which keeps the
    // two apart when read back.
    if (value.payload)
        object.insert(QLatin1StringView("payload"), encodeJson(*value.payload));
    return object;
}

void decodeJson(const QJsonValue &json, InboxWords &value) { wordsFields.decode(json, value); }
void decodeJson(const JsonView &json, InboxWords &value) { wordsFields.decode(json, value); }

} // namespace talvo
