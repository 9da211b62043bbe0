/*
 * Turns the request structs into JSON, mostly through tables that pair each key with a member; the
 * encoders at the end just hand the value to its table. Two bodies need more than a table.
 * JobRunsOnBody is built by hand because it must send a null, and PlanBody adds its job list
 * afterwards because an empty one must be left out. Nothing here decodes, and nothing checks that
 * a combination of optional members makes sense: what the caller set is what is sent.
 */
#include "core/records/api/bodies.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Share = JobRunsOnBody::Share;

const auto titleFields = recordFields<JobTitleBody>(field("title", &JobTitleBody::title));
// Encodes the object that stands under "runsOn" when a job goes to a shared computer.
const auto shareFields = recordFields<Share>(field("talvi", &Share::talvi), field("grant", &Share::grant));
const auto archiveFields = recordFields<JobArchiveBody>(field("archived", &JobArchiveBody::archived));
const auto messageFields = recordFields<JobMessageBody>(field("text", &JobMessageBody::text),
                                                        field("conversation", &JobMessageBody::conversation),
                                                        field("attachments", &JobMessageBody::attachments));
const auto modeFields = recordFields<ModeBody>(field("mode", &ModeBody::mode));
const auto permissionBodyFields = recordFields<PermissionAnswerBody>(field("id", &PermissionAnswerBody::id),
                                                                     field("decision", &PermissionAnswerBody::decision),
                                                                     field("message", &PermissionAnswerBody::message));
const auto planAnswerFields = recordFields<PlanBody::Answer>(field("question", &PlanBody::Answer::question),
                                                             field("option", &PlanBody::Answer::option));
// The members and keys match except for isNew, as "new" is a C++ keyword. `jobs` is absent from
// this table on purpose: encodeJson adds it when it has entries. `attachments` is a plain list, so
// it is written even when empty.
const auto planFields = recordFields<PlanBody>(
    field("said", &PlanBody::said), field("answer", &PlanBody::answer), field("attachments", &PlanBody::attachments),
    field("conversation", &PlanBody::conversation), field("new", &PlanBody::isNew), field("id", &PlanBody::id),
    field("runsOn", &PlanBody::runsOn));
const auto turnTargetFields = recordFields<TurnTarget>(field("conversation", &TurnTarget::conversation));
// Only the set members are written, so a rename sends the title without touching the pin:
// {"title": "x"}.
const auto patchFields = recordFields<ConversationPatchBody>(field("title", &ConversationPatchBody::title),
                                                             field("pinned", &ConversationPatchBody::pinned));
// This table, signedAnswerFields and noticeAnswerFields serve the same endpoint. They stay
// separate because each kind of answer allows and requires different keys.
const auto inboxAnswerFields = recordFields<InboxAnswerBody>(field("answer", &InboxAnswerBody::answer),
                                                             field("done", &InboxAnswerBody::done),
                                                             field("later", &InboxAnswerBody::later));
const auto signedAnswerFields = recordFields<SignedInboxAnswerBody>(
    field("answer", &SignedInboxAnswerBody::answer), field("approval", &SignedInboxAnswerBody::approval));
const auto noticeAnswerFields = recordFields<WatchNoticeAnswerBody>(field("answer", &WatchNoticeAnswerBody::answer),
                                                                    field("later", &WatchNoticeAnswerBody::later));
// Shares its endpoint with defaultAccountFields; the keys tell the two requests apart, "name" here
// and "default" there.
const auto newAccountFields = recordFields<NewAccountBody>(field("agent", &NewAccountBody::agent),
                                                           field("name", &NewAccountBody::name),
                                                           field("payer", &NewAccountBody::payer));
const auto defaultAccountFields = recordFields<DefaultAccountBody>(field("agent", &DefaultAccountBody::agent),
                                                                   field("default", &DefaultAccountBody::isDefault));
const auto reserveFields = recordFields<ReserveBody>(field("lift", &ReserveBody::lift));
const auto codeFields = recordFields<SignInCodeBody>(field("code", &SignInCodeBody::code));
const auto deviceBodyFields =
    recordFields<DeviceBody>(field("name", &DeviceBody::name), field("publicKey", &DeviceBody::publicKey));
// The approval is nested under its own key, not spread flat over the body.
const auto approvalBodyFields = recordFields<ApprovalBody>(field("approval", &ApprovalBody::approval));
const auto failoverFields =
    recordFields<AccountFailoverBody>(field("accountFailover", &AccountFailoverBody::accountFailover));
const auto routineBodyFields = recordFields<RoutineEnabledBody>(field("enabled", &RoutineEnabledBody::enabled));
// An unset config is left out, while a set but empty map is still a value and is written.
const auto pluginBodyFields =
    recordFields<PluginBody>(field("enabled", &PluginBody::enabled), field("config", &PluginBody::config));
