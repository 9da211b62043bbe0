/*
 * Reads the runner's token from the secret store, with at most one read per service under way in
 * each reader. The first caller lists a future in m_reading and asks the store; callers for the
 * same service who come meanwhile await that future. A missing, malformed or unreadable token
 * comes back as nothing.
 */
#include "core/platform/keychaintoken.h"

#include "core/platform/logger.h"
#include "core/platform/runnerfiles.h"
#include "core/platform/secretstore.h"

#include <QCoroFuture>
#include <QPromise>

namespace talvo {

KeychainTokenReader::KeychainTokenReader(SecretStore &store)
    : m_store(store)
{
}

QCoro::Task<std::optional<QString>> KeychainTokenReader::read(QString service)
{
    if (const auto reading = m_reading.constFind(service); reading != m_reading.cend()) {
        // Copied, because the map entry is removed before the answer is given.
        const QFuture<std::optional<QString>> shared = *reading;
        co_return co_await shared;
    }

    QPromise<std::optional<QString>> promise;
    m_reading.insert(service, promise.future());
    promise.start();

    std::optional<QString> token;
    try {
        const QString account = QStringLiteral("token");
        if (const auto data = co_await m_store.read(service, account)) {
            const QString text = QString::fromUtf8(*data).trimmed();
            if (isRunnerToken(text))
                token = text;
        }
    } catch (const std::exception &error) {
        Logger::runner().log(u"error",
                             QStringLiteral("the runner's token couldn't be read from the keyring: ")
                                 + QString::fromUtf8(error.what()));
    }

    // Results aren't kept: the next call after this reads the store again.
    m_reading.remove(service);
    promise.addResult(token);
    promise.finish();
    co_return token;
}

QCoro::Task<std::optional<QString>> readKeychainToken(QString service)
{
    static KeychainTokenReader reader(systemSecretStore());
    return reader.read(std::move(service));
}

} // namespace talvo
