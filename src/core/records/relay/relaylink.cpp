/*
 * Turns a paired computer's relay link into what a connection needs, the raw key bytes and the
 * WebSocket address, and checks the form of gateway host names. The link itself travels as JSON
 * through the field table.
 */
#include "core/records/relay/relaylink.h"

#include "core/platform/crypto/base64.h"
#include "core/records/coding/fields.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace talvo {

namespace {

const auto relayLinkFields = recordFields<RelayLink>(field("sphere", &RelayLink::sphere), field("id", &RelayLink::id),
                                                     field("token", &RelayLink::token), field("key", &RelayLink::key));

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

TALVO_JSON_FROM_FIELDS(RelayLink, relayLinkFields)

std::optional<QByteArray> RelayLink::keyData() const
{
    std::optional<QByteArray> bytes = crypto::decodeBase64Url(QStringView(key));
    if (!bytes || bytes->size() != 32)
        return std::nullopt;
    return bytes;
}

QUrl RelayLink::socketURL() const
{
    QUrl url = sphere;
    QString path = sphere.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    // Encoding the id also escapes its slashes, so it can't add path segments: base path "/x" and
    // id "a/b" give "/x/v0.1/relay/a%2Fb".
    path += QStringLiteral("v0.1/relay/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
    url.setPath(path, QUrl::TolerantMode);
    // Both conditions must hold for plain "ws"; http on any other host is raised to "wss".
    const bool plain = sphere.scheme() == QLatin1StringView("http") && isLoopbackHost(sphere.host());
    url.setScheme(plain ? QStringLiteral("ws") : QStringLiteral("wss"));
    return url;
}

const QUrl &RelayLink::relayedBase()
{
    static const QUrl base(QStringLiteral("talvo-relay://mac"));
    return base;
}

bool isGatewayHost(const QString &host)
{
    // A port, where there is one, counts towards the 253 characters too.
    if (host.size() > 253)
        return false;
    // At least two labels must follow the first, so "talvo-", 16 characters and ".example.com"
    // match, but ".com" alone after them doesn't.
    static const QRegularExpression remoteAccess(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(talvo-[a-z0-9]{16,}(?:\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?){2,})")));
    static const QRegularExpression magicDns(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.[a-z0-9-]{1,63}\.ts\.net(?::[0-9]{1,5})?)")));
    return remoteAccess.match(host).hasMatch() || magicDns.match(host).hasMatch();
}

} // namespace talvo
