#pragma once

// GitHub's device sign-in from the connectors page. The runner signs GitHub's command-line tool
// in on its own machine, and that tool keeps the login. This flow asks the runner to start the
// sign-in, refuses any answer that is not GitHub's device-login page with a well-formed code,
// puts the code on the clipboard, opens GitHub's page and shows the code in a sheet; while the
// sheet is up it asks the runner every two seconds whether the tool is signed in yet, and closes
// the sheet when the runner reports the login or no pending sign-in. "Cancel" closes the sheet
// and asks the runner to drop the sign-in.
//
// What the page shows it changes through `SignInPage`, which must outlive this object; a login
// is kept only while the runner that answered it is still the one followed. Main thread.

#include "core/platform/cancellation.h"
#include "core/records/api/signin.h"
#include "core/settings/signinpage.h"
#include "core/settings/signintools.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace talvo {

// The sign-in a GitHub sheet shows. A sign-in with another code is another sheet; the same code
// keeps the sheet up.
struct IdentifiedSignIn
{
    GitHubSignIn signIn;

    const QString &id() const { return signIn.userCode; }

    bool operator==(const IdentifiedSignIn &) const = default;
};

class GitHubSignInFlow : public QObject
{
    Q_OBJECT
public:
    explicit GitHubSignInFlow(SignInPage &page, SignInTools tools = {}, QObject *parent = nullptr);
    ~GitHubSignInFlow() override;

    // Where the runner runs, for the sheet's footnote.
    QString placeName() const { return m_page.placeName(); }

    // The sign-in whose sheet shows; the sheet is up exactly while it is set.
    const std::optional<GitHubSignIn> &gitHubSignIn() const { return m_gitHubSignIn; }
    std::optional<IdentifiedSignIn> presented() const;
    // The sheet stopped waiting because no runner was left to ask; it stays up until "Cancel".
    bool stalled() const { return m_stalled; }
    // GitHub's page when no browser took it the last time it was opened, while the sheet shows.
    const std::optional<QUrl> &unopened() const { return m_unopened; }

    // The page's "Sign In…" on the row `id`, with the runner taken when it was pressed.
    void beginGitHubSignIn(Runner runner, QString id);
    // The sheet's buttons: closes it and asks the runner to drop the sign-in; opens GitHub's
    // device-login page once more, leaving the clipboard alone.
    void cancelGitHubSignIn();
    void openDevicePageAgain();

Q_SIGNALS:
    void gitHubSignInChanged();
    void stalledChanged();
    void unopenedChanged();

private:
    QCoro::Task<> begin(Runner runner, QString id);
    QCoro::Task<> waitForGitHubSignIn(CancellationToken cancel);

    // Shows, replaces or closes the sheet; a new code restarts the wait, none ends it.
    void setGitHubSignIn(std::optional<GitHubSignIn> signIn);
    void setStalled(bool stalled);
    void openDevicePage();
    void setUnopened(std::optional<QUrl> page);

    SignInPage &m_page;
    SignInTools m_tools;
    std::optional<GitHubSignIn> m_gitHubSignIn;
    bool m_stalled = false;
    std::optional<QUrl> m_unopened;
    CancellationToken m_waiting;
};

} // namespace talvo
