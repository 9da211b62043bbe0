#pragma once

#include "core/platform/error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace talvo {

// One item of the secret store, as listed (without its secret).
struct SecretItem
{
    QString account;
    QString label;
    QDateTime modified; // UTC; invalid when the store keeps no date

    bool operator==(const SecretItem &) const = default;
};

// A failed secret-store call. The sentence names the action and the reason ("Couldn't read
// token in the keyring: no keyring service is running on this computer.").
class SecretStoreError : public Error
{
public:
    SecretStoreError(const QString &action, QString reason);

    // The reason alone, for callers that word the action themselves.
    const QString &reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

// The user's store of secrets (the keyring). Items are addressed by a service name and an
// account name. Every call may wait for the user (an unlock prompt), so each is a task that
// never blocks the caller's event loop; failures throw SecretStoreError.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The item's secret, or nothing when no item has that service and account.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) = 0;
    // The same for a read nobody asked for: it never asks the user to unlock, and a locked
    // item throws "the keyring is locked". A store that never prompts reads as read() does.
    virtual QCoro::Task<std::optional<QByteArray>> readWithoutPrompt(QString service, QString account);
    // Adds the item, or replaces the secret and label of an existing one.
    virtual QCoro::Task<> save(QString service, QString account, QString label, QByteArray secret) = 0;
    // Replaces the secret of an existing item and keeps its label; false when there is no
    // such item (nothing is added).
    virtual QCoro::Task<bool> update(QString service, QString account, QByteArray secret);
    // Deletes the item; an absent item is no error.
    virtual QCoro::Task<> remove(QString service, QString account) = 0;
    // Every item of the service, in no particular order.
    virtual QCoro::Task<QList<SecretItem>> list(QString service) = 0;
};

// The user's keyring over the freedesktop Secret Service, shared by the whole process.
SecretStore &systemSecretStore();

} // namespace talvo
