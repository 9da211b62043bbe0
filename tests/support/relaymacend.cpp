/*
 * Answers a phone's hello with a welcome, then seals and opens the messages of the session that
 * follows. welcome() mixes two key agreements with a hash of the handshake into one key for each
 * direction, and resets both counters; seal() and open() depend on that state, so a welcome has to
 * come first.
 */
#include "relaymacend.h"

#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/chachapoly.h"
#include "core/platform/crypto/digest.h"
#include "core/platform/crypto/hkdf.h"
#include "core/remote/wireconstants.h"

#include <QtEndian>

namespace talvo::test {

namespace {

crypto::SecretBytes derive(QByteArrayView salt, const crypto::SecretBytes &secret, std::string_view label)
{
    return crypto::hkdfSha256(secret.view(), salt, QByteArrayView(label.data(), qsizetype(label.size())), 32);
}

// Four zero bytes and the 8-byte counter make up the 12-byte nonce.
QByteArray nonceOf(QByteArrayView counter) { return QByteArray(4, '\0') + counter.toByteArray(); }

} // namespace

RelayMacEnd::RelayMacEnd()
    : RelayMacEnd(crypto::X25519PrivateKey::generate())
{
}

RelayMacEnd::RelayMacEnd(crypto::X25519PrivateKey staticKey)
    : m_static(std::move(staticKey))
{
}

QString RelayMacEnd::linkKey() const { return QString::fromLatin1(crypto::encodeBase64Url(publicKey())); }

std::optional<QByteArray> RelayMacEnd::welcome(QByteArrayView hello) { return welcome(hello, Spoil()); }

std::optional<QByteArray> RelayMacEnd::welcome(QByteArrayView hello, const Spoil &spoil)
{
    const QByteArray zero(12, '\0');
    // The least hello is 51 bytes: two header bytes, a 32-byte key, one sealed byte and a 16-byte
    // tag.
    if (hello.size() < 2 + 32 + 1 + 16 || hello[0] != 1 || hello[1] != 1)
        return std::nullopt;
    const QByteArrayView phoneEphemeral = hello.sliced(2, 32);
    const crypto::SecretBytes es = m_static.agree(phoneEphemeral);
    const crypto::SecretBytes helloKey = derive(publicKey() + phoneEphemeral.toByteArray(), es, wire::relayHelloLabel);
    // The first 34 bytes travel in the clear but are authenticated, so a changed header or key
    // makes this fail.
    const std::optional<QByteArray> offered =
        crypto::chachaPoly::open(helloKey, zero, hello.sliced(34), hello.first(34));
    if (!offered || offered->isEmpty())
        return std::nullopt;

    const quint8 version = spoil.version.value_or(quint8(offered->at(0)));
    const auto ephemeral = crypto::X25519PrivateKey::generate();
    const QByteArray ephemeralPublic = spoil.ephemeral.value_or(ephemeral.publicKey());
    // A spoiled ephemeral key may be one no agreement accepts: then any secret will do.
    crypto::SecretBytes ee(32);
    try {
        ee = ephemeral.agree(phoneEphemeral);
    } catch (...) {
    }
    // Hashes the ephemeral key as sent, spoiled or not; as the salt of the three keys below, it
    // ties them to both messages.
    const QByteArray transcript = crypto::sha256(hello.toByteArray() + ephemeralPublic);
    crypto::SecretBytes secret(es.toByteArray() + ee.toByteArray());

    QByteArray welcome;
    welcome.append(char(version)).append(spoil.type.value_or(2)).append(ephemeralPublic);
    const crypto::SecretBytes welcomeKey = derive(transcript, secret, wire::relayWelcomeLabel);
    welcome.append(
        crypto::chachaPoly::seal(welcomeKey, zero, QByteArray(1, char(spoil.confirmed.value_or(version))), welcome));
    // An unspoiled welcome is already 34 + 1 + 16 = 51 bytes, so the default length changes
    // nothing.
    welcome.resize(spoil.length, '\0');

    // Reached only once the hello has opened: a refused one leaves the earlier session as it was.
    m_version = version;
    m_sealing = derive(transcript, secret, wire::relayMacToPhoneLabel);
    m_opening = derive(transcript, secret, wire::relayPhoneToMacLabel);
    m_sent = 0;
    m_next = 0;
    return welcome;
}

// Leaves m_sent alone, so a counter can be repeated or skipped without disturbing seal().
QByteArray RelayMacEnd::sealAt(quint64 counter, QByteArrayView plaintext) const
{
    QByteArray message(10, Qt::Uninitialized);
    message[0] = char(m_version);
    message[1] = 3;
    qToBigEndian<quint64>(counter, message.data() + 2);
    // The 10-byte head is both the source of the nonce and the authenticated data, so it must be
    // complete before sealing.
    message.append(crypto::chachaPoly::seal(m_sealing, nonceOf(message.sliced(2)), plaintext, message));
    return message;
}

QByteArray RelayMacEnd::seal(QByteArrayView plaintext) { return sealAt(m_sent++, plaintext); }

std::optional<QByteArray> RelayMacEnd::open(QByteArrayView message)
{
    // 26 is the 10-byte head and a 16-byte tag, so an empty plaintext is still accepted.
    if (message.size() < 26 || message[1] != 3 || quint8(message[0]) != m_version)
        return std::nullopt;
    const quint64 counter = qFromBigEndian<quint64>(message.data() + 2);
    if (counter != m_next)
        return std::nullopt;
    std::optional<QByteArray> plaintext =
        crypto::chachaPoly::open(m_opening, nonceOf(message.sliced(2, 8)), message.sliced(10), message.first(10));
    // Moves on only after a message opens; a forged one does not use up the counter of the real
    // one.
    if (plaintext)
        ++m_next;
    return plaintext;
}

} // namespace talvo::test
