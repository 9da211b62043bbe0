#pragma once

// The accounts page: the runner's agent accounts with their rows' texts at a moment, the add
// form, a tool's own login taken up again, removal, the failover setting and the reserve
// lift. The accounts themselves are the feed's; every change goes to the runner, whose next
// report redraws the list.
//
// Each control's action runs once at a time: pressing "Add Account" again, or turning a
// reserve switch again, while its request is on its way sends nothing more.
// Main thread.

#include "core/records/account.h"
#include "core/settings/accountsigninflow.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class FeedStore;
class RunnerSource;
class Settings;

class AccountsSettingsModel : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        const RunnerSource &source;
        const FeedStore &store;
        Settings &settings; // keeps the own logins taken away
        std::function<QCoro::Task<>(bool)> saveFailover;
        std::function<QString()> placeName;
        std::function<QDateTime()> now = {}; // none: the system's clock
        SignInTools tools = {}; // handed to the sign-ins
    };

    // The add form's tools, in order: (agent, label).
    struct Tool
    {
        QString agent;
        QString label;
    };
    static QList<Tool> tools();

    explicit AccountsSettingsModel(Parts parts, QObject *parent = nullptr);

    QDateTime now() const;
    // Without a runner the page shows nothing.
    bool hasRunner() const;
    bool isLocal() const;
    QString title() const;
    const QList<AccountState> &accounts() const;
    std::optional<bool> failover() const;

    // The add form.
    const QString &agent() const { return m_agent; }
    void setAgent(const QString &agent);
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QString &payer() const { return m_payer; }
    void setPayer(const QString &payer);
    bool canAdd() const;
    // The tool named by "Use …'s Own Login", while its own login was taken away and the
    // runner lists no account under its id.
    std::optional<QString> ownLoginTool() const;
    QSet<QString> removedOwnLogins() const;

    const std::optional<QString> &problem() const { return m_problem; }
    const std::optional<QString> &failoverProblem() const { return m_failoverProblem; }
    bool adding() const { return m_adding; }
    bool usingOwnLogin() const { return m_usingOwnLogin; }
    bool removing(const QString &id) const { return m_removing.contains(id); }
    bool lifting(const QString &id) const { return m_lifting.contains(id); }
    bool savingFailover() const { return m_savingFailover; }

    // The actions; each does nothing while its own is on its way.
    QCoro::Task<> addAccount();
    QCoro::Task<> useOwnLogin();
    QCoro::Task<> remove(Account account);
    QCoro::Task<> setFailover(bool on);
    // Throws the failure for the row to show under its switch.
    QCoro::Task<> lift(QString id, bool on);

    // The account whose sign-in sheet shows.
    const std::optional<Account> &signingIn() const { return m_signingIn; }
    void setSigningIn(std::optional<Account> account);
    // A sheet went: its account stops signing in, unless another account's sheet shows now.
    void endSignIn(const QString &id);
    AccountSignInFlow *makeSignIn(const Account &account) const;

Q_SIGNALS:
    // The runner, the form, a problem or an action's progress changed.
    void changed();
    // The runner reported its accounts.
    void accountsChanged();
    void signingInChanged();

private:
    void setProblem(std::optional<QString> problem);

    Parts m_parts;
    QString m_agent = QStringLiteral("claude");
    QString m_name;
    QString m_payer;
    std::optional<QString> m_problem;
    std::optional<QString> m_failoverProblem;
    bool m_adding = false;
    bool m_usingOwnLogin = false;
    bool m_savingFailover = false;
    QSet<QString> m_removing;
    QSet<QString> m_lifting;
    std::optional<Account> m_signingIn;
};

} // namespace talvo
