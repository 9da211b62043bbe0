#pragma once

#include "core/platform/turnqueue.h"
#include "core/remote/controlplanesigning.h"

#include <QCoro/QCoroFwd>

#include <memory>

namespace talvo {

class VaultStore;

// This computer's remote-access installation key, kept as "installation-key" in the
// remote-access keyring store and made on first use. A stored key is never replaced, not
// even when it can't be used: only forgetting the installation removes it.
class InstallationKey
{
public:
    static const QString itemName;

    explicit InstallationKey(VaultStore &store);

    // The keyring store of remote access.
    static std::unique_ptr<VaultStore> makeStore();

    // The stored key, made and saved first when there is none. Calls run one at a time, so
    // that two first calls make one key. Store failures pass on unchanged; a value that isn't
    // a usable key throws Error with a sentence.
    QCoro::Task<InstallationSigner> load();

private:
    VaultStore &m_store;
    TurnQueue m_turns;
};

} // namespace talvo
