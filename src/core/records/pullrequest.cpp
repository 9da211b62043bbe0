#include "core/records/pullrequest.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using P = PullRequestStatus;

const auto statusFields = recordFields<P>(field("state", &P::state), field("reviewDecision", &P::reviewDecision),
                                          field("base", &P::base), field("mergedAt", &P::mergedAt),
                                          field("checkedAt", &P::checkedAt), field("head", &P::head));

const auto stageFields = recordFields<JobStage>(field("id", &JobStage::id), field("title", &JobStage::title),
                                                field("state", &JobStage::state), field("detail", &JobStage::detail),
                                                field("reason", &JobStage::reason));

} // namespace

TALVO_JSON_FROM_FIELDS(PullRequestStatus, statusFields)
TALVO_JSON_FROM_FIELDS(JobStage, stageFields)

} // namespace talvo
