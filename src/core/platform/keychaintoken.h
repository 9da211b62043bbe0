#pragma once

#include <QFuture>
#include <QHash>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace talvo {

class SecretStore;

// The runner's token from the keyring: the item of `service` with the account "token",
// trimmed, and only when it is 64 hexadecimal digits. Never throws: a missing item, a
// locked or absent keyring and a malformed value all give nothing.
//
// A keyring read may wait for the user to answer an unlock prompt, so the reader asks at
// most once at a time per service. Every read asks afresh: how often to ask is the caller's
// rule (see RunnerToken), so a token stored later is found.
class KeychainTokenReader
{
public:
    explicit KeychainTokenReader(SecretStore &store);

    // Main thread. The reader must outlive the tasks it hands out.
    QCoro::Task<std::optional<QString>> read(QString service);

private:
    SecretStore &m_store;
    QHash<QString, QFuture<std::optional<QString>>> m_reading;
};

// KeychainTokenReader::read on the process's one reader over the user's keyring.
QCoro::Task<std::optional<QString>> readKeychainToken(QString service);

} // namespace talvo
