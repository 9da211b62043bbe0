/*
 * Ties a permission request, and the question it may carry, to their JSON keys, one table each,
 * and defines both directions of conversion from them.
 */
#include "core/records/api/runnerpermission.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Asked = RunnerPermission::Asked;

const auto askedFields = recordFields<Asked>(field("question", &Asked::question));

// The key "question" occurs at two levels: here it holds an Asked object, whose own "question"
// holds the text.
const auto permissionFields =
    recordFields<RunnerPermission>(field("id", &RunnerPermission::id), field("tool", &RunnerPermission::tool),
                                   field("title", &RunnerPermission::title), field("detail", &RunnerPermission::detail),
                                   field("rule", &RunnerPermission::rule), field("always", &RunnerPermission::always),
                                   field("question", &RunnerPermission::question));

} // namespace

TALVO_JSON_FROM_FIELDS(Asked, askedFields)
TALVO_JSON_FROM_FIELDS(RunnerPermission, permissionFields)

} // namespace talvo
