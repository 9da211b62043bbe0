/*
 * Runs GitHub's device-code sign-in: the runner supplies a code, the code is copied, GitHub's page
 * is opened, and the runner is polled until the sign-in has ended. Opening and closing both go
 * through `setGitHubSignIn`, where a new code replaces the running wait with another and none
 * stops it. Outcomes reach the connectors page through `SignInPage`.
 */
#include "core/settings/githubsigninflow.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

#include <QPointer>

namespace talvo {

GitHubSignInFlow::GitHubSignInFlow(SignInPage &page, SignInTools tools, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_tools(tools.completed())
{
}

// The page may already be gone: only the wait is stopped here.
GitHubSignInFlow::~GitHubSignInFlow() { m_waiting.cancel(); }

std::optional<IdentifiedSignIn> GitHubSignInFlow::presented() const
{
    if (!m_gitHubSignIn)
        return std::nullopt;
    return IdentifiedSignIn{*m_gitHubSignIn};
}

void GitHubSignInFlow::setStalled(bool stalled)
{
    if (m_stalled == stalled)
        return;
    m_stalled = stalled;
    Q_EMIT stalledChanged();
}

// A sign-in with the code already held keeps its wait running; any other value, none included,
// ends that wait.
void GitHubSignInFlow::setGitHubSignIn(std::optional<GitHubSignIn> signIn)
{
    if (m_gitHubSignIn == signIn)
        return;
    // Worked out before the move below, which overwrites the code it compares with.
    const bool sameCode = m_gitHubSignIn && signIn && m_gitHubSignIn->userCode == signIn->userCode;
    m_gitHubSignIn = std::move(signIn);
    if (!sameCode) {
        // The running wait holds its own copy of the token, so the old token is cancelled before a
        // new one takes its place.
        m_waiting.cancel();
        m_waiting = CancellationToken();
        setStalled(false);
    }
    if (!m_gitHubSignIn)
        setUnopened(std::nullopt);
    Q_EMIT gitHubSignInChanged();
    if (m_gitHubSignIn && !sameCode)
        runDetached(waitForGitHubSignIn(m_waiting), Logger::github(),
                    QStringLiteral("waiting for GitHub's sign-in failed: "));
}

void GitHubSignInFlow::beginGitHubSignIn(Runner runner, QString id)
{
    runDetached(begin(std::move(runner), std::move(id)), Logger::github(),
                QStringLiteral("starting GitHub's sign-in failed: "));
}

QCoro::Task<> GitHubSignInFlow::begin(Runner runner, QString id)
{
    QPointer<GitHubSignInFlow> self(this);
    m_page.beginAction();
    GitHubSignIn signIn;
    std::optional<QString> failure;
    try {
        signIn = co_await runner.startGitHubSignIn();
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_page.setProblem(id, failure);
        m_page.endAction();
        co_return;
    }
    if (!signIn.isDeviceCode()) {
        // Nothing is copied or opened; the buttons stay disabled until the runner has heard.
        m_page.setProblem(
            id,
            tr("%1 answered with something other than GitHub's sign-in page and code, so Talvo opened nothing.")
                .arg(m_page.placeName()));
        try {
            QCoro::Task<> dropping = runner.cancelGitHubSignIn();
            co_await std::move(dropping);
        } catch (const std::exception &error) {
            Logger::github().log(u"error",
                                 QStringLiteral("dropping a refused GitHub sign-in failed: ") + problemSentence(error));
        }
        if (self)
            m_page.endAction();
        co_return;
    }
    m_page.setProblem(id, std::nullopt);
    // Has to come before the next line, which moves `signIn` away.
    m_tools.copy(signIn.userCode);
    setGitHubSignIn(std::move(signIn));
    openDevicePage();
    m_page.endAction();
}

// Once the login is settled, `setGitHubSignIn` with none cancels this wait's token, and the check
// at the top of the next round returns.
QCoro::Task<> GitHubSignInFlow::waitForGitHubSignIn(CancellationToken cancel)
{
    QPointer<GitHubSignInFlow> self(this);
    while (true) {
        if (!self || cancel.isCancelled() || !m_gitHubSignIn)
            co_return;
        const std::optional<Runner> runner = m_page.runner();
        if (!runner) {
            // Without a runner the polling ends instead of going round again. The flag falls when
            // the code changes or the sign-in is cleared.
            setStalled(true);
            co_return;
        }
        // Taken anew in each round and before the pause, so a runner change during the pause or
        // the question voids that round's answer.
        const qint64 askedAt = m_page.runnerChanges();
        QCoro::Task<> pause = m_tools.sleep(SignInTools::pollInterval, cancel);
        co_await std::move(pause);
        if (!self || cancel.isCancelled())
            co_return;
        std::optional<GitHubLogin> login;
        try {
            login = co_await runner->gitHubLogin();
        } catch (const std::exception &) {
            // Asked again two seconds later.
        }
        // An answer after the sheet closed, or from a runner no longer followed, is nobody's.
        if (!self || cancel.isCancelled() || !login || m_page.runnerChanges() != askedAt)
            continue;
        // Still waiting on a sign-in, even one with another code.
        if (!login->signedIn && login->signIn)
            continue;
        // Reached when signed in, or when the runner reports neither a login nor a pending
        // sign-in, which counts as ended without success.
        m_page.setGitHubLogin(login);
        if (!login->signedIn)
            m_page.setProblem(QStringLiteral("github"), tr("GitHub's sign-in ended without signing in."));
        setGitHubSignIn(std::nullopt);
    }
}

// Clears the sign-in and stops the wait first, so closing the sheet doesn't depend on how the
// runner's call ends.
void GitHubSignInFlow::cancelGitHubSignIn()
{
    setGitHubSignIn(std::nullopt);
    // The sheet is gone already; a sign-in the runner still holds ends when it expires.
    if (const std::optional<Runner> runner = m_page.runner())
        runDetached(runner->cancelGitHubSignIn(), Logger::github(),
                    QStringLiteral("dropping GitHub's sign-in failed: "));
}

void GitHubSignInFlow::openDevicePageAgain() { openDevicePage(); }

void GitHubSignInFlow::openDevicePage()
{
    // Always GitHub's own page, never an address from the answer.
    const QUrl page = gitHubDeviceLoginPage();
    // Keeps the page only when opening it failed; a later success clears it.
    setUnopened(m_tools.open(page) ? std::nullopt : std::optional<QUrl>(page));
}

void GitHubSignInFlow::setUnopened(std::optional<QUrl> page)
{
    if (m_unopened == page)
        return;
    m_unopened = std::move(page);
    Q_EMIT unopenedChanged();
}

} // namespace talvo
