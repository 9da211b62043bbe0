#include "core/records/sphere/spheremembership.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Membership = SphereMembership;

const auto delegationFields = recordFields<Membership::Delegation>(field("scope", &Membership::Delegation::scope),
                                                                   field("expiresAt", &Membership::Delegation::expiresAt));

const auto cardFields = recordFields<Membership::Card>(field("name", &Membership::Card::name));

const auto membershipFields = recordFields<Membership>(
    field("state", &Membership::state), field("url", &Membership::url), field("sphere", &Membership::sphere),
    field("talviId", &Membership::talviId), field("owner", &Membership::owner),
    field("lastError", &Membership::lastError), field("delegation", &Membership::delegation),
    field("sealing", &Membership::sealing), field("accepts", &Membership::accepts), field("card", &Membership::card));

} // namespace

TALVO_JSON_FROM_FIELDS(SphereMembership::Delegation, delegationFields)
TALVO_JSON_FROM_FIELDS(SphereMembership::Card, cardFields)
TALVO_JSON_FROM_FIELDS(SphereMembership, membershipFields)

} // namespace talvo
