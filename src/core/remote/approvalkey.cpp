/*
 * Makes, keeps and uses the P-256 key behind ApprovalKey. loadApprovalKey() reads the keyring
 * first: a kept item is decoded from base64 and loaded, and only when there is none is a key
 * generated, saved and returned. Copies of an ApprovalKey share one key object through m_key.
 */
#include "core/remote/approvalkey.h"

#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/p256.h"
#include "core/platform/logger.h"
#include "core/platform/secretstore.h"
#include "core/runner/runnererror.h"

namespace talvo {

// Defined here so that the header needs no crypto types; a shared_ptr can be declared over an
// incomplete type.
struct ApprovalKey::Key
{
    crypto::P256PrivateKey key;
};

namespace {

// The text spells out the values of approvalKeyAccount and approvalKeyService, so a change to
// either must be made here too.
Error unusableKeptKey()
{
    return Error(QStringLiteral("The approval key in the keyring can't be used: remove the item \"approval-key\" of "
                                "\"com.brindle.talvo\" to make a new one."));
}

} // namespace

ApprovalKey::ApprovalKey(std::shared_ptr<Key> key)
    : m_key(std::move(key))
{
}

ApprovalKey ApprovalKey::generate()
{
    try {
        return ApprovalKey(std::make_shared<Key>(Key{crypto::P256PrivateKey::generate()}));
    } catch (const Error &) {
        throw RunnerError(QStringLiteral("This computer can't make its approval key."));
    }
}

ApprovalKey ApprovalKey::fromStored(const QByteArray &stored)
{
    try {
        return ApprovalKey(std::make_shared<Key>(Key{crypto::P256PrivateKey::fromPkcs8(stored)}));
    } catch (const Error &) {
        throw unusableKeptKey();
    }
}

QByteArray ApprovalKey::stored() const { return m_key->key.pkcs8().toByteArray(); }

QByteArray ApprovalKey::publicKey() const { return m_key->key.publicKey(); }

QByteArray ApprovalKey::sign(const QByteArray &text) const { return m_key->key.signDer(text); }

QCoro::Task<ApprovalKey> loadApprovalKey(SecretStore &store)
{
    const QString service = QString::fromLatin1(approvalKeyService);
    const QString account = QString::fromLatin1(approvalKeyAccount);
    const std::optional<QByteArray> kept = co_await store.read(service, account);
    // Tests for presence, not content: even an empty item counts as kept and leads to no new key.
    if (kept) {
        // Read strictly: an item that is not exactly what we wrote is reported, and kept.
        const std::optional<QByteArray> der = crypto::decodeBase64(QByteArrayView(*kept));
        if (!der)
            throw unusableKeptKey();
        co_return ApprovalKey::fromStored(*der);
    }

    const ApprovalKey key = ApprovalKey::generate();
    // The key is returned only after it is saved; otherwise the next load would find none and make
    // a different one. A failed save becomes a RunnerError, while a failed read above passes
    // through unchanged.
    try {
        auto saving =
            store.save(service, account, QStringLiteral("Talvo approval key"), crypto::encodeBase64(key.stored()));
        co_await saving;
    } catch (const SecretStoreError &error) {
        throw RunnerError(QStringLiteral("Couldn't keep the approval key (%1).").arg(error.reason()));
    }

    // Keys of the older design go once the approval key exists; failing that is no failure.
    for (const char *old : {"publish-key", "publish-key.presence"}) {
        // Inside the loop, so that a failure on the first old item doesn't skip the second. This
        // runs only after a new key was made, as a kept key has returned by then.
        try {
            auto removing = store.remove(service, QString::fromLatin1(old));
            co_await removing;
        } catch (const Error &error) {
            static const Logger logger(QStringLiteral("device-key"));
            logger.log(u"error",
                       QStringLiteral("couldn't delete the old approval key %1: %2")
                           .arg(QLatin1StringView(old), error.sentence()));
        }
    }
    co_return key;
}

} // namespace talvo
