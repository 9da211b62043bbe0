/*
 * Converts the use records to and from JSON through two key tables; the inner one serves the value
 * under "stamps" in the outer one.
 */
#include "core/records/plexumuse.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using UseStamps = PlexumUse::Stamps;

const auto stampsFields = recordFields<UseStamps>(field("commits", &UseStamps::commits),
                                                  field("stamped", &UseStamps::stamped),
                                                  field("sessions", &UseStamps::sessions));

// The quoted keys are the JSON form, so renaming a member is harmless to stored data while its key
// stays.
const auto useFields = recordFields<PlexumUse>(
    field("connected", &PlexumUse::connected), field("calls", &PlexumUse::calls), field("rounds", &PlexumUse::rounds),
    field("reminded", &PlexumUse::reminded), field("stamps", &PlexumUse::stamps), field("author", &PlexumUse::author));

} // namespace

TALVO_JSON_FROM_FIELDS(PlexumUse::Stamps, stampsFields)
TALVO_JSON_FROM_FIELDS(PlexumUse, useFields)

} // namespace talvo
