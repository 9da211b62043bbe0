#pragma once

#include "core/platform/leaks.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace talvo {

// Where the vault's named secrets live. Every operation may throw talvo::Error.
class VaultStore
{
public:
    virtual ~VaultStore() = default;

    virtual QStringList names() = 0;                                 // in no particular order
    virtual std::optional<QString> read(const QString &name) = 0;    // nothing when absent
    virtual void save(const QString &name, const QString &value) = 0; // adds or replaces
    virtual void remove(const QString &name) = 0;                    // absent is no error
    virtual QString stamp() = 0;                                     // changes with every change
};

// A store that keeps its secrets in memory for the life of the process.
class MemoryVaultStore final : public VaultStore
{
public:
    QStringList names() override;
    std::optional<QString> read(const QString &name) override;
    void save(const QString &name, const QString &value) override;
    void remove(const QString &name) override;
    QString stamp() override;

private:
    std::mutex m_lock;
    QMap<QString, QString> m_values;
    quint64 m_changes = 0;
};

// The user's named secrets and the leak finder built from them. Any thread may use it:
// one lock guards the learned copy and every store call made for it. The copy is
// reloaded only when the store's stamp moves or after a change made through the vault.
class Vault
{
public:
    explicit Vault(std::unique_ptr<VaultStore> store);
    Vault(const Vault &) = delete;
    Vault &operator=(const Vault &) = delete;

    // The application's one vault, made on first use.
    static Vault &shared();

    // The finder for masking: never fails; when the store can't be read, the last one learned.
    Leaks knownLeaks();
    // The finder for handing work on: a store that can't be read is a thrown talvo::Error.
    Leaks currentLeaks();

    // Throws the rule's sentence or the store's error; nothing learned changes on failure.
    void save(const QString &name, const QString &value);
    void remove(const QString &name);
    QStringList names(); // sorted ascending

    static std::optional<QString> nameProblem(const QString &name);
    static std::optional<QString> valueProblem(const QString &value);

private:
    Leaks learn(); // the lock is held

    std::mutex m_lock;
    std::unique_ptr<VaultStore> m_store;
    std::optional<QString> m_stamp; // absent until a full load and after every change made here
    QMap<QString, QString> m_values;
    Leaks m_leaks;
};

} // namespace talvo
