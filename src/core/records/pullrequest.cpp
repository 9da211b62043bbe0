#include "core/records/pullrequest.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using P = PullRequestStatus;

const auto statusFields = recordFields<P>(field("state", &P::state), field("reviewDecision", &P::reviewDecision),
                                          field("base", &P::base), field("mergedAt", &P::mergedAt),
                                          field("checkedAt", &P::checkedAt), field("head", &P::head));

const auto stageFields =
    recordFields<JobStage>(field("id", &JobStage::id), field("title", &JobStage::title),
                           field("state", &JobStage::state), field("detail", &JobStage::detail),
                           field("reason", &JobStage::reason));

} // namespace

void decodeJson(const QJsonValue &json, PullRequestStatus &value)
{
    statusFields.decode(json, value);
}

QJsonValue encodeJson(const PullRequestStatus &value)
{
    return statusFields.encode(value);
}

void decodeJson(const QJsonValue &json, JobStage &value)
{
    stageFields.decode(json, value);
}

QJsonValue encodeJson(const JobStage &value)
{
    return stageFields.encode(value);
}

} // namespace talvo
