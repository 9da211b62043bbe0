/*
 * Turns a stored installation key into a signer and uses it to put the four signature headers on a
 * request. The signed message is the canonical text, which fixes the method, path, time and nonce,
 * followed directly by the body.
 */
#include "core/remote/controlplanesigning.h"

#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/p256.h"
#include "core/platform/error.h"
#include "core/remote/wireconstants.h"

#include <QUuid>

namespace talvo {

namespace {

using namespace Qt::Literals::StringLiterals;

void setHeader(RunnerHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    // Header names compare without case, so signing a request again replaces the old values and
    // leaves no duplicates.
    headers.removeIf([&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

} // namespace

InstallationSigner installationSigner(const QString &stored)
{
    // The length is capped because first() must not reach past the end: "sw:AAAA" splits into
    // "sw:" and "AAAA", while a value of two characters is all kind.
    const QString kind = stored.first(std::min<qsizetype>(3, stored.size()));
    const std::optional<QByteArray> bytes = crypto::decodeBase64(QStringView(stored).sliced(kind.size()));
    // A hardware-held key can't be used here; it stays stored all the same.
    if (!bytes || kind == "se:"_L1)
        throw Error(u"This computer\u2019s remote-access key couldn\u2019t be read."_s);
    const QByteArray scalar = *bytes;
    const QByteArray publicKey = crypto::P256PrivateKey::fromScalar(scalar).publicKey();
    return {publicKey,
            [scalar](QByteArrayView message) { return crypto::P256PrivateKey::fromScalar(scalar).signRaw(message); }};
}

QByteArray controlPlaneCanonicalText(QByteArrayView method, const QString &path, qint64 timestamp,
                                     const QByteArray &nonce)
{
    // Each part ends with a line feed, the nonce too, so the body starts on its own line. After
    // the tag a request may read "POST", "/v1/installations", "1700000000" and the nonce. An empty
    // method counts as GET and an empty path as "/".
    QByteArray text(wire::controlPlaneSigningTag.data(), qsizetype(wire::controlPlaneSigningTag.size()));
    text += '\n';
    text += method.isEmpty() ? QByteArrayView("GET") : method;
    text += '\n';
    text += path.isEmpty() ? QByteArray("/") : path.toUtf8();
    text += '\n';
    text += QByteArray::number(timestamp);
    text += '\n';
    text += nonce;
    text += '\n';
    return text;
}

void signControlPlaneRequest(RunnerRequest &request, const QByteArray &publicKey, const ControlPlaneSigner &signer,
                             const QDateTime &now)
{
    const qint64 timestamp = now.toSecsSinceEpoch();
    // A random UUID in uppercase with hyphens, 36 characters.
    const QByteArray nonce = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    QByteArray message =
        controlPlaneCanonicalText(request.method, request.url.path(QUrl::FullyDecoded), timestamp, nonce);
    if (request.body)
        message += *request.body;
    // Signing precedes the header changes, so a signer that throws leaves the headers as they
    // were.
    const QByteArray signature = signer(message);

    setHeader(request.headers, "Talvo-Key", crypto::encodeBase64Url(publicKey));
    setHeader(request.headers, "Talvo-Timestamp", QByteArray::number(timestamp));
    setHeader(request.headers, "Talvo-Nonce", nonce);
    setHeader(request.headers, "Talvo-Signature", crypto::encodeBase64Url(signature));
}

} // namespace talvo
