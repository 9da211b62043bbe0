/*
 * Ties the members of the Xcode Cloud record to their JSON names in one table, from which the
 * macro at the end makes the JSON functions.
 */
#include "core/records/xcodecloud.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using X = XcodeCloud;

// No field is marked lenient or given a default here.
const auto xcodeCloudFields =
    recordFields<X>(field("head", &X::head), field("state", &X::state), field("details", &X::details),
                    field("conflict", &X::conflict), field("checkedAt", &X::checkedAt), field("rounds", &X::rounds),
                    field("handedOff", &X::handedOff), field("problem", &X::problem), field("stops", &X::stops));

} // namespace

TALVO_JSON_FROM_FIELDS(XcodeCloud, xcodeCloudFields)

} // namespace talvo
