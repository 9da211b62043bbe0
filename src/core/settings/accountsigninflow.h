#pragma once

// One agent account's sign-in through the runner, as its sheet shows it: asks the runner to
// start the tool's sign-in, refuses any page that is not the tool's own https page (and asks
// the runner to drop it), copies the code the page wants and opens the page, sends back a
// code the page shows, and ends when the runner accepts that code or reports the account
// signed in. Cancelling ends it at once and then asks the runner to drop the sign-in.
//
// Once closed, nothing that comes late copies, opens or ends anything: an accepted code or a
// page answered after the sheet went belongs to a sheet that is no longer there.
// Main thread.

#include "core/records/account.h"
#include "core/records/api/signin.h"
#include "core/settings/signintools.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace talvo {

class FeedStore;
struct Runner;
class RunnerSource;

class AccountSignInFlow : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        const RunnerSource &source;
        const FeedStore &store; // its accounts tell when the account is signed in
        std::function<QString()> placeName; // "This computer", "build-box"
        SignInTools tools = {}; // the browser and the clipboard; none: the desktop's
    };

    AccountSignInFlow(Parts parts, Account account, QObject *parent = nullptr);

    const Account &account() const { return m_account; }
    // The agent's display name, or its id.
    QString agentName() const;
    // The runner's pending sign-in, once its page was opened.
    const std::optional<AccountSignIn> &signIn() const { return m_signIn; }
    // The sign-in's page when no browser took it the last time it was opened.
    const std::optional<QUrl> &unopened() const { return m_unopened; }
    const QString &code() const { return m_code; }
    void setCode(const QString &code);
    bool sending() const { return m_sending; }
    const std::optional<QString> &problem() const { return m_problem; }
    // Whether a pasted code can go now.
    bool canSubmit() const;
    bool isClosed() const { return m_closed; }

    // Starts the sign-in and opens its page; once.
    void start();
    // Sends the trimmed code; nothing without one, while one is on its way, or with no runner.
    void submit();
    // Opens the page again; the runner is not asked and nothing is copied.
    void openAgain();
    // Ends the flow and asks the runner to drop the pending sign-in; that request is sent
    // even though the flow is gone by the time it is answered.
    void cancel();
    // Ends the flow without asking anything.
    void close();

Q_SIGNALS:
    void changed();
    // The sign-in worked: the code was accepted or the runner reports the account signed in.
    void ended();

private:
    static QCoro::Task<> openPage(QPointer<AccountSignInFlow> self, Runner runner, Account account, QString place,
                                  SignInTools tools);
    static QCoro::Task<> send(QPointer<AccountSignInFlow> self, Runner runner, QString account, QString code);
    bool accountSignedIn() const;
    void followAccounts();
    void setProblem(QString problem);

    Parts m_parts;
    Account m_account;
    std::optional<AccountSignIn> m_signIn;
    std::optional<QUrl> m_unopened;
    QString m_code;
    bool m_sending = false;
    std::optional<QString> m_problem;
    bool m_started = false;
    bool m_closed = false;
    bool m_signedIn = false;
};

} // namespace talvo