// Numbers go out as they are held: a share of 50 is 50 percent and budgetCents 2500 is 25.00, so
// callers convert before filling the struct.
const auto grantFields = recordFields<GrantBody>(
    field("account", &GrantBody::account), field("who", &GrantBody::who), field("share", &GrantBody::share),
    field("budgetCents", &GrantBody::budgetCents), field("resetsDay", &GrantBody::resetsDay));
// With no job set the body is an empty object.
const auto guestStopFields = recordFields<GuestStopBody>(field("job", &GuestStopBody::job));
// Both keys are optional to the encoder; choosing between preset and address is left to the
// caller.
const auto plexumFields =
    recordFields<PlexumSignInBody>(field("preset", &PlexumSignInBody::preset), field("url", &PlexumSignInBody::url));

} // namespace

// The two optional layers give three cases: no outer value writes {"new": true}, an outer value
// holding nothing writes neither key, and an outer value holding "c1" writes {"conversation":
// "c1"}. Mind the layers when calling: std::nullopt empties the outer one and starts a new
// conversation, but an empty std::optional<QString> variable fills the outer one and leaves the
// choice to the runner.
void PlanBody::setConversationTarget(const std::optional<std::optional<QString>> &target)
{
    // Both are cleared first, so a second call can't leave the earlier target beside the new one.
    // `isNew` is never set to false, only true or absent.
    conversation.reset();
    isNew.reset();
    if (!target)
        isNew = true;
    else if (*target)
        conversation = **target;
}

// Written by hand because a table leaves an absent member out, and here the key must be sent as
// null. The share wins if both are set: runsOn "a" with a share sends only the share object.
QJsonValue encodeJson(const JobRunsOnBody &value)
{
    QJsonObject body;
    if (value.share)
        body.insert(QLatin1StringView("runsOn"), encodeJson(*value.share));
    else
        body.insert(QLatin1StringView("runsOn"),
                    value.runsOn ? QJsonValue(*value.runsOn) : QJsonValue(QJsonValue::Null));
    return body;
}

// Starts from the table's object and adds to it. With no jobs the key is missing altogether; with
// one job "j1" the body gains "jobs": ["j1"].
QJsonValue encodeJson(const PlanBody &value)
{
    QJsonObject body = planFields.encode(value);
    if (!value.jobs.isEmpty())
        body.insert(QLatin1StringView("jobs"), encodeJson(value.jobs));
    return body;
}

// The rest is one line per body. A new body needs its struct, its table and its encoder, and a
// member missing from the table is silently not sent.
QJsonValue encodeJson(const JobTitleBody &value) { return titleFields.encode(value); }
// Also called by the JobRunsOnBody encoder above, which finds it through its declaration in the
// header.
QJsonValue encodeJson(const Share &value) { return shareFields.encode(value); }
QJsonValue encodeJson(const JobArchiveBody &value) { return archiveFields.encode(value); }
QJsonValue encodeJson(const JobMessageBody &value) { return messageFields.encode(value); }
QJsonValue encodeJson(const ModeBody &value) { return modeFields.encode(value); }
QJsonValue encodeJson(const PermissionAnswerBody &value) { return permissionBodyFields.encode(value); }
QJsonValue encodeJson(const PlanBody::Answer &value) { return planAnswerFields.encode(value); }
QJsonValue encodeJson(const TurnTarget &value) { return turnTargetFields.encode(value); }
QJsonValue encodeJson(const ConversationPatchBody &value) { return patchFields.encode(value); }
QJsonValue encodeJson(const InboxAnswerBody &value) { return inboxAnswerFields.encode(value); }
QJsonValue encodeJson(const SignedInboxAnswerBody &value) { return signedAnswerFields.encode(value); }
QJsonValue encodeJson(const WatchNoticeAnswerBody &value) { return noticeAnswerFields.encode(value); }
QJsonValue encodeJson(const NewAccountBody &value) { return newAccountFields.encode(value); }
QJsonValue encodeJson(const DefaultAccountBody &value) { return defaultAccountFields.encode(value); }
QJsonValue encodeJson(const ReserveBody &value) { return reserveFields.encode(value); }
QJsonValue encodeJson(const SignInCodeBody &value) { return codeFields.encode(value); }
QJsonValue encodeJson(const DeviceBody &value) { return deviceBodyFields.encode(value); }
QJsonValue encodeJson(const ApprovalBody &value) { return approvalBodyFields.encode(value); }
QJsonValue encodeJson(const AccountFailoverBody &value) { return failoverFields.encode(value); }
QJsonValue encodeJson(const RoutineEnabledBody &value) { return routineBodyFields.encode(value); }
QJsonValue encodeJson(const PluginBody &value) { return pluginBodyFields.encode(value); }
QJsonValue encodeJson(const GrantBody &value) { return grantFields.encode(value); }
QJsonValue encodeJson(const GuestStopBody &value) { return guestStopFields.encode(value); }
QJsonValue encodeJson(const PlexumSignInBody &value) { return plexumFields.encode(value); }

} // namespace talvo
