#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <memory>

class QString;

namespace talvo {

class SecretStore;

// This computer's approval key: a P-256 key whose public half the runner knows, so that it
// can check what this computer approved. It is kept in the user's keyring and never leaves
// this computer.
class ApprovalKey
{
public:
    // A new key; throws RunnerError "This computer can't make its approval key." when the
    // key cannot be made.
    static ApprovalKey generate();
    // The key kept earlier (stored()); throws Error when the bytes hold no usable P-256 key.
    static ApprovalKey fromStored(const QByteArray &stored);

    // What the keyring keeps: the private key as PKCS #8 DER (the SEC 1 form of earlier
    // builds loads too).
    QByteArray stored() const;
    // The public key in X9.63 form: 0x04, then X and Y, 32 bytes each.
    QByteArray publicKey() const;
    // ECDSA over P-256 with SHA-256 of `text`, as a DER signature (ECDSA is randomised: two
    // signatures of one text differ). Throws Error when signing fails.
    QByteArray sign(const QByteArray &text) const;

private:
    struct Key;
    explicit ApprovalKey(std::shared_ptr<Key> key);

    std::shared_ptr<Key> m_key;
};

// The keyring item that holds the approval key.
inline constexpr const char *approvalKeyService = "com.brindle.talvo";
inline constexpr const char *approvalKeyAccount = "approval-key";

// This computer's approval key from the keyring, made and kept there first when there is
// none. A kept key that no longer loads is an error, and no new key replaces it. Errors of
// the keyring itself come as SecretStoreError; the others as RunnerError or Error.
QCoro::Task<ApprovalKey> loadApprovalKey(SecretStore &store);

} // namespace talvo
