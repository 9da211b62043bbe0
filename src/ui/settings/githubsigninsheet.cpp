/*
 * Builds the sheet from top to bottom with the helpers of WaitingSignInSheet, then words it for
 * one of two cases: the browser took the page, or its address must be shown. setUnopened() holds
 * both wordings and can run again while the sheet is open.
 */
#include "ui/settings/githubsigninsheet.h"

#include "core/records/placename.h"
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
    m_explanation = addText(QString(), 14, Palette::textSecondary);
    m_address = addAddress();

    m_code = addCode();
    m_code->setFocusPolicy(Qt::StrongFocus);
    showCode(m_code, signIn.userCode);

    addWaiting(tr("Waiting for GitHub"), footnote(place));
    // Comes after the explanation and address labels are made, because it fills both.
    setUnopened(std::nullopt);
}

void GitHubSignInSheet::setUnopened(const std::optional<QUrl> &page)
{
    m_explanation->setText(page ? tr("Talvo couldn't find a browser to open GitHub's page. Open this address in a "
                                     "browser and type this code there; it's on your clipboard.")
                                : tr("GitHub's page opened in your browser. Type this code there; it's on your "
                                     "clipboard."));
    showAddress(m_address, page);
    // The two texts differ in length and the address comes or goes, so a sheet already on screen
    // is fitted again.
    if (isVisible())
        fitToContent();
}

QString GitHubSignInSheet::footnote(const QString &place)
{
    return tr("GitHub's CLI on %1 keeps the login. Talvo only learns that it worked.").arg(placeInSentence(place));
}

} // namespace talvo
