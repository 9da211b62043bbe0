#pragma once

// The runner's end of the relay's handshake and sealed session, written from the protocol's
// description with the crypto layer alone, so that a phone end that swaps a label, a key or
// a salt cannot agree with it.

#include "core/platform/crypto/secretbytes.h"
#include "core/platform/crypto/x25519.h"

#include <QByteArray>

#include <optional>

namespace talvo::test {

class RelayMacEnd
{
public:
    RelayMacEnd();
    explicit RelayMacEnd(crypto::X25519PrivateKey staticKey);

    QByteArray publicKey() const { return m_static.publicKey(); }
    // The key as a relay link carries it: base64url without padding.
    QString linkKey() const;

    // Ways to spoil a welcome.
    struct Spoil
    {
        std::optional<quint8> version; // named in byte 0 instead of the first offered
        std::optional<quint8> confirmed; // sealed instead of the named version
        std::optional<QByteArray> ephemeral; // sent instead of the real ephemeral key
        qsizetype length = 51; // cut or padded to this length
        std::optional<char> type; // byte 1 instead of 2
    };

    // The welcome to a hello; nothing when the hello does not open under this end's key.
    // Starts a new session with counters at 0.
    std::optional<QByteArray> welcome(QByteArrayView hello);
    std::optional<QByteArray> welcome(QByteArrayView hello, const Spoil &spoil);

    // A message from this end, with the next counter or the one given.
    QByteArray seal(QByteArrayView plaintext);
    QByteArray sealAt(quint64 counter, QByteArrayView plaintext) const;
    // A message from the phone; nothing when it does not open in order.
    std::optional<QByteArray> open(QByteArrayView message);

    bool hasSession() const { return !m_sealing.isEmpty(); }

private:
    crypto::X25519PrivateKey m_static;
    quint8 m_version = 1;
    crypto::SecretBytes m_sealing; // this end's messages: the phone's "opening"
    crypto::SecretBytes m_opening;
    quint64 m_sent = 0;
    quint64 m_next = 0;
};

} // namespace talvo::test
