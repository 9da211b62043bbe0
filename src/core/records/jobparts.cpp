#include "core/records/jobparts.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto waitingFields =
    recordFields<JobWaiting>(field("kind", &JobWaiting::kind), field("text", &JobWaiting::text),
                             field("job", &JobWaiting::job), field("reserved", &JobWaiting::reserved));

const auto stalledFields = recordFields<JobStalled>(field("why", &JobStalled::why), field("note", &JobStalled::note));

const auto moveFields = recordFields<JobMove>(field("from", &JobMove::from), field("to", &JobMove::to),
                                              field("why", &JobMove::why), field("date", &JobMove::date));

} // namespace

void decodeJson(const QJsonValue &json, JobWaiting &value)
{
    waitingFields.decode(json, value);
}

QJsonValue encodeJson(const JobWaiting &value)
{
    return waitingFields.encode(value);
}

void decodeJson(const QJsonValue &json, JobStalled &value)
{
    stalledFields.decode(json, value);
}

QJsonValue encodeJson(const JobStalled &value)
{
    return stalledFields.encode(value);
}

void decodeJson(const QJsonValue &json, JobMove &value)
{
    moveFields.decode(json, value);
}

QJsonValue encodeJson(const JobMove &value)
{
    return moveFields.encode(value);
}

} // namespace talvo
