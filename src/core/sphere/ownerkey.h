#pragma once

#include "core/platform/crypto/ed25519.h"

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroFwd>

namespace talvo {

class SecretStore;

// The owner's Ed25519 signing key: one per owner, kept in the keyring (service
// "com.brindle.talvo.owner", account the owner) as the base64url text of its 32-byte seed.
// It signs every token, delegation and member card. Nothing keeps it in memory between
// operations: callers load it each time they need it.
class OwnerKey
{
public:
    static const QString keyringService; // "com.brindle.talvo.owner"

    // The owner's key from the keyring, made and stored there when the owner has none.
    // Concurrent first loads for one owner make one key. A stored text that is not a key
    // (once line ends are trimmed) throws and leaves the item as it is, so an identity is
    // never replaced behind the user's back. Keyring failures throw their own sentence.
    static QCoro::Task<OwnerKey> load(QString account);
    static QCoro::Task<OwnerKey> load(QString account, SecretStore &store);

    explicit OwnerKey(crypto::Ed25519PrivateKey pair);

    QByteArray publicKey() const; // 32 raw bytes
    QString publicKeyText() const; // base64url, 43 characters: a card's "ownerKey"
    QString fingerprint() const;

    // "ed25519:" and the base64url SHA-256 of the raw public key: 51 characters.
    static QString fingerprint(QByteArrayView rawPublicKey);

    // A compact JSON Web Token (EdDSA) over the canonical JSON of `claims`, with "kid" the
    // fingerprint.
    QString jwt(const QJsonObject &claims) const;
    // The card with any earlier "signatures" replaced by one detached signature over the
    // canonical JSON of the rest.
    QJsonObject signCard(QJsonObject card) const;

private:
    crypto::Ed25519PrivateKey m_pair;
};

} // namespace talvo
