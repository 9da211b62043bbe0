#include "core/platform/keychaintoken.h"

#include "core/platform/runnerfiles.h"
#include "core/platform/secretstore.h"

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QPromise>

namespace talvo {

namespace {
Q_LOGGING_CATEGORY(lcKeyringToken, "com.brindle.talvo.keyring")
} // namespace

KeychainTokenReader::KeychainTokenReader(SecretStore &store)
    : m_store(store)
{
}

QCoro::Task<std::optional<QString>> KeychainTokenReader::read(QString service)
{
    if (m_misses.contains(service))
        co_return std::nullopt;
    if (const auto reading = m_reading.constFind(service); reading != m_reading.cend()) {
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
        qCWarning(lcKeyringToken).noquote() << "The runner's token couldn't be read from the keyring:" << error.what();
    }

    if (!token)
        m_misses.insert(service);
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
