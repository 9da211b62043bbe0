/*
 * Builds the hello, checks the welcome and seals or opens what follows. Hello::make() agrees on a
 * secret with the computer's static key, and Session::accepting() adds a second one from both
 * ephemeral keys, then derives a key for each direction. Each message carries its counter in the
 * clear, and that counter is also its nonce, so both ends must count alike.
 */
#include "core/remote/relay/relayenvelope.h"

#include "core/platform/crypto/chachapoly.h"
#include "core/platform/crypto/digest.h"
#include "core/platform/crypto/hkdf.h"
#include "core/platform/error.h"
#include "core/remote/wireconstants.h"

#include <QtEndian>

namespace talvo {

namespace {

constexpr char helloType = 1;
constexpr char welcomeType = 2;
constexpr char sealedType = 3;
constexpr qsizetype headerSize = 10; // version, type, counter

// Fixed nonces suffice for the handshake because the hello key and the welcome key each seal a
// single message.
const QByteArray zeroNonce(crypto::chachaPoly::nonceSize, '\0');

// Four zero bytes and the eight counter bytes make the 12-byte nonce; counter 5 gives eleven zeros
// and a 5.
QByteArray counterNonce(QByteArrayView counter)
{
    QByteArray nonce(4, '\0');
    nonce.append(counter);
    return nonce;
}

using Reason = RelayEnvelope::Refused::Reason;

} // namespace

const char *RelayEnvelope::Refused::what() const noexcept
{
    return m_reason == Reason::notTheMac ? "the welcome is not from the paired computer" : "the welcome is unreadable";
}

crypto::SecretBytes RelayEnvelope::agree(const crypto::X25519PrivateKey &key, QByteArrayView peer)
{
    crypto::SecretBytes secret;
    try {
        secret = key.agree(peer);
    } catch (const Error &) {
        throw Refused(Reason::notTheMac);
    }
    // A low-order peer key gives an all-zero secret that an attacker knows too.
    bool allZero = true;
    for (qsizetype index = 0; index < secret.size(); ++index)
        allZero &= secret.data()[index] == 0;
    if (allZero)
        throw Refused(Reason::notTheMac);
    return secret;
}

crypto::SecretBytes RelayEnvelope::derive(QByteArrayView salt, QByteArrayView secret, std::string_view label)
{
    return crypto::hkdfSha256(secret, salt, QByteArrayView(label.data(), qsizetype(label.size())), 32);
}

RelayEnvelope::Hello RelayEnvelope::Hello::make(QByteArrayView macKey, crypto::X25519PrivateKey ephemeral,
                                                QByteArray offered)
{
    const QByteArray ephemeralPublic = ephemeral.publicKey();
    crypto::SecretBytes es = agree(ephemeral, macKey);
    const crypto::SecretBytes helloKey =
        derive(macKey.toByteArray() + ephemeralPublic, es.view(), wire::relayHelloLabel);
    QByteArray bytes;
    bytes.reserve(2 + 32 + offered.size() + crypto::chachaPoly::tagSize);
    bytes.append(char(1)).append(helloType).append(ephemeralPublic);
    // The bytes so far, version, type and public key, go in as associated data, so changing one
    // makes the hello fail to open.
    bytes.append(crypto::chachaPoly::seal(helloKey, zeroNonce, offered, bytes));
    return Hello{std::move(bytes), std::move(ephemeral), std::move(es), std::move(offered)};
}

RelayEnvelope::Session::Session(quint8 version, crypto::SecretBytes sealing, crypto::SecretBytes opening)
    : m_version(version)
    , m_sealing(std::move(sealing))
    , m_opening(std::move(opening))
{
}

RelayEnvelope::Session RelayEnvelope::Session::accepting(QByteArrayView welcome, const Hello &hello)
{
    // The length is checked first, which makes the fixed offsets below valid: 34 bytes of header
    // and ephemeral key, then one sealed byte with its 16-byte tag, 51 in all.
    if (welcome.size() != welcomeSize || welcome[1] != welcomeType || !hello.offered.contains(welcome[0]))
        throw Refused(Reason::unreadable);
    const QByteArrayView macEphemeral = welcome.sliced(2, 32);
    const crypto::SecretBytes ee = agree(hello.ephemeral, macEphemeral);
    // Salting with a hash of the whole hello and the computer's ephemeral key ties the keys to
    // this exchange; a difference in either gives other keys.
    const QByteArray transcript = crypto::sha256(hello.bytes + macEphemeral.toByteArray());

    // The first half can be computed only with the static or ephemeral private key behind the
    // hello, which is what identifies the computer; the second half is new for each handshake.
    crypto::SecretBytes secret(64);
    std::copy_n(hello.es.data(), 32, secret.data());
    std::copy_n(ee.data(), 32, secret.data() + 32);
    const crypto::SecretBytes welcomeKey = derive(transcript, secret.view(), wire::relayWelcomeLabel);
    const std::optional<QByteArray> confirmed =
        crypto::chachaPoly::open(welcomeKey, zeroNonce, welcome.sliced(34), welcome.first(34));
    if (!confirmed)
        throw Refused(Reason::notTheMac);
    // The version outside the seal must equal the one confirmed inside it.
    if (confirmed->size() != 1 || confirmed->at(0) != welcome[0])
        throw Refused(Reason::unreadable);
    return Session(quint8(welcome[0]), derive(transcript, secret.view(), wire::relayPhoneToMacLabel),
                   derive(transcript, secret.view(), wire::relayMacToPhoneLabel));
}

QByteArray RelayEnvelope::Session::seal(QByteArrayView plaintext)
{
    QByteArray message(headerSize, Qt::Uninitialized);
    message[0] = char(m_version);
    message[1] = sealedType;
    qToBigEndian<quint64>(m_sent, message.data() + 2);
    message.reserve(headerSize + plaintext.size() + crypto::chachaPoly::tagSize);
    message.append(crypto::chachaPoly::seal(m_sealing, counterNonce(message.sliced(2)), plaintext, message));
    // Must advance with each sealed message, since reusing a counter would reuse a nonce under the
    // same key.
    ++m_sent;
    return message;
}

// Accepts only the exact next message. With m_next at 5, counter 4 is rejected, 5 opens and moves
// it to 6, and 7 is then a gap.
RelayEnvelope::OpenResult RelayEnvelope::Session::open(QByteArrayView message)
{
    using Kind = OpenResult::Kind;
    if (message.size() < sealedMinimum || message.size() > sealedMaximum || message[1] != sealedType
        || quint8(message[0]) != m_version)
        return {Kind::reject, {}};
    const quint64 counter = qFromBigEndian<quint64>(message.data() + 2);
    if (counter < m_next)
        return {Kind::reject, {}}; // replayed or old: not even decrypted
    const QByteArrayView header = message.first(headerSize);
    std::optional<QByteArray> plaintext =
        crypto::chachaPoly::open(m_opening, counterNonce(header.sliced(2)), message.sliced(headerSize), header);
    if (!plaintext)
        return {Kind::reject, {}};
    // Judged only after the message has opened, so a forged counter cannot pass for a gap and cost
    // the session.
    if (counter > m_next)
        return {Kind::gap, {}};
    m_next = counter + 1;
    return {Kind::plaintext, std::move(*plaintext)};
}

} // namespace talvo
