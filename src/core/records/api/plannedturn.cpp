/*
 * Decodes the runner's answer to a turn in several passes over one JSON object: first `kind`, then
 * the fields that this kind calls for, then the conversation. PlanResult ends up holding an
 * Asking, a Reply or None.
 */
#include "core/records/api/plannedturn.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

// Holds the one key that must be known before the right table can be chosen.
struct Kind
{
    QString kind;
};

const auto kindFields = recordFields<Kind>(field("kind", &Kind::kind));

using Asking = PlanResult::Asking;
using Reply = PlanResult::Reply;

const auto askingFields = recordFields<Asking>(field("said", &Asking::said), field("question", &Asking::question));

// "jobs" is read strictly: one bad job fails the answer.
const auto replyFields =
    recordFields<Reply>(field("text", &Reply::text).orDefault(QString()), field("jobs", &Reply::started).orDefault({}));

// Read apart from the result and leniently, so a malformed conversation leaves the decoded result
// intact.
struct PlannedConversation
{
    std::optional<QString> conversation;
};

const auto plannedConversationFields =
    recordFields<PlannedConversation>(field("conversation", &PlannedConversation::conversation).lenient());

template<class Json>
void decodeResult(const Json &json, PlanResult &value)
{
    Kind kind;
    kindFields.decode(json, kind);
    // `value` is assigned only after the fields have decoded, so a failure leaves the caller's
    // result as it was.
    if (kind.kind == QLatin1StringView("question")) {
        Asking asking;
        askingFields.decode(json, asking);
        value.value = std::move(asking);
    } else if (kind.kind == QLatin1StringView("reply") || kind.kind == QLatin1StringView("plan")) {
        // "plan" and "reply" share one shape; {"kind":"plan"} alone gives a Reply with empty text
        // and no jobs.
        Reply reply;
        replyFields.decode(json, reply);
        value.value = std::move(reply);
    } else {
        // An unknown kind is not an error and gives None, whereas an object without a text `kind`
        // has already failed above.
        value.value = PlanResult::None{};
    }
}

template<class Json>
void decodeTurn(const Json &json, PlannedTurn &value)
{
    // Filled locally and moved out at the end, so a throw midway never leaves the caller with half
    // a turn.
    PlannedTurn turn;
    decodeResult(json, turn.result);
    PlannedConversation conversation;
    plannedConversationFields.decode(json, conversation);
    turn.conversation = std::move(conversation.conversation);
    value = std::move(turn);
}

} // namespace

void decodeJson(const QJsonValue &json, PlanResult &value) { decodeResult(json, value); }

void decodeJson(const JsonView &json, PlanResult &value) { decodeResult(json, value); }

void decodeJson(const QJsonValue &json, PlannedTurn &value) { decodeTurn(json, value); }

void decodeJson(const JsonView &json, PlannedTurn &value) { decodeTurn(json, value); }

} // namespace talvo
