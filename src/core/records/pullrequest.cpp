/*
 * Ties the JSON keys of a pull request's status and of a pipeline stage to the struct members that
 * hold them. Each field table is handed to TALVO_JSON_FROM_FIELDS with its record type, so a new
 * member also needs an entry in its table to get a JSON key.
 */
#include "core/records/pullrequest.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using PullStatus = PullRequestStatus;

const auto pullStatusFields =
    recordFields<PullStatus>(field("state", &PullStatus::state), field("reviewDecision", &PullStatus::reviewDecision),
                             field("base", &PullStatus::base), field("mergedAt", &PullStatus::mergedAt),
                             field("checkedAt", &PullStatus::checkedAt), field("head", &PullStatus::head));

const auto stageFields = recordFields<JobStage>(field("id", &JobStage::id), field("title", &JobStage::title),
                                                field("state", &JobStage::state), field("detail", &JobStage::detail),
                                                field("reason", &JobStage::reason));

} // namespace

TALVO_JSON_FROM_FIELDS(PullRequestStatus, pullStatusFields)
TALVO_JSON_FROM_FIELDS(JobStage, stageFields)

} // namespace talvo
