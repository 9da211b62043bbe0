/*
 * Mounts routes on a loopback HTTP server and puts a signature check in front of each handler that
 * wants one. A request that fails gets a 401 and its reason is recorded; one that passes has its
 * key recorded and then reaches the handler.
 */
#include "support/fakecontrolplane.h"

#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/p256.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace talvo::test {

using namespace Qt::StringLiterals;

FakeControlPlane::FakeControlPlane(QByteArray basePath)
    : m_server(FakeSphereServer::Transport::loopbackHttp)
    , m_basePath(std::move(basePath))
{
}

QUrl FakeControlPlane::base() const
{
    QUrl url = m_server.base();
    url.setPath(QString::fromUtf8(m_basePath));
    return url;
}

void FakeControlPlane::on(const QByteArray &method, const QByteArray &path, SphereAnswer answer, Signing signing)
{
    // A fixed answer becomes a handler that ignores its request, so both overloads share the check
    // below.
    on(
        method, path, [answer](const SphereRequest &) { return answer; }, signing);
}

void FakeControlPlane::on(const QByteArray &method, const QByteArray &path, Handler handler, Signing signing)
{
    m_server.on(method, m_basePath + '/' + path, [this, handler, signing](const SphereRequest &request) {
        if (signing == Signing::required) {
            if (const std::optional<QString> problem = signatureProblem(request)) {
                m_rejections.append(*problem);
                return SphereAnswer{401, QJsonDocument(QJsonObject{{u"error"_s, *problem}}).toJson()};
            }
            // signatureProblem() found nothing wrong, so this header has already decoded to a
            // 65-byte key and the optional holds a value.
            m_verifiedKeys.append(*crypto::decodeBase64Url(QByteArrayView(request.header("Talvo-Key"))));
        }
        return handler(request);
    });
}

std::optional<QString> FakeControlPlane::signatureProblem(const SphereRequest &request) const
{
    const auto key = crypto::decodeBase64Url(QByteArrayView(request.header("Talvo-Key")));
    const auto signature = crypto::decodeBase64Url(QByteArrayView(request.header("Talvo-Signature")));
    const QByteArray timestamp = request.header("Talvo-Timestamp");
    const QByteArray nonce = request.header("Talvo-Nonce");
    // An uncompressed P-256 point: the byte 0x04, then 32 bytes each for x and y.
    if (!key || key->size() != 65 || key->at(0) != 0x04)
        return u"no usable Talvo-Key"_s;
    // The two 32-byte numbers r and s side by side, not the longer DER form.
    if (!signature || signature->size() != 64)
        return u"the signature is not 64 raw bytes"_s;
    static const QRegularExpression nonceForm(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    if (!nonceForm.match(QString::fromLatin1(nonce)).hasMatch())
        return u"the nonce is not an upper-case UUID"_s;
    bool isNumber = false;
    timestamp.toLongLong(&isNumber);
    if (!isNumber)
        return u"the timestamp is not whole seconds"_s;
    // The path as received, decoded, without its query: what the client must have signed.
    const QByteArray target = request.target;
    // For a target of "/cp/v1/a%20b?x=1" this gives "/cp/v1/a b": the base path stays in, and the
    // query is cut off before decoding so that an encoded "?" remains part of the path.
    const QByteArray path =
        QByteArray::fromPercentEncoding(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
    // The lines must match the client's byte for byte; the body comes last, as received, with no
    // newline after it.
    const QByteArray message =
        "talvo-signed-1\n" + request.method + '\n' + path + '\n' + timestamp + '\n' + nonce + '\n' + request.body;
    if (!crypto::p256VerifiesRaw(*key, message, *signature))
        return u"the signature does not verify"_s;
    return std::nullopt;
}

} // namespace talvo::test
