/*
 * Codes the audit state of the GitHub issue work as JSON through key-to-member tables, with
 * retries and choices coded by tables of their own inside it. The rest of IssueSync, such as its
 * callbacks and task handle, has no table and is not coded.
 */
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

TALVO_JSON_FROM_FIELDS(IssueSync::Retry, retryFields)
TALVO_JSON_FROM_FIELDS(IssueSync::Choice, choiceFields)
TALVO_JSON_FROM_FIELDS(IssueSync::AuditState, auditStateFields)

} // namespace talvo
