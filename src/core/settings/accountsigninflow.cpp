/*
 * Drives one account's sign-in from the runner's page to its end. start() launches openPage(),
 * which fills m_signIn; submit() then launches send() with the pasted code. ended() comes from
 * send() or followAccounts(), whichever is first, and m_closed keeps the other from repeating it.
 * The coroutines run detached and may outlive the object, so they work on copies and look at it
 * through a QPointer after each wait.
 */
#include "core/settings/accountsigninflow.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/records/agentnames.h"
#include "core/runner/runner.h"

#include <utility>

namespace talvo {

namespace {

// Takes the runner and the id by value, because the request may outlive the flow that asked for
// it.
QCoro::Task<> dropSignIn(Runner runner, QString account)
{
    auto dropping = runner.cancelAccountSignIn(account);
    try {
        co_await std::move(dropping);
    } catch (const std::exception &) {
        // The sheet is gone or the page was refused: nothing is left to tell.
    }
}

} // namespace

AccountSignInFlow::AccountSignInFlow(Parts parts, Account account, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_account(std::move(account))
{
    m_parts.tools = m_parts.tools.completed();
    // What the accounts say when the sheet comes up ends nothing; only a change does.
    m_signedIn = accountSignedIn();
    connect(&m_parts.store, &FeedStore::settingsChanged, this, &AccountSignInFlow::followAccounts);
}

QString AccountSignInFlow::agentName() const { return agentDisplayName(m_account.agent); }

void AccountSignInFlow::setCode(const QString &code)
{
    if (m_code == code)
        return;
    m_code = code;
    Q_EMIT changed();
}

bool AccountSignInFlow::canSubmit() const
{
    return m_signIn && m_signIn->pasteCode && !m_sending && !m_code.trimmed().isEmpty();
}

bool AccountSignInFlow::accountSignedIn() const
{
    // An account the runner no longer lists counts as signed out.
    for (const AccountState &state : m_parts.store.state().settings.accounts) {
        if (state.account.id == m_account.id)
            return state.isSignedIn();
    }
    return false;
}

void AccountSignInFlow::followAccounts()
{
    const bool signedIn = accountSignedIn();
    if (signedIn == m_signedIn)
        return;
    // Signing out is remembered too: an account signed in when the sheet opened, then out, then in
    // again ends the flow at that last step.
    m_signedIn = signedIn;
    if (signedIn && !m_closed) {
        m_closed = true;
        Q_EMIT ended();
    }
}

void AccountSignInFlow::setProblem(QString problem)
{
    m_problem = std::move(problem);
    Q_EMIT changed();
}

void AccountSignInFlow::start()
{
    if (m_started || m_closed)
        return;
    m_started = true;
    const std::optional<Runner> runner = m_parts.source.runner();
    if (!runner) {
        setProblem(tr("Talvo isn't connected to its runner on this computer yet."));
        return;
    }
    // The place's name is read now, since the flow may be gone when the refusal needs it.
    runDetached(openPage(this, *runner, m_account, m_parts.placeName(), m_parts.tools), Logger::runner(),
                QStringLiteral("starting an account's sign-in failed: "));
}

QCoro::Task<> AccountSignInFlow::openPage(QPointer<AccountSignInFlow> self, Runner runner, Account account,
                                          QString place, SignInTools tools)
{
    AccountSignIn signIn;
    try {
        auto asking = runner.accountSignIn(account.id);
        signIn = co_await std::move(asking);
    } catch (const std::exception &error) {
        if (self && !self->m_closed)
            self->setProblem(problemSentence(error));
        co_return;
    }
    // Tested before anything is copied or opened. The drop is another wait, so the flow is looked
    // at again after it.
    if (!signIn.isSecurePage(account.agent)) {
        auto dropping = dropSignIn(runner, account.id);
        co_await std::move(dropping);
        if (self && !self->m_closed) {
            self->setProblem(tr("%1 answered with a page that isn't %2's own sign-in, so Talvo opened nothing.")
                                 .arg(place, agentDisplayName(account.agent)));
        }
        co_return;
    }
    // The sheet went while the runner answered: its page is not opened.
    if (!self || self->m_closed)
        co_return;
    if (signIn.userCode)
        tools.copy(*signIn.userCode);
    // The address is used before signIn is moved away. m_signIn is kept even when no browser took
    // the page, so openAgain() can try once more.
    const bool opened = tools.open(signIn.url);
    self->m_unopened = opened ? std::nullopt : std::optional<QUrl>(signIn.url);
    self->m_signIn = std::move(signIn);
    Q_EMIT self->changed();
}

void AccountSignInFlow::submit()
{
    const QString code = m_code.trimmed();
    if (code.isEmpty() || m_sending || m_closed)
        return;
    const std::optional<Runner> runner = m_parts.source.runner();
    if (!runner)
        return;
    // Holds off a second submit() until send() clears it.
    m_sending = true;
    Q_EMIT changed();
    runDetached(send(this, *runner, m_account.id, code), Logger::runner(),
                QStringLiteral("sending an account's sign-in code failed: "));
}

QCoro::Task<> AccountSignInFlow::send(QPointer<AccountSignInFlow> self, Runner runner, QString account, QString code)
{
    std::optional<QString> problem;
    try {
        auto sending = runner.sendAccountSignInCode(account, code);
        co_await std::move(sending);
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    // Accepted after the sheet went: that sheet is gone, and whatever shows now is not its.
    if (!self || self->m_closed)
        co_return;
    self->m_sending = false;
    // m_code is left alone after a failure, so the user can correct it and send again.
    if (problem) {
        self->setProblem(*problem);
        co_return;
    }
    // Closed before the signals, so an accounts report that follows the accepted code doesn't emit
    // ended() again.
    self->m_closed = true;
    Q_EMIT self->changed();
    Q_EMIT self->ended();
}

void AccountSignInFlow::openAgain()
{
    if (!m_signIn || m_closed)
        return;
    const std::optional<QUrl> unopened = m_parts.tools.open(m_signIn->url) ? std::nullopt
                                                                           : std::optional(m_signIn->url);
    // exchange() hands back the former value, so listeners hear of it only when the outcome
    // differs from the last try.
    if (std::exchange(m_unopened, unopened) != unopened)
        Q_EMIT changed();
}

void AccountSignInFlow::cancel()
{
    if (m_closed)
        return;
    // Closing first makes a late answer in openPage() or send() find a closed flow. ended() isn't
    // emitted, as it stands for success.
    m_closed = true;
    if (const std::optional<Runner> runner = m_parts.source.runner())
        runDetached(dropSignIn(*runner, m_account.id), Logger::runner(),
                    QStringLiteral("dropping an account's sign-in failed: "));
}

void AccountSignInFlow::close() { m_closed = true; }

} // namespace talvo
