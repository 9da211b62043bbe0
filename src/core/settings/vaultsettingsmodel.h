#pragma once

// The vault page: the names of the secrets kept, read when the page shows and after each
// addition or removal; adding a secret (its value typed once, never read back) and removing
// one. Each call may wait for the keyring to be unlocked: while one runs, the page waits.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace talvo {

class Vault;

class VaultSettingsModel : public QObject
{
    Q_OBJECT
public:
    // `text` without the blanks (spaces of any width and tabs, not line breaks) at its ends.
    static QString trimBlanks(const QString &text);
    // Whether Add Secret can be pressed: a name that is more than blanks and any value.
    static bool canAdd(const QString &name, const QString &value);
    // "Remove “N”?".
    static QString removeTitle(const QString &name);

    explicit VaultSettingsModel(Vault &vault, QObject *parent = nullptr);

    const QStringList &names() const { return m_names; }
    const std::optional<QString> &problem() const { return m_problem; }
    bool isBusy() const { return m_busy; }

    void reload();
    // Saves the secret under the trimmed name; added() tells the fields to empty.
    void add(const QString &name, const QString &value);
    void remove(const QString &name);

Q_SIGNALS:
    void changed();
    void added();

private:
    enum class Act { reload, add, remove };
    static QCoro::Task<> run(QPointer<VaultSettingsModel> self, Act act, QString name, QString value = {});
    QCoro::Task<> listNames(QPointer<VaultSettingsModel> self);
    void setBusy(bool busy);

    Vault &m_vault;
    QStringList m_names;
    std::optional<QString> m_problem;
    bool m_busy = false;
};

} // namespace talvo
