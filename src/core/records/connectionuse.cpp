/*
 * Pairs the members of a connection use with their JSON keys in one field list, which the macro
 * below takes to supply the type's JSON coding.
 */
#include "core/records/connectionuse.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using C = ConnectionUse;

const auto connectionUseFields = recordFields<C>(
    field("job", &C::job), field("connection", &C::connection), field("tool", &C::tool), field("access", &C::access),
    field("allowed", &C::allowed), field("secret", &C::secret), field("host", &C::host), field("date", &C::date));

} // namespace

TALVO_JSON_FROM_FIELDS(ConnectionUse, connectionUseFields)

} // namespace talvo
