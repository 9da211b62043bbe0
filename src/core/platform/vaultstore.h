#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <mutex>
#include <optional>

class QObject;

namespace talvo {

// Where named secrets live. Every operation may wait (a keyring unlock prompt) and may
// throw talvo::Error.
class VaultStore
{
public:
    // What tells one state of the store from another.
    struct Stamp
    {
        QString text; // changes whenever a secret is added, changed or removed
        QDateTime lastChange; // the newest change when the store counts whole seconds, else invalid

        bool operator==(const Stamp &) const = default;
    };

    virtual ~VaultStore() = default;

    virtual QCoro::Task<QStringList> names() = 0; // in no particular order
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0; // nothing when absent
    // A read nobody asked for, which never asks the user to unlock the store: a locked
    // secret throws. As read() for a store that never asks.
    virtual QCoro::Task<std::optional<QString>> readWithoutPrompt(QString name);
    virtual QCoro::Task<> save(QString name, QString value) = 0; // adds or replaces
    virtual QCoro::Task<> remove(QString name) = 0; // absent is no error
    virtual QCoro::Task<Stamp> stamp() = 0;

    // Calls `changed` on the thread of `context`, for as long as it lives, whenever the
    // store hears that someone else changed it. Stores that hear nothing never call.
    virtual void watchChanges(QObject *context, std::function<void()> changed);
};

// A store that keeps its secrets in memory for the life of the process.
class MemoryVaultStore final : public VaultStore
{
public:
    QCoro::Task<QStringList> names() override;
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<> save(QString name, QString value) override;
    QCoro::Task<> remove(QString name) override;
    QCoro::Task<Stamp> stamp() override;

private:
    std::mutex m_lock;
    QMap<QString, QString> m_values;
    quint64 m_changes = 0;
};

} // namespace talvo
