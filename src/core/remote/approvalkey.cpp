#include "core/remote/approvalkey.h"

#include "core/platform/logger.h"
#include "core/platform/platformwords.h"
#include "core/platform/secretstore.h"
#include "core/runner/runnererror.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace talvo {

struct ApprovalKey::Key
{
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

struct DigestContext
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    ~DigestContext() { EVP_MD_CTX_free(context); }
};

bool isP256(EVP_PKEY *pkey)
{
    char group[64] = {};
    size_t length = 0;
    return EVP_PKEY_get_base_id(pkey) == EVP_PKEY_EC
        && EVP_PKEY_get_utf8_string_param(pkey, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) == 1
        && length < sizeof group && qstrcmp(group, "prime256v1") == 0;
}

} // namespace

ApprovalKey::ApprovalKey(std::shared_ptr<Key> key)
    : m_key(std::move(key))
{
}

ApprovalKey ApprovalKey::generate()
{
    auto key = std::make_shared<Key>();
    key->pkey = EVP_EC_gen("P-256");
    if (!key->pkey)
        throw RunnerError(platformWords(QStringLiteral("This Mac can't make its approval key.")));
    return ApprovalKey(std::move(key));
}

ApprovalKey ApprovalKey::fromStored(const QByteArray &stored)
{
    auto key = std::make_shared<Key>();
    const auto *bytes = reinterpret_cast<const unsigned char *>(stored.constData());
    key->pkey = d2i_AutoPrivateKey(nullptr, &bytes, stored.size());
    if (!key->pkey || !isP256(key->pkey))
        throw Error(platformWords(QStringLiteral("The approval key in the Keychain can't be used: remove the item "
                                                 "\"approval-key\" of \"com.brindle.talvo\" to make a new one.")));
    return ApprovalKey(std::move(key));
}

QByteArray ApprovalKey::stored() const
{
    unsigned char *bytes = nullptr;
    const int length = i2d_PrivateKey(m_key->pkey, &bytes);
    if (length <= 0)
        throw Error(platformWords(QStringLiteral("This Mac can't make its approval key.")));
    QByteArray stored(reinterpret_cast<const char *>(bytes), length);
    OPENSSL_clear_free(bytes, size_t(length));
    return stored;
}

QByteArray ApprovalKey::publicKey() const
{
    QByteArray point(65, Qt::Uninitialized);
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(m_key->pkey, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                        reinterpret_cast<unsigned char *>(point.data()), size_t(point.size()), &length)
            != 1
        || length != 65)
        throw Error(platformWords(QStringLiteral("This Mac can't read its approval key.")));
    return point;
}

QByteArray ApprovalKey::sign(const QByteArray &text) const
{
    DigestContext digest;
    size_t length = 0;
    if (!digest.context || EVP_DigestSignInit(digest.context, nullptr, EVP_sha256(), nullptr, m_key->pkey) != 1
        || EVP_DigestSign(digest.context, nullptr, &length, reinterpret_cast<const unsigned char *>(text.constData()),
                          size_t(text.size()))
               != 1)
        throw Error(platformWords(QStringLiteral("This Mac can't sign with its approval key.")));
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(digest.context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(text.constData()), size_t(text.size()))
        != 1)
        throw Error(platformWords(QStringLiteral("This Mac can't sign with its approval key.")));
    signature.truncate(qsizetype(length));
    return signature;
}

QCoro::Task<ApprovalKey> loadApprovalKey(SecretStore &store)
{
    const QString service = QString::fromLatin1(approvalKeyService);
    const QString account = QString::fromLatin1(approvalKeyAccount);
    const std::optional<QByteArray> kept = co_await store.read(service, account);
    if (kept)
        co_return ApprovalKey::fromStored(QByteArray::fromBase64(*kept));

    const ApprovalKey key = ApprovalKey::generate();
    try {
        auto saving = store.save(service, account, QStringLiteral("Talvo approval key"), key.stored().toBase64());
        co_await saving;
    } catch (const SecretStoreError &error) {
        throw RunnerError(QStringLiteral("Couldn't keep the approval key (%1).").arg(error.reason()));
    }

    // Keys of the older design go once the approval key exists; failing that is no failure.
    for (const char *old : {"publish-key", "publish-key.presence"}) {
        try {
            auto removing = store.remove(service, QString::fromLatin1(old));
            co_await removing;
        } catch (const Error &error) {
            static const Logger logger(QStringLiteral("device-key"));
            logger.log(u"error", QStringLiteral("couldn't delete the old approval key %1: %2")
                                     .arg(QLatin1StringView(old), error.sentence()));
        }
    }
    co_return key;
}

} // namespace talvo
