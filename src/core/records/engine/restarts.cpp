#include "core/records/engine/restarts.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Entry = Restarts::Entry;

const auto entryFields = recordFields<Entry>(field("message", &Entry::message), field("resumed", &Entry::resumed),
                                             field("planned", &Entry::planned));

} // namespace

void decodeJson(const QJsonValue &json, Restarts::Entry &value)
{
    entryFields.decode(json, value);
}

QJsonValue encodeJson(const Restarts::Entry &value)
{
    return entryFields.encode(value);
}

} // namespace talvo
