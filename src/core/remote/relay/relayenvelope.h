#pragma once

#include "core/platform/crypto/secretbytes.h"
#include "core/platform/crypto/x25519.h"

#include <QByteArray>

#include <exception>
#include <string_view>

namespace talvo {

// The phone's end of the relay's handshake and sealed session. The handshake authenticates
// the computer by its static X25519 key and gives one key and one counter per direction;
// every later message is sealed with ChaCha20-Poly1305 under its direction's key.
struct RelayEnvelope
{
    // Why a welcome was refused.
    class Refused : public std::exception
    {
    public:
        enum class Reason {
            notTheMac, // a key agreement failed, or the welcome does not open
            unreadable, // wrong length or type, a version not offered, or confirming another
        };
        explicit Refused(Reason reason)
            : m_reason(reason)
        {
        }
        Reason reason() const noexcept { return m_reason; }
        const char *what() const noexcept override;

    private:
        Reason m_reason;
    };

    // The phone's first message and the secrets behind it; good for one welcome.
    struct Hello
    {
        QByteArray bytes;
        crypto::X25519PrivateKey ephemeral;
        crypto::SecretBytes es;
        QByteArray offered;

        // Throws Refused(notTheMac) when the agreement with `macKey` fails.
        static Hello make(QByteArrayView macKey, crypto::X25519PrivateKey ephemeral, QByteArray offered);
    };

    struct OpenResult
    {
        enum class Kind {
            plaintext, // authentic and next in order
            gap, // authentic, but messages before it were lost
            reject, // anything else
        };
        Kind kind = Kind::reject;
        QByteArray plaintext;
    };

    // The keys and counters of an established session. Not for concurrent use.
    class Session
    {
    public:
        // Checks the welcome against the pending hello; throws Refused.
        static Session accepting(QByteArrayView welcome, const Hello &hello);

        QByteArray seal(QByteArrayView plaintext);
        OpenResult open(QByteArrayView message);

        quint8 version() const { return m_version; }
        quint64 sent() const { return m_sent; }
        quint64 next() const { return m_next; }

    private:
        Session(quint8 version, crypto::SecretBytes sealing, crypto::SecretBytes opening);

        quint8 m_version;
        crypto::SecretBytes m_sealing;
        crypto::SecretBytes m_opening;
        quint64 m_sent = 0;
        quint64 m_next = 0;
    };

    // The shortest and longest sealed message the phone accepts.
    static constexpr qsizetype sealedMinimum = 26;
    static constexpr qsizetype sealedMaximum = 262144;
    static constexpr qsizetype welcomeSize = 51;

    // The X25519 shared secret; throws Refused(notTheMac) for a peer key that is no key and
    // for an all-zero secret.
    static crypto::SecretBytes agree(const crypto::X25519PrivateKey &key, QByteArrayView peer);
    // HKDF-SHA256 of `secret` with `salt` and the label as info: a 32-byte key.
    static crypto::SecretBytes derive(QByteArrayView salt, QByteArrayView secret, std::string_view label);
};

} // namespace talvo
