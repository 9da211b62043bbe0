#include "core/records/account.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto accountFields = recordFields<Account>(field("id", &Account::id), field("agent", &Account::agent),
                                                 field("name", &Account::name), field("payer", &Account::payer),
                                                 field("home", &Account::home));

// Inside an account state the account's keys stand flat beside the usage keys; the runner
// may leave out the payer and never sends a home here.
const auto flatAccountFields = recordFields<Account>(field("id", &Account::id), field("agent", &Account::agent),
                                                     field("name", &Account::name),
                                                     field("payer", &Account::payer).orDefault(QString()));

// Two keys differ from the field names: "reserveLiftedUntil" and "signedIn".
const auto accountStateFields = recordFields<AccountState>(
    field("label", &AccountState::label), field("fiveHour", &AccountState::fiveHour),
    field("sevenDay", &AccountState::sevenDay), field("fiveHourResets", &AccountState::fiveHourResets),
    field("sevenDayResets", &AccountState::sevenDayResets), field("running", &AccountState::running).orDefault(0),
    field("fullUntil", &AccountState::fullUntil), field("plexum", &AccountState::plexum),
    field("plexumJobs", &AccountState::plexumJobs).orDefault(0),
    field("plexumUsed", &AccountState::plexumUsed).orDefault(0),
    field("reserveLiftedUntil", &AccountState::reserveLifted), field("signedIn", &AccountState::runnerSignedIn));

} // namespace

TALVO_JSON_FROM_FIELDS(Account, accountFields)

namespace {

// `object` is a QJsonObject or a JsonView of an object.
template<class Object>
void decodeState(const Object &object, AccountState &value)
{
    AccountState decoded;
    flatAccountFields.decodeObject(object, decoded.account);
    accountStateFields.decodeObject(object, decoded);
    value = std::move(decoded);
}

} // namespace

void decodeJson(const QJsonValue &json, AccountState &value)
{
    if (!json.isObject())
        throwWrongType(json, "an object");
    decodeState(json.toObject(), value);
}

void decodeJson(const JsonView &json, AccountState &value)
{
    if (!json.isObject())
        throwWrongType(json, "an object");
    decodeState(json, value);
}

} // namespace talvo
