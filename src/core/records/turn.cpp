#include "core/records/turn.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto turnFields = recordFields<Turn>(field("id", &Turn::id), field("date", &Turn::date),
                                           field("who", &Turn::who), field("text", &Turn::text),
                                           field("jobs", &Turn::jobs), field("voice", &Turn::voice),
                                           field("details", &Turn::details),
                                           field("conversation", &Turn::conversation));

} // namespace

void decodeJson(const QJsonValue &json, Turn &value)
{
    turnFields.decode(json, value);
}

QJsonValue encodeJson(const Turn &value)
{
    return turnFields.encode(value);
}

} // namespace talvo
