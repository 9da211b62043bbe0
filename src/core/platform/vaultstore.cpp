/*
 * Supplies the defaults for stores that hear of no changes and never prompt, and a store kept in a
 * map. The map's operations take one mutex and never suspend while holding it.
 */
#include "core/platform/vaultstore.h"

namespace talvo {

void VaultStore::watchChanges(QObject *, std::function<void()>) { }

QCoro::Task<std::optional<QString>> VaultStore::readWithoutPrompt(QString name)
{
    co_return co_await read(std::move(name));
}

QCoro::Task<QStringList> MemoryVaultStore::names()
{
    const std::lock_guard lock(m_lock);
    co_return m_values.keys();
}

QCoro::Task<std::optional<QString>> MemoryVaultStore::read(QString name)
{
    const std::lock_guard lock(m_lock);
    const auto it = m_values.constFind(name);
    if (it == m_values.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemoryVaultStore::save(QString name, QString value)
{
    const std::lock_guard lock(m_lock);
    m_values.insert(name, value);
    ++m_changes;
    co_return;
}

QCoro::Task<> MemoryVaultStore::remove(QString name)
{
    const std::lock_guard lock(m_lock);
    // Removing an absent name leaves the stamp as it was, so nobody reads the values again for it.
    if (m_values.remove(name) > 0)
        ++m_changes;
    co_return;
}

QCoro::Task<VaultStore::Stamp> MemoryVaultStore::stamp()
{
    const std::lock_guard lock(m_lock);
    // The counter alone tells states apart; the invalid date keeps Vault from treating a change as
    // recent.
    co_return Stamp{QString::number(m_changes), {}};
}

} // namespace talvo
