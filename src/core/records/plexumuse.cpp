#include "core/records/plexumuse.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using S = PlexumUse::Stamps;

const auto stampsFields =
    recordFields<S>(field("commits", &S::commits), field("stamped", &S::stamped), field("sessions", &S::sessions));

const auto useFields = recordFields<PlexumUse>(
    field("connected", &PlexumUse::connected), field("calls", &PlexumUse::calls), field("rounds", &PlexumUse::rounds),
    field("reminded", &PlexumUse::reminded), field("stamps", &PlexumUse::stamps), field("author", &PlexumUse::author));

} // namespace

void decodeJson(const QJsonValue &json, PlexumUse::Stamps &value)
{
    stampsFields.decode(json, value);
}

QJsonValue encodeJson(const PlexumUse::Stamps &value)
{
    return stampsFields.encode(value);
}

void decodeJson(const QJsonValue &json, PlexumUse &value)
{
    useFields.decode(json, value);
}

QJsonValue encodeJson(const PlexumUse &value)
{
    return useFields.encode(value);
}

} // namespace talvo
