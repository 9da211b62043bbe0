/*
 * Lists the JSON keys of the small records a job carries and makes their decoding and encoding
 * functions from those tables.
 */
#include "core/records/jobparts.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

// `kind` travels as text, through the names that `EnumNames` gives it in the header.
const auto waitingFields = recordFields<JobWaiting>(field("kind", &JobWaiting::kind), field("text", &JobWaiting::text),
                                                    field("job", &JobWaiting::job),
                                                    field("reserved", &JobWaiting::reserved));

const auto stalledFields = recordFields<JobStalled>(field("why", &JobStalled::why), field("note", &JobStalled::note));

const auto moveFields = recordFields<JobMove>(field("from", &JobMove::from), field("to", &JobMove::to),
                                              field("why", &JobMove::why), field("date", &JobMove::date));

} // namespace

// Each record pairs with its own table, defined above.
TALVO_JSON_FROM_FIELDS(JobWaiting, waitingFields)
TALVO_JSON_FROM_FIELDS(JobStalled, stalledFields)
TALVO_JSON_FROM_FIELDS(JobMove, moveFields)

} // namespace talvo
