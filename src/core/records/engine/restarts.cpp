/*
 * Codes one restart entry as JSON through a table of its three optional members; the map that
 * holds the entries has no table here.
 */
#include "core/records/engine/restarts.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Entry = Restarts::Entry;

const auto entryFields = recordFields<Entry>(field("message", &Entry::message), field("resumed", &Entry::resumed),
                                             field("planned", &Entry::planned));

} // namespace

TALVO_JSON_FROM_FIELDS(Restarts::Entry, entryFields)

} // namespace talvo
