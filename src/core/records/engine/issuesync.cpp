#include "core/records/engine/issuesync.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Retry = IssueSync::Retry;
using Choice = IssueSync::Choice;
using AuditState = IssueSync::AuditState;

const auto retryFields = recordFields<Retry>(field("transition", &Retry::transition),
                                             field("failures", &Retry::failures), field("after", &Retry::after));

const auto choiceFields = recordFields<Choice>(field("use", &Choice::use));

const auto auditStateFields = recordFields<AuditState>(
    field("day", &AuditState::day), field("outgoing", &AuditState::outgoing), field("retries", &AuditState::retries),
    field("choices", &AuditState::choices), field("asked", &AuditState::asked));

} // namespace

void decodeJson(const QJsonValue &json, IssueSync::Retry &value)
{
    retryFields.decode(json, value);
}

QJsonValue encodeJson(const IssueSync::Retry &value)
{
    return retryFields.encode(value);
}

void decodeJson(const QJsonValue &json, IssueSync::Choice &value)
{
    choiceFields.decode(json, value);
}

QJsonValue encodeJson(const IssueSync::Choice &value)
{
    return choiceFields.encode(value);
}

void decodeJson(const QJsonValue &json, IssueSync::AuditState &value)
{
    auditStateFields.decode(json, value);
}

QJsonValue encodeJson(const IssueSync::AuditState &value)
{
    return auditStateFields.encode(value);
}

} // namespace talvo
