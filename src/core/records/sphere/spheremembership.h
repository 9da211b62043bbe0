#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

// This Talvo's membership in a Talvosphere, as the runner answers GET v1/talvid/sphere.
struct SphereMembership
{
    struct Delegation
    {
        std::optional<QString> scope;
        std::optional<QDateTime> expiresAt;
        bool operator==(const Delegation &) const = default;
    };
    struct Card
    {
        std::optional<QString> name;
        bool operator==(const Card &) const = default;
    };

    QString state; // "joined" is a member; "revoked" was removed; anything else is not joined
    std::optional<QString> url;
    std::optional<QString> sphere;
    std::optional<QString> talviId;
    QString owner;
    std::optional<QString> lastError;
    std::optional<Delegation> delegation;
    std::optional<QString> sealing;
    std::optional<QList<QString>> accepts;
    std::optional<Card> card;

    bool joined() const { return state == QLatin1StringView("joined"); }
    bool operator==(const SphereMembership &) const = default;
};

void decodeJson(const QJsonValue &json, SphereMembership::Delegation &value);
QJsonValue encodeJson(const SphereMembership::Delegation &value);
void decodeJson(const QJsonValue &json, SphereMembership::Card &value);
QJsonValue encodeJson(const SphereMembership::Card &value);
void decodeJson(const QJsonValue &json, SphereMembership &value);
QJsonValue encodeJson(const SphereMembership &value);

} // namespace talvo
