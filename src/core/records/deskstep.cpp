/*
 * Encodes a DeskStep as JSON from a single table that pairs each key with its member.
 */
#include "core/records/deskstep.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

// The strings are the output keys, so changing one changes what readers of the JSON see.
const auto deskStepFields = recordFields<DeskStep>(field("turn", &DeskStep::turn), field("index", &DeskStep::index),
                                                   field("action", &DeskStep::action), field("text", &DeskStep::text),
                                                   field("state", &DeskStep::state), field("at", &DeskStep::at));

} // namespace

QJsonValue encodeJson(const DeskStep &value) { return deskStepFields.encode(value); }

} // namespace talvo
