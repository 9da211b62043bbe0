#pragma once

// The small JSON bodies that the runner calls send. A field left absent is left out of
// the body, never sent as null; the one exception is `runsOn` of the job's runs-on body.

#include "core/records/api/approval.h"
#include "core/records/api/runnermode.h"
#include "core/records/permission.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

class QJsonValue;

namespace talvo {

// PATCH v1/jobs/<id>: the job's title.
struct JobTitleBody
{
    QString title;
};

// PATCH v1/jobs/<id>: where the job runs. The body always holds exactly one key, "runsOn":
// the share object when there is one, else the text, else null.
struct JobRunsOnBody
{
    // A member's computer and the grant of a lent account, from the sharing records.
    struct Share
    {
        QString talvi;
        QString grant;
    };

    std::optional<QString> runsOn;
    std::optional<Share> share;
};

// POST v1/jobs/<id>/archive
struct JobArchiveBody
{
    bool archived = false;
};

// POST v1/jobs/<id>/messages. `conversation` is a flag, not a conversation id.
struct JobMessageBody
{
    QString text;
    std::optional<bool> conversation;
    std::optional<QList<QString>> attachments;
};

// POST v1/jobs/<id>/mode and PUT v1/settings/permissions
struct ModeBody
{
    RunnerMode mode = RunnerMode::ask;
};

// POST v1/jobs/<id>/permission: the answer to the agent's permission request.
struct PermissionAnswerBody
{
    QString id;
    PermissionDecision decision = PermissionDecision::deny;
    std::optional<QString> message;
};

// POST v1/plans: the user's message.
struct PlanBody
{
    // The answer to the question the assistant asked.
    struct Answer
    {
        QString question;
        QString option;
    };

    QString said;
    std::optional<Answer> answer;
    QList<QString> attachments; // always sent, [] when there are none
    std::optional<QString> conversation;
    std::optional<bool> isNew; // key "new"
    std::optional<QString> id;
    std::optional<QString> runsOn; // left out when absent, unlike the job's runs-on body
    QList<QString> jobs; // left out when empty

    // The conversation the message goes into: no target at all starts a new conversation
    // ("new": true), an empty target leaves the choice to the runner, an id names one.
    void setConversationTarget(const std::optional<std::optional<QString>> &target);
};

// POST v1/plans/cancel and POST v1/conversation/stop
struct TurnTarget
{
    QString conversation;
};

// PATCH v1/conversations/<id>
struct ConversationPatchBody
{
    std::optional<QString> title;
    std::optional<bool> pinned;
};

// POST v1/inbox/<id>/answer, as the feed answers an item.
struct InboxAnswerBody
{
    std::optional<QString> answer;
    std::optional<bool> done;
    std::optional<QDateTime> later;
};

// POST v1/inbox/<id>/answer with an answer signed by this computer.
struct SignedInboxAnswerBody
{
    QString answer;
    Approval approval;
};

// POST v1/inbox/<id>/answer for a watch notice.
struct WatchNoticeAnswerBody
{
    std::optional<QString> answer;
    std::optional<QDateTime> later;
};

// POST v1/accounts: a new account.
struct NewAccountBody
{
    QString agent;
    QString name;
    std::optional<QString> payer;
};

// POST v1/accounts: the default account of an agent.
struct DefaultAccountBody
{
    QString agent;
    bool isDefault = false; // key "default"
};

// POST v1/accounts/<id>/reserve
struct ReserveBody
{
    bool lift = false;
};

// POST v1/accounts/<id>/sign-in: the code the user pasted.
struct SignInCodeBody
{
    QString code;
};

// POST v1/devices
struct DeviceBody
{
    QString name;
    QString publicKey;
};

// DELETE v1/devices/<id> and the second DELETE v1/connections/<id>
struct ApprovalBody
{
    Approval approval;
};

// PUT v1/settings/jobs
struct AccountFailoverBody
{
    bool accountFailover = false;
};

// PATCH v1/routines/<id>: pause (false) or resume (true).
struct RoutineEnabledBody
{
    bool enabled = false;
};

// PUT v1/talvid/plugins/<id>. `config` is a flat object of texts.
struct PluginBody
{
    bool enabled = false;
    std::optional<QMap<QString, QString>> config;
};

// PUT v1/talvid/sharing/grants: one grant; money in cents, the share in percent.
struct GrantBody
{
    QString account;
    QString who;
    qint64 share = 0;
    qint64 budgetCents = 0;
    qint64 resetsDay = 0;
};

// POST v1/talvid/sharing/mac/stop
struct GuestStopBody
{
    std::optional<QString> job;
};

// POST v1/plexum/sign-in: a preset by its id, or a custom server by its address.
struct PlexumSignInBody
{
    std::optional<QString> preset;
    std::optional<QUrl> url;
};

QJsonValue encodeJson(const JobTitleBody &value);
QJsonValue encodeJson(const JobRunsOnBody::Share &value);
QJsonValue encodeJson(const JobRunsOnBody &value);
QJsonValue encodeJson(const JobArchiveBody &value);
QJsonValue encodeJson(const JobMessageBody &value);
QJsonValue encodeJson(const ModeBody &value);
QJsonValue encodeJson(const PermissionAnswerBody &value);
QJsonValue encodeJson(const PlanBody::Answer &value);
QJsonValue encodeJson(const PlanBody &value);
QJsonValue encodeJson(const TurnTarget &value);
QJsonValue encodeJson(const ConversationPatchBody &value);
QJsonValue encodeJson(const InboxAnswerBody &value);
QJsonValue encodeJson(const SignedInboxAnswerBody &value);
QJsonValue encodeJson(const WatchNoticeAnswerBody &value);
QJsonValue encodeJson(const NewAccountBody &value);
QJsonValue encodeJson(const DefaultAccountBody &value);
QJsonValue encodeJson(const ReserveBody &value);
QJsonValue encodeJson(const SignInCodeBody &value);
QJsonValue encodeJson(const DeviceBody &value);
QJsonValue encodeJson(const ApprovalBody &value);
QJsonValue encodeJson(const AccountFailoverBody &value);
QJsonValue encodeJson(const RoutineEnabledBody &value);
QJsonValue encodeJson(const PluginBody &value);
QJsonValue encodeJson(const GrantBody &value);
QJsonValue encodeJson(const GuestStopBody &value);
QJsonValue encodeJson(const PlexumSignInBody &value);

} // namespace talvo
