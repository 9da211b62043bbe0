/*
 * Loads or makes the owner's key and signs tokens and cards with it. A load waits for the
 * account's turn, looks in the keyring and generates a key only when nothing is stored there.
 * Tokens and cards share one signing step that gives the three dot-separated segments of a compact
 * signature: a token is all three, a card takes the first and the last.
 */
#include "core/sphere/ownerkey.h"

#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/digest.h"
#include "core/platform/error.h"
#include "core/platform/keychainvault.h"
#include "core/platform/secretstore.h"
#include "core/platform/turnqueue.h"
#include "core/sphere/canonicaljson.h"

#include <QJsonArray>
#include <QScopeGuard>

#include <QCoroTask>

namespace talvo {

namespace {

const QString keyLabel = QStringLiteral("Talvo owner");

QString base64Url(QByteArrayView bytes) { return QString::fromLatin1(crypto::encodeBase64Url(bytes)); }

// One load per owner at a time, so that two first loads cannot each make and store a key.
TurnQueue &loadTurns()
{
    static TurnQueue turns;
    return turns;
}

QString signedSegments(const crypto::Ed25519PrivateKey &pair, const QString &fingerprint, const char *type,
                       const QJsonValue &payload)
{
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("EdDSA")},
                             {QStringLiteral("kid"), fingerprint},
                             {QStringLiteral("typ"), QString::fromLatin1(type)}};
    // The signature covers both encoded segments with the dot between them. Whoever checks a card
    // must rebuild the payload segment byte for byte, which is why the JSON has to be canonical.
    const QString input =
        base64Url(canonicalJSONData(header)) + QLatin1Char('.') + base64Url(canonicalJSONData(payload));
    return input + QLatin1Char('.') + base64Url(pair.sign(input.toLatin1()));
}

} // namespace

const QString OwnerKey::keyringService = QStringLiteral("com.brindle.talvo.owner");

OwnerKey::OwnerKey(crypto::Ed25519PrivateKey pair)
    : m_pair(std::move(pair))
{
}

QCoro::Task<OwnerKey> OwnerKey::load(QString account)
{
    co_return co_await load(std::move(account), systemSecretStore());
}

QCoro::Task<OwnerKey> OwnerKey::load(QString account, SecretStore &store)
{
    co_await loadTurns().take(account);
    // Gives the turn back on every way out from here, exceptions included; without that, later
    // loads for this account would be left waiting.
    const auto giveTurn = qScopeGuard([account] { loadTurns().give(account); });

    KeychainVault vault(keyringService, keyLabel, store);
    if (const std::optional<QString> stored = co_await vault.read(account)) {
        // A key restored by hand often ends with a line break; that is still the same key.
        QStringView text(*stored);
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        const std::optional<QByteArray> seed = crypto::decodeBase64Url(text);
        // Going on from here would reach the save below and replace the stored item.
        if (!seed) {
            throw Error(QStringLiteral("The owner key of %1 in the keyring isn't a key Talvo can read. "
                                       "Restore it, or remove it to make a new one.")
                            .arg(account));
        }
        co_return OwnerKey(crypto::Ed25519PrivateKey::fromRaw(*seed));
    }
    OwnerKey made(crypto::Ed25519PrivateKey::generate());
    // Stored before it is returned, so that a keyring failure throws and no caller signs with a
    // key that the next load wouldn't find.
    co_await vault.save(account, base64Url(made.m_pair.raw().view()));
    co_return made;
}

QByteArray OwnerKey::publicKey() const { return m_pair.publicKey(); }

QString OwnerKey::publicKeyText() const { return base64Url(publicKey()); }

QString OwnerKey::fingerprint() const { return fingerprint(publicKey()); }

QString OwnerKey::fingerprint(QByteArrayView rawPublicKey)
{
    // The 32 bytes of the hash make 43 characters without padding, and the prefix adds 8, which
    // gives 51.
    return QStringLiteral("ed25519:") + base64Url(crypto::sha256(rawPublicKey));
}

QString OwnerKey::jwt(const QJsonObject &claims) const { return signedSegments(m_pair, fingerprint(), "JWT", claims); }

QJsonObject OwnerKey::signCard(QJsonObject card) const
{
    // Removed before signing, so that the signed bytes don't depend on earlier signatures.
    card.remove(QStringLiteral("signatures"));
    const QStringList parts = signedSegments(m_pair, fingerprint(), "JOSE", card).split(QLatin1Char('.'));
    // Segment 0 is the header and segment 2 the signature. Segment 1, the payload, is left out
    // because the card itself carries it.
    card.insert(QStringLiteral("signatures"),
                QJsonArray{QJsonObject{{QStringLiteral("protected"), parts.at(0)},
                                       {QStringLiteral("signature"), parts.at(2)}}});
    return card;
}

} // namespace talvo
