#include "ui/settings/githubsigninsheet.h"

#include "ui/design/palette.h"
#include "ui/settings/signinwaiting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

GitHubSignInSheet::GitHubSignInSheet(const GitHubSignIn &signIn, const QString &place, QWidget *parent)
    : SignInSheetFrame(sheetWidth, parent)
{
    setWindowTitle(tr("Sign in to GitHub"));
    setAccessibleName(tr("Sign in to GitHub"));
    addTitle(tr("Sign in to GitHub"));
    addText(tr("GitHub's page opened in your browser. Type this code there; it's on your clipboard."), 14,
            Palette::textSecondary);

    m_code = addCode();
    m_code->setFocusPolicy(Qt::StrongFocus);
    showCode(m_code, signIn.userCode);

    m_waiting = new SignInWaiting(tr("Waiting for GitHub"), this);
    column()->addWidget(m_waiting);

    QHBoxLayout *buttons = addButtonRow();
    m_cancel = makeButton(tr("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &GitHubSignInSheet::reject);
    buttons->addWidget(m_cancel);
    m_againButton = makeButton(tr("Open the Page Again"));
    connect(m_againButton, &QPushButton::clicked, this, [this] {
        if (m_again)
            m_again();
    });
    buttons->addWidget(m_againButton);
    // Nothing is typed here: the focus starts on "Cancel", which Return never presses.
    m_cancel->setFocus();

    addText(footnote(place), 12, Palette::textTertiary);
}

void GitHubSignInSheet::stopWaiting(const QString &sentence)
{
    m_waiting->stop(sentence);
    fitToContent();
}

QString GitHubSignInSheet::footnote(const QString &place)
{
    const QString where = place == QLatin1StringView("This computer") ? tr("this computer") : place;
    return tr("GitHub's CLI on %1 keeps the login. Talvo only learns that it worked.").arg(where);
}

} // namespace talvo
