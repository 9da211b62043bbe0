/*
 * Converts Outgoing records to and from JSON through one table that pairs each key with its
 * member, so reading and writing share the same names.
 */
#include "core/records/outgoing.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto outgoingFields = recordFields<Outgoing>(field("action", &Outgoing::action), field("repo", &Outgoing::repo),
                                                   field("id", &Outgoing::id), field("branch", &Outgoing::branch),
                                                   field("date", &Outgoing::date));

} // namespace

// An action travels as its bare text, not as an object, so one unknown here decodes and encodes
// unchanged.
void decodeJson(const QJsonValue &json, Outgoing::Action &value) { decodeJson(json, value.rawValue); }

void decodeJson(const JsonView &json, Outgoing::Action &value) { decodeJson(json, value.rawValue); }

QJsonValue encodeJson(const Outgoing::Action &value) { return value.rawValue; }

TALVO_JSON_FROM_FIELDS(Outgoing, outgoingFields)

} // namespace talvo
