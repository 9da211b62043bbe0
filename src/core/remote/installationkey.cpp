/*
 * Loads the installation key from the vault store, making and saving one when none is stored, and
 * returns its signer.
 */
#include "core/remote/installationkey.h"

#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/p256.h"
#include "core/platform/keychainvault.h"

#include <QCoroTask>

namespace talvo {

using namespace Qt::Literals::StringLiterals;

const QString InstallationKey::itemName = u"installation-key"_s;

InstallationKey::InstallationKey(VaultStore &store)
    : m_store(store)
{
}

std::unique_ptr<VaultStore> InstallationKey::makeStore()
{
    return std::make_unique<KeychainVault>(u"com.brindle.talvo.remote"_s, u"Talvo vault"_s);
}

QCoro::Task<InstallationSigner> InstallationKey::load()
{
    const QString turn = itemName;
    co_await m_turns.take(turn);
    // Gives the turn back however the task ends, store errors included; otherwise later loads
    // would wait for ever. It is built only once the turn has been taken.
    struct Give
    {
        TurnQueue &turns;
        QString key;
        ~Give() { turns.give(key); }
    } give{m_turns, turn};

    std::optional<QString> stored = co_await m_store.read(itemName);
    if (!stored) {
        // The keyring has no hardware-held keys to offer: a software key it is.
        const crypto::P256PrivateKey key = crypto::P256PrivateKey::generate();
        const QString value = u"sw:"_s + QString::fromLatin1(crypto::encodeBase64(key.scalar().view()));
        // Saving comes before use, so a failed save throws and no unsaved key gets out.
        co_await m_store.save(itemName, value);
        stored = value;
    }
    co_return installationSigner(*stored);
}

} // namespace talvo
