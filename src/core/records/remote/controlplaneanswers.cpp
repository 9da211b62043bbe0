/*
 * Ties the JSON keys of the control-plane service's answers to their records. Small tables
 * describe the parts, such as account and endpoint, and larger records hold those parts as
 * members: a registration contains an installation, which may contain both. The macros at the end
 * pair each table with its record type, so a record needs its table here as well as its
 * declarations in the header.
 */
#include "core/records/remote/controlplaneanswers.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Evicted = ControlPlaneRegistration::Evicted;

const auto signInOptionsFields =
    recordFields<ControlPlaneSignInOptions>(field("providers", &ControlPlaneSignInOptions::providers),
                                            field("workspaces", &ControlPlaneSignInOptions::workspaces));

const auto signInFields = recordFields<ControlPlaneSignIn>(field("url", &ControlPlaneSignIn::url),
                                                           field("state", &ControlPlaneSignIn::state));

const auto accountFields = recordFields<ControlPlaneAccount>(field("provider", &ControlPlaneAccount::provider),
                                                             field("domain", &ControlPlaneAccount::domain));

// All three dates in these records, here and in the installation below, are marked
// withFractionalSeconds, while the date fields of records such as PullRequestStatus are not. The
// marking belongs to the field, so each date needs its own.
const auto endpointFields = recordFields<ControlPlaneEndpoint>(
    field("hostname", &ControlPlaneEndpoint::hostname), field("tunnelId", &ControlPlaneEndpoint::tunnelId),
    field("createdAt", &ControlPlaneEndpoint::createdAt).withFractionalSeconds());

// The account, lastSeenAt and endpoint members are optional in the struct, whereas the id, name,
// platform and createdAt are plain values.
const auto installationFields = recordFields<ControlPlaneInstallation>(
    field("id", &ControlPlaneInstallation::id), field("account", &ControlPlaneInstallation::account),
    field("name", &ControlPlaneInstallation::name), field("platform", &ControlPlaneInstallation::platform),
    field("createdAt", &ControlPlaneInstallation::createdAt).withFractionalSeconds(),
    field("lastSeenAt", &ControlPlaneInstallation::lastSeenAt).withFractionalSeconds(),
    field("endpoint", &ControlPlaneInstallation::endpoint));

const auto tunnelTokenFields = recordFields<ControlPlaneTunnelToken>(
    field("token", &ControlPlaneTunnelToken::token), field("hostname", &ControlPlaneTunnelToken::hostname));

// The alias above lets the nested type be named by one plain word, here and in the macro below.
const auto evictedFields = recordFields<Evicted>(field("name", &Evicted::name));

const auto registrationFields =
    recordFields<ControlPlaneRegistration>(field("installation", &ControlPlaneRegistration::installation),
                                           field("evicted", &ControlPlaneRegistration::evicted));

// This answer and the next are one level deeper than the record they carry: the installation sits
// under the key "installation" and isn't the top-level object.
const auto installationAnswerFields =
    recordFields<ControlPlaneInstallationAnswer>(field("installation", &ControlPlaneInstallationAnswer::installation));

const auto endpointAnswerFields =
    recordFields<ControlPlaneEndpointAnswer>(field("endpoint", &ControlPlaneEndpointAnswer::endpoint));

const auto saidFields = recordFields<ControlPlaneSaid>(field("error", &ControlPlaneSaid::error));

} // namespace

// These stand outside the unnamed namespace because the header declares the functions in talvo
// itself.
TALVO_JSON_FROM_FIELDS(ControlPlaneSignInOptions, signInOptionsFields)
TALVO_JSON_FROM_FIELDS(ControlPlaneSignIn, signInFields)
TALVO_JSON_FROM_FIELDS(ControlPlaneAccount, accountFields)
TALVO_JSON_FROM_FIELDS(ControlPlaneEndpoint, endpointFields)
TALVO_JSON_FROM_FIELDS(ControlPlaneInstallation, installationFields)
TALVO_JSON_FROM_FIELDS(ControlPlaneTunnelToken, tunnelTokenFields)
TALVO_JSON_FROM_FIELDS(Evicted, evictedFields)
TALVO_JSON_FROM_FIELDS(ControlPlaneRegistration, registrationFields)
TALVO_JSON_FROM_FIELDS(ControlPlaneInstallationAnswer, installationAnswerFields)
TALVO_JSON_FROM_FIELDS(ControlPlaneEndpointAnswer, endpointAnswerFields)
TALVO_JSON_FROM_FIELDS(ControlPlaneSaid, saidFields)

} // namespace talvo
