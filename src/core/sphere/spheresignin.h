#pragma once

#include "core/sphere/sphereserver.h"

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroFwd>

namespace talvo {

class OwnerKey;

// What the workspace server's sign-in page answered; callers send it as "signin".
struct SphereSignIn
{
    QString state;
    QString code;

    QJsonObject toJson() const;
    bool operator==(const SphereSignIn &) const = default;
};

// The callback scheme of the workspace server's sign-in page.
inline constexpr QLatin1StringView sphereSignInScheme("talvi-sphere");

// Asks the server for a sign-in page for the owner key, opens it in the browser and reads
// the state and code back from its callback. The web sign-in's own sentences pass through.
QCoro::Task<SphereSignIn> serverSignIn(SphereServer server, OwnerKey key);

// Exchanges a five-minute assertion signed with the owner key for a bearer token of `scope`
// (OAuth 2.0 token exchange). The token is the caller's for one operation; it is never kept.
QCoro::Task<QString> exchangeToken(SphereServer server, QString owner, QString sphere, OwnerKey key, QString scope);

} // namespace talvo
