/*
 * Ties the workspace sharing records to their JSON keys, one table per struct, and defines
 * decoding and encoding for each from its table. Larger records are built from smaller ones:
 * sharing state holds settings, guest jobs, a week and an image, grants hold accounts, and shares
 * hold single shares. The one piece of logic apart from the tables is the default name of a vault
 * key.
 */
#include "core/records/api/sharing.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Mac = RunnerSharingMac;
using Grant = RunnerGrants::Grant;
using Share = RunnerShares::Share;

// The quoted strings are the wire names. Renaming a member leaves the JSON alone, while changing a
// string changes what is read and written.
const auto settingsFields = recordFields<Mac::Settings>(
    field("on", &Mac::Settings::on), field("when", &Mac::Settings::when), field("who", &Mac::Settings::who),
    field("people", &Mac::Settings::people), field("allowed", &Mac::Settings::allowed),
    field("jobsAtOnce", &Mac::Settings::jobsAtOnce), field("size", &Mac::Settings::size),
    field("work", &Mac::Settings::work), field("maxMinutes", &Mac::Settings::maxMinutes));

const auto guestFields = recordFields<Mac::Guest>(
    field("correlationId", &Mac::Guest::correlationId), field("fromOwner", &Mac::Guest::fromOwner),
    field("title", &Mac::Guest::title), field("repo", &Mac::Guest::repo), field("agent", &Mac::Guest::agent),
    field("started", &Mac::Guest::started), field("state", &Mac::Guest::state));

const auto weekFields = recordFields<Mac::Week>(field("jobs", &Mac::Week::jobs),
                                                field("wallSeconds", &Mac::Week::wallSeconds),
                                                field("costCents", &Mac::Week::costCents));

// `done`, `total` and `error` are optional members, so an image may carry a state alone; code that
// shows progress has to check both numbers first.
const auto imageFields = recordFields<Mac::Image>(field("state", &Mac::Image::state), field("done", &Mac::Image::done),
                                                  field("total", &Mac::Image::total),
                                                  field("error", &Mac::Image::error));

// `image`, `week` and `waiting` may be absent, which for `waiting` is a different state from an
// empty list. The guest jobs are a plain list and have no such absent state.
const auto sharingFields = recordFields<Mac>(field("settings", &Mac::settings), field("ready", &Mac::ready),
                                             field("image", &Mac::image), field("jobs", &Mac::jobs),
                                             field("week", &Mac::week), field("waiting", &Mac::waiting));

// The alias Mac does not mean this record: Mac is RunnerSharingMac, this computer's own sharing,
// while RunnerMac is another member's computer.
const auto macFields = recordFields<RunnerMac>(field("talvi", &RunnerMac::talvi), field("owner", &RunnerMac::owner),
                                               field("free", &RunnerMac::free),
                                               field("verified", &RunnerMac::verified));

// `usedCents` is a map from text to cents here, but a single number in the Share table below, so
// the two records cannot exchange that field although the key is the same.
const auto grantFields = recordFields<Grant>(
    field("id", &Grant::id), field("label", &Grant::label), field("account", &Grant::account),
    field("who", &Grant::who), field("share", &Grant::share), field("extra", &Grant::extra),
    field("budgetCents", &Grant::budgetCents), field("resetsDay", &Grant::resetsDay), field("resets", &Grant::resets),
    field("limitCents", &Grant::limitCents), field("usedCents", &Grant::usedCents), field("keyName", &Grant::keyName),
    field("keyInVault", &Grant::keyInVault));

const auto accountFields = recordFields<RunnerGrants::Account>(
    field("id", &RunnerGrants::Account::id), field("agent", &RunnerGrants::Account::agent),
    field("name", &RunnerGrants::Account::name), field("plan", &RunnerGrants::Account::plan),
    field("why", &RunnerGrants::Account::why));

// The key "key" is a plain flag on the whole record, apart from the `keyName` and `keyInVault`
// that each grant may carry.
const auto grantsFields = recordFields<RunnerGrants>(field("grants", &RunnerGrants::grants),
                                                     field("accounts", &RunnerGrants::accounts),
                                                     field("key", &RunnerGrants::key));

const auto shareFields = recordFields<Share>(
    field("grant", &Share::grant), field("from", &Share::from), field("owner", &Share::owner),
    field("agent", &Share::agent), field("account", &Share::account), field("share", &Share::share),
    field("limitCents", &Share::limitCents), field("usedCents", &Share::usedCents), field("resets", &Share::resets));

const auto sharesFields = recordFields<RunnerShares>(field("shares", &RunnerShares::shares),
                                                     field("takesShares", &RunnerShares::takesShares));

} // namespace

// The default applies only when the name is absent; a present name is returned as it stands. The
// grant table binds `keyName` itself and not this method, so the default is not written into an
// encoded grant.
QString RunnerGrants::Grant::vaultKeyName() const { return keyName.value_or(QStringLiteral("anthropic-api-key")); }

// Each line supplies the functions the header declares for its type, with the aliases naming the
// same types as the full names there. A new record needs all three: the declarations, a table and
// a line here.
TALVO_JSON_FROM_FIELDS(Mac::Settings, settingsFields)
TALVO_JSON_FROM_FIELDS(Mac::Guest, guestFields)
TALVO_JSON_FROM_FIELDS(Mac::Week, weekFields)
TALVO_JSON_FROM_FIELDS(Mac::Image, imageFields)
TALVO_JSON_FROM_FIELDS(Mac, sharingFields)
TALVO_JSON_FROM_FIELDS(RunnerMac, macFields)
TALVO_JSON_FROM_FIELDS(Grant, grantFields)
TALVO_JSON_FROM_FIELDS(RunnerGrants::Account, accountFields)
TALVO_JSON_FROM_FIELDS(RunnerGrants, grantsFields)
TALVO_JSON_FROM_FIELDS(Share, shareFields)
TALVO_JSON_FROM_FIELDS(RunnerShares, sharesFields)

} // namespace talvo
