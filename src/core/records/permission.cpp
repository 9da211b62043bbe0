#include "core/records/permission.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto askedFields = recordFields<Permission::Asked>(field("question", &Permission::Asked::question));

const auto permissionFields = recordFields<Permission>(
    field("id", &Permission::id), field("tool", &Permission::tool), field("title", &Permission::title),
    field("detail", &Permission::detail), field("rule", &Permission::rule), field("always", &Permission::always),
    field("question", &Permission::question));

} // namespace

void decodeJson(const QJsonValue &json, Permission::Asked &value)
{
    askedFields.decode(json, value);
}

QJsonValue encodeJson(const Permission::Asked &value)
{
    return askedFields.encode(value);
}

void decodeJson(const QJsonValue &json, Permission &value)
{
    permissionFields.decode(json, value);
}

QJsonValue encodeJson(const Permission &value)
{
    return permissionFields.encode(value);
}

} // namespace talvo
