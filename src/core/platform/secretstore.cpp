/*
 * Supplies default forms built on the calls a subclass must provide: the promptless read hands
 * over to read(), and update() looks the item up with list() so that save() can keep its label.
 */
#include "core/platform/secretstore.h"

namespace talvo {

QCoro::Task<std::optional<QByteArray>> SecretStore::readWithoutPrompt(QString service, QString account)
{
    co_return co_await read(std::move(service), std::move(account));
}

QCoro::Task<bool> SecretStore::update(QString service, QString account, QByteArray secret)
{
    const QList<SecretItem> items = co_await list(service);
    for (const SecretItem &item : items) {
        if (item.account == account) {
            co_await save(service, account, item.label, std::move(secret));
            co_return true;
        }
    }
    co_return false;
}

} // namespace talvo
