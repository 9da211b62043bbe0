#pragma once

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace talvo {

// This Talvo's membership in a workspace, as the runner answers "GET v1/talvid/sphere".
// Strict: a required field that is missing or null, or any field of the wrong type, fails
// the whole record. The workspace model knows it as SphereModel::Membership.
struct SphereMembership
{
    // The owner's delegation that this Talvo holds.
    struct Delegation
    {
        std::optional<QString> scope; // space-separated permissions
        std::optional<QDateTime> expiresAt;

        bool operator==(const Delegation &) const = default;
    };

    // The member card the runner holds.
    struct Card
    {
        std::optional<QString> name;

        bool operator==(const Card &) const = default;
    };

    QString state; // "joined" and "revoked" are acted on; anything else is not joined
    std::optional<QString> url;
    std::optional<QString> sphere;
    std::optional<QString> talviId;
    QString owner;
    std::optional<QString> lastError;
    std::optional<Delegation> delegation;
    std::optional<QString> sealing; // "card_needed": the runner waits for a signed card
    std::optional<QList<QString>> accepts;
    std::optional<Card> card;

    bool joined() const { return state == QLatin1StringView("joined"); }

    bool operator==(const SphereMembership &) const = default;
};

void decodeJson(const QJsonValue &json, SphereMembership::Delegation &value);
void decodeJson(const JsonView &json, SphereMembership::Delegation &value);
void decodeJson(const QJsonValue &json, SphereMembership::Card &value);
void decodeJson(const JsonView &json, SphereMembership::Card &value);
void decodeJson(const QJsonValue &json, SphereMembership &value);
void decodeJson(const JsonView &json, SphereMembership &value);

// An owner key that the runner pinned as the one it trusts for that owner; the runner
// answers "GET v1/talvid/sphere/pins" with a list of these, and one bad pin fails the list.
struct SpherePin
{
    QString owner;
    QString fingerprint;
    std::optional<QString> changedTo; // a different key the owner now presents, not trusted yet
    std::optional<bool> verified; // absent: the runner did not say

    bool operator==(const SpherePin &) const = default;
};

void decodeJson(const QJsonValue &json, SpherePin &value);
void decodeJson(const JsonView &json, SpherePin &value);

} // namespace talvo
