#include "core/records/turn.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto turnFields = recordFields<Turn>(field("id", &Turn::id), field("date", &Turn::date), field("who", &Turn::who),
                                           field("text", &Turn::text), field("jobs", &Turn::jobs),
                                           field("voice", &Turn::voice), field("details", &Turn::details),
                                           field("conversation", &Turn::conversation));

} // namespace

TALVO_JSON_FROM_FIELDS(Turn, turnFields)

} // namespace talvo
