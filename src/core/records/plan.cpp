/*
 * Converts plans and the records inside them to and from JSON. Each record has a key table, and
 * most get their conversions from it through the macro. Plan and Plan::Dispatch are written out
 * instead: the table handles the other keys, then readMode or writeMode handles `mode` on the same
 * object. A new field needs an entry in its record's table to reach the JSON.
 */
#include "core/records/plan.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using namespace Qt::StringLiterals;

using Q = Plan::Question;

const auto planQuestionFields =
    recordFields<Q>(field("text", &Q::text), field("options", &Q::options), field("details", &Q::details).writeNull(),
                    field("recommended", &Q::recommended).writeNull(), field("plan", &Q::plan).writeNull());

// The members belong to the base Plan::Question, so a field added there needs an entry in both
// question tables. They differ only in writeNull.
const auto questionFields = recordFields<Question>(field("text", &Q::text), field("options", &Q::options),
                                                   field("details", &Q::details), field("recommended", &Q::recommended),
                                                   field("plan", &Q::plan));

using D = Plan::Dispatch;

// `mode` is read by hand (readMode below).
const auto dispatchFields = recordFields<D>(
    field("agent", &D::agent), field("account", &D::account), field("repo", &D::repo),
    field("baseBranch", &D::baseBranch), field("pr", &D::pr), field("issue", &D::issue), field("epic", &D::epic),
    field("kind", &D::kind), field("title", &D::title), field("task", &D::task), field("inputs", &D::inputs),
    field("rounds", &D::rounds), field("check", &D::check), field("complexity", &D::complexity),
    field("startWhen", &D::startWhen), field("reads", &D::reads));

const auto moveFields = recordFields<Plan::Move>(
    field("agent", &Plan::Move::agent), field("account", &Plan::Move::account), field("model", &Plan::Move::model));

using S = Plan::Setting;

const auto settingFields = recordFields<S>(field("agent", &S::agent), field("model", &S::model),
                                           field("effort", &S::effort), field("complexEffort", &S::complexEffort),
                                           field("maxRunning", &S::maxRunning), field("account", &S::account),
                                           field("lift", &S::lift));

using L = Plan::Lookup;

const auto lookupFields = recordFields<L>(field("tool", &L::tool), field("repo", &L::repo), field("ref", &L::ref),
                                          field("query", &L::query), field("path", &L::path),
                                          field("startLine", &L::startLine), field("endLine", &L::endLine),
                                          field("number", &L::number), field("url", &L::url));

using P = Plan;

// `mode` is read by hand (readMode below).
const auto planFields =
    recordFields<P>(field("action", &P::action), field("reply", &P::reply), field("dispatches", &P::dispatches),
                    field("question", &P::question), field("jobs", &P::jobs), field("all", &P::all),
                    field("move", &P::move), field("decision", &P::decision), field("message", &P::message),
                    field("setting", &P::setting), field("item", &P::item), field("option", &P::option),
                    field("answer", &P::answer), field("lookups", &P::lookups), field("details", &P::details));

// A plan's permission mode is read as text: an unknown mode asks, so that a mode the
// runner adds never lets an agent do more than the user agreed to.
void readMode(const QJsonObject &object, std::optional<PermissionMode> &mode)
{
    // Reading a text rather than the enum keeps an unknown word at hand for the fallback below.
    std::optional<QString> text;
    try {
        decodeJson(object.value("mode"_L1), text);
    } catch (DecodeError &error) {
        // This key is read outside the tables, so its name is put on the error here before the
        // error goes on to the caller.
        error.prependKey("mode"_L1);
        throw;
    }
    // Clears a mode left from earlier use of the record. Then no text leaves it empty, "plan"
    // gives plan, and an unknown "turbo" gives ask.
    mode.reset();
    if (text)
        mode = enumFromRaw<PermissionMode>(*text).value_or(PermissionMode::ask);
}

// An absent mode writes no key at all. A mode that was read as ask from an unknown word is written
// as "ask"; the first word isn't kept.
void writeMode(const std::optional<PermissionMode> &mode, QJsonObject &object)
{
    if (mode)
        object.insert("mode"_L1, encodeJson(*mode));
}

// Refuses anything but an object up front, because toObject would turn an array, a text or null
// into an empty object and hide the wrong type.
QJsonObject objectOf(const QJsonValue &json)
{
    if (!json.isObject())
        throwWrongType(json, "an object");
    return json.toObject();
}

} // namespace

void decodeJson(const QJsonValue &json, Plan &value)
{
    const QJsonObject object = objectOf(json);
    // The fields are filled before the mode is read, so an error from readMode leaves value partly
    // changed; don't use it after a failure.
    planFields.decodeObject(object, value);
    readMode(object, value.mode);
}

QJsonValue encodeJson(const Plan &value)
{
    QJsonObject object = planFields.encode(value);
    writeMode(value.mode, object);
    return object;
}

TALVO_JSON_FROM_FIELDS(Plan::Question, planQuestionFields)

void decodeJson(const QJsonValue &json, Plan::Dispatch &value)
{
    // A dispatch carries its own mode, read from its own object; the mode of the plan around it is
    // not copied in.
    const QJsonObject object = objectOf(json);
    dispatchFields.decodeObject(object, value);
    readMode(object, value.mode);
}

QJsonValue encodeJson(const Plan::Dispatch &value)
{
    QJsonObject object = dispatchFields.encode(value);
    writeMode(value.mode, object);
    return object;
}

TALVO_JSON_FROM_FIELDS(Plan::Move, moveFields)
TALVO_JSON_FROM_FIELDS(Plan::Setting, settingFields)
TALVO_JSON_FROM_FIELDS(Plan::Lookup, lookupFields)
TALVO_JSON_FROM_FIELDS(Question, questionFields)

} // namespace talvo
