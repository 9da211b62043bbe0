#include "ui/settings/githubsigninsheet.h"

#include "ui/design/palette.h"

#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

GitHubSignInSheet::GitHubSignInSheet(const GitHubSignIn &signIn, const QString &place, QWidget *parent)
    : WaitingSignInSheet(parent)
{
    setWindowTitle(tr("Sign in to GitHub"));
    setAccessibleName(tr("Sign in to GitHub"));
    addTitle(tr("Sign in to GitHub"));
    addText(tr("GitHub's page opened in your browser. Type this code there; it's on your clipboard."), 14,
            Palette::textSecondary);

    m_code = addCode();
    m_code->setFocusPolicy(Qt::StrongFocus);
    showCode(m_code, signIn.userCode);

    addWaiting(tr("Waiting for GitHub"), footnote(place));
}

QString GitHubSignInSheet::footnote(const QString &place)
{
    const QString where = place == QLatin1StringView("This computer") ? tr("this computer") : place;
    return tr("GitHub's CLI on %1 keeps the login. Talvo only learns that it worked.").arg(where);
}

} // namespace talvo
