/*
 * Reads and writes permissions as JSON by key tables; the question inside a permission goes
 * through the table of its own record.
 */
#include "core/records/permission.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto askedFields = recordFields<Permission::Asked>(field("question", &Permission::Asked::question));

// `always` is a text here, not the PermissionDecision of the same name.
const auto permissionFields = recordFields<Permission>(
    field("id", &Permission::id), field("tool", &Permission::tool), field("title", &Permission::title),
    field("detail", &Permission::detail), field("rule", &Permission::rule), field("always", &Permission::always),
    field("question", &Permission::question));

} // namespace

TALVO_JSON_FROM_FIELDS(Permission::Asked, askedFields)
TALVO_JSON_FROM_FIELDS(Permission, permissionFields)

} // namespace talvo
