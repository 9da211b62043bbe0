/*
 * Reads the runner's workspace membership and its pinned owner keys from JSON. One constant table
 * per struct pairs each JSON key with the member it fills. The QJsonValue and JsonView overloads
 * of decodeJson both go through the same table, so the two kinds of input accept the same keys and
 * cannot drift apart.
 */
#include "core/records/sphere/spheremembership.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto delegationFields = recordFields<SphereMembership::Delegation>(
    field("scope", &SphereMembership::Delegation::scope), field("expiresAt", &SphereMembership::Delegation::expiresAt));

const auto cardFields = recordFields<SphereMembership::Card>(field("name", &SphereMembership::Card::name));

// Only state and owner are plain members, so {"state":"joined","owner":"ann"} is enough for a
// record, with the other members empty. A member added to the struct stays unread until it has an
// entry here.
const auto membershipFields = recordFields<SphereMembership>(
    field("state", &SphereMembership::state), field("url", &SphereMembership::url),
    field("sphere", &SphereMembership::sphere), field("talviId", &SphereMembership::talviId),
    field("owner", &SphereMembership::owner), field("lastError", &SphereMembership::lastError),
    field("delegation", &SphereMembership::delegation), field("sealing", &SphereMembership::sealing),
    field("accepts", &SphereMembership::accepts), field("card", &SphereMembership::card));

// verified is optional so that a missing answer stays distinct from false.
const auto pinFields =
    recordFields<SpherePin>(field("owner", &SpherePin::owner), field("fingerprint", &SpherePin::fingerprint),
                            field("changedTo", &SpherePin::changedTo), field("verified", &SpherePin::verified));

} // namespace

void decodeJson(const QJsonValue &json, SphereMembership::Delegation &value) { delegationFields.decode(json, value); }

void decodeJson(const JsonView &json, SphereMembership::Delegation &value) { delegationFields.decode(json, value); }

void decodeJson(const QJsonValue &json, SphereMembership::Card &value) { cardFields.decode(json, value); }

void decodeJson(const JsonView &json, SphereMembership::Card &value) { cardFields.decode(json, value); }

void decodeJson(const QJsonValue &json, SphereMembership &value) { membershipFields.decode(json, value); }

void decodeJson(const JsonView &json, SphereMembership &value) { membershipFields.decode(json, value); }

void decodeJson(const QJsonValue &json, SpherePin &value) { pinFields.decode(json, value); }

void decodeJson(const JsonView &json, SpherePin &value) { pinFields.decode(json, value); }

} // namespace talvo
