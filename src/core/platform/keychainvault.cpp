/*
 * Maps the vault's operations onto a SecretStore, passing the same service with each call and
 * using the secret's name as the account. Names and stamps both come from one listing of the
 * service, while reads and writes go straight to a single item. Values cross the boundary as UTF-8
 * bytes.
 */
#include "core/platform/keychainvault.h"

#include "core/platform/keyringwatch.h"
#include "core/platform/secretstore.h"
#include "core/platform/utf8text.h"

#include <algorithm>

namespace talvo {

KeychainVault::KeychainVault(QString service, QString label)
    : KeychainVault(std::move(service), std::move(label), systemSecretStore())
{
}

// Only a reference to `store` is kept, so it must outlive the vault and any task still running on
// it.
KeychainVault::KeychainVault(QString service, QString label, SecretStore &store)
    : m_service(std::move(service))
    , m_label(std::move(label))
    , m_store(store)
{
}

QCoro::Task<QList<SecretItem>> KeychainVault::list()
{
    try {
        co_return co_await m_store.list(m_service);
    } catch (const SecretStoreError &error) {
        // Keeps the store's reason but names the vault's own action, so names() and stamp() fail
        // with the same sentence.
        throw SecretStoreError(QStringLiteral("list the vault"), error.reason());
    }
}

QCoro::Task<QStringList> KeychainVault::names()
{
    const QList<SecretItem> items = co_await list();
    QStringList names;
    for (const SecretItem &item : items) {
        if (!item.account.isEmpty())
            names.append(item.account);
    }
    co_return names;
}

QCoro::Task<std::optional<QString>> KeychainVault::read(QString name)
{
    const std::optional<QByteArray> bytes = co_await m_store.read(m_service, name);
    if (!bytes)
        co_return std::nullopt;
    co_return textFromUtf8(*bytes);
}

QCoro::Task<std::optional<QString>> KeychainVault::readWithoutPrompt(QString name)
{
    const std::optional<QByteArray> bytes = co_await m_store.readWithoutPrompt(m_service, name);
    if (!bytes)
        co_return std::nullopt;
    co_return textFromUtf8(*bytes);
}

QCoro::Task<> KeychainVault::save(QString name, QString value)
{
    const QByteArray bytes = value.toUtf8();
    // A true result means an existing item took the new bytes; creating one, with its label, is
    // left for when there was none.
    if (co_await m_store.update(m_service, name, bytes))
        co_return;
    co_await m_store.save(m_service, name, m_label + QStringLiteral(": ") + name, bytes);
}

QCoro::Task<> KeychainVault::remove(QString name) { co_await m_store.remove(m_service, name); }

QCoro::Task<VaultStore::Stamp> KeychainVault::stamp()
{
    const QList<SecretItem> items = co_await list();
    QStringList lines;
    QDateTime newest;
    for (const SecretItem &item : items) {
        // Items that names() skips still count here, so a change to one alters the stamp.
        const QString account = item.account.isEmpty() ? QStringLiteral("?") : item.account;
        const double seconds = item.modified.isValid() ? item.modified.toMSecsSinceEpoch() / 1000.0 : 0.0;
        lines.append(account + u' ' + QString::number(seconds, 'f', 1));
        if (item.modified.isValid() && (!newest.isValid() || item.modified > newest))
            newest = item.modified;
    }
    // Sorted so that the order in which the store lists items can't change the stamp.
    std::sort(lines.begin(), lines.end());
    co_return Stamp{lines.join(u'\n'), newest};
}

void KeychainVault::watchChanges(QObject *context, std::function<void()> changed)
{
    auto *watch = new KeyringWatch(context);
    // With `context` as receiver, the connection ends when it is destroyed, and `changed` no
    // longer runs.
    QObject::connect(watch, &KeyringWatch::changed, context, std::move(changed));
}

} // namespace talvo
