#pragma once

#include "core/platform/vaultstore.h"

#include <QList>

namespace talvo {

class SecretStore;
struct SecretItem;

// A vault store over the user's keyring: each secret is an item of `service` whose account
// is the secret's name, labelled "<label>: <name>" when it is made. It keeps nothing in
// memory between calls. Failures read "Couldn't <action> in the keyring: <reason>.".
class KeychainVault final : public VaultStore
{
public:
    KeychainVault(QString service, QString label);
    KeychainVault(QString service, QString label, SecretStore &store);

    const QString &service() const { return m_service; }
    const QString &label() const { return m_label; }

    QCoro::Task<QStringList> names() override;
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<std::optional<QString>> readWithoutPrompt(QString name) override;
    // An existing item keeps its label; only its secret changes.
    QCoro::Task<> save(QString name, QString value) override;
    QCoro::Task<> remove(QString name) override;
    // One line per item, "<account> <modified seconds>", sorted; the keyring counts whole seconds.
    QCoro::Task<Stamp> stamp() override;
    void watchChanges(QObject *context, std::function<void()> changed) override;

    // Every item of the service, without its secret.
    QCoro::Task<QList<SecretItem>> list();

private:
    QString m_service;
    QString m_label;
    SecretStore &m_store;
};

} // namespace talvo
