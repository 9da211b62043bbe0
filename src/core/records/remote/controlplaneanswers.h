/*
 * Defines plain value records for sign-in, account, installation, tunnel and registration data
 * exchanged as JSON. An installation may carry an account and an endpoint, and both a registration
 * and the answer for a single installation wrap such an installation. Each record has two
 * decodeJson overloads, one reading a QJsonValue and one a JsonView, which fill a record passed by
 * reference, and one encodeJson that returns the JSON value. Optional members keep an absent value
 * apart from an empty one.
 */
#pragma once

// What the control-plane service answers. ControlPlane knows each record by its short name
// (ControlPlane::Installation and so on).

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace talvo {

struct ControlPlaneSignInOptions
{
    QList<QString> providers;
    QList<QString> workspaces;
    bool operator==(const ControlPlaneSignInOptions &) const = default;
};

struct ControlPlaneSignIn
{
    QUrl url; // the page to open in the browser
    QString state;
    bool operator==(const ControlPlaneSignIn &) const = default;
};

struct ControlPlaneAccount
{
    QString provider;
    // Empty when the account has no domain recorded, which stays distinct from an empty text.
    std::optional<QString> domain;
    bool operator==(const ControlPlaneAccount &) const = default;
};

struct ControlPlaneEndpoint
{
    QString hostname;
    QString tunnelId;
    // A default-constructed QDateTime is invalid, not the epoch, so a record that was never filled
    // can be told from one with a real date.
    QDateTime createdAt;
    bool operator==(const ControlPlaneEndpoint &) const = default;
};

struct ControlPlaneInstallation
{
    QString id;
    std::optional<ControlPlaneAccount> account;
    QString name;
    QString platform;
    QDateTime createdAt;
    std::optional<QDateTime> lastSeenAt;
    std::optional<ControlPlaneEndpoint> endpoint;
    // The defaulted comparison reaches into account and endpoint, so those types must keep their
    // own operator== or this one is deleted. It also covers lastSeenAt: two snapshots of one
    // computer differ as soon as that time moves.
    bool operator==(const ControlPlaneInstallation &) const = default;
};

// Pairs the tunnel's token with the host name it serves; the token is a credential, so keep it out
// of logs and messages.
struct ControlPlaneTunnelToken
{
    QString token;
    QString hostname;
    bool operator==(const ControlPlaneTunnelToken &) const = default;
};

struct ControlPlaneRegistration
{
    struct Evicted
    {
        QString name; // the computer the service removed to make room
        bool operator==(const Evicted &) const = default;
    };

    ControlPlaneInstallation installation;
    // Empty when the registration reports no removed computer.
    std::optional<Evicted> evicted;
    bool operator==(const ControlPlaneRegistration &) const = default;
};

// The wrappers of GET v1/installations/self and POST v1/installations/self/endpoint, and the
// body of an error answer.
struct ControlPlaneInstallationAnswer
{
    // The three wrappers have no operator==, unlike the records above, so compare the installation
    // or endpoint inside instead.
    ControlPlaneInstallation installation;
};
struct ControlPlaneEndpointAnswer
{
    ControlPlaneEndpoint endpoint;
};
struct ControlPlaneSaid
{
    QString error;
};

// The overloads are found by the type of the second argument, so a record that becomes a member of
// another one needs its own set here.
void decodeJson(const QJsonValue &json, ControlPlaneSignInOptions &value);
void decodeJson(const JsonView &json, ControlPlaneSignInOptions &value);
void decodeJson(const QJsonValue &json, ControlPlaneSignIn &value);
void decodeJson(const JsonView &json, ControlPlaneSignIn &value);
void decodeJson(const QJsonValue &json, ControlPlaneAccount &value);
void decodeJson(const JsonView &json, ControlPlaneAccount &value);
void decodeJson(const QJsonValue &json, ControlPlaneEndpoint &value);
void decodeJson(const JsonView &json, ControlPlaneEndpoint &value);
void decodeJson(const QJsonValue &json, ControlPlaneInstallation &value);
void decodeJson(const JsonView &json, ControlPlaneInstallation &value);
void decodeJson(const QJsonValue &json, ControlPlaneTunnelToken &value);
void decodeJson(const JsonView &json, ControlPlaneTunnelToken &value);
void decodeJson(const QJsonValue &json, ControlPlaneRegistration::Evicted &value);
void decodeJson(const JsonView &json, ControlPlaneRegistration::Evicted &value);
void decodeJson(const QJsonValue &json, ControlPlaneRegistration &value);
void decodeJson(const JsonView &json, ControlPlaneRegistration &value);
void decodeJson(const QJsonValue &json, ControlPlaneInstallationAnswer &value);
void decodeJson(const JsonView &json, ControlPlaneInstallationAnswer &value);
void decodeJson(const QJsonValue &json, ControlPlaneEndpointAnswer &value);
void decodeJson(const JsonView &json, ControlPlaneEndpointAnswer &value);
void decodeJson(const QJsonValue &json, ControlPlaneSaid &value);
void decodeJson(const JsonView &json, ControlPlaneSaid &value);
QJsonValue encodeJson(const ControlPlaneSignInOptions &value);
QJsonValue encodeJson(const ControlPlaneSignIn &value);
QJsonValue encodeJson(const ControlPlaneAccount &value);
QJsonValue encodeJson(const ControlPlaneEndpoint &value);
QJsonValue encodeJson(const ControlPlaneInstallation &value);
QJsonValue encodeJson(const ControlPlaneTunnelToken &value);
QJsonValue encodeJson(const ControlPlaneRegistration::Evicted &value);
QJsonValue encodeJson(const ControlPlaneRegistration &value);
QJsonValue encodeJson(const ControlPlaneInstallationAnswer &value);
QJsonValue encodeJson(const ControlPlaneEndpointAnswer &value);
QJsonValue encodeJson(const ControlPlaneSaid &value);

} // namespace talvo
