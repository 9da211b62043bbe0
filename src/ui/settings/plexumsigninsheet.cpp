#include "ui/settings/plexumsigninsheet.h"

#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/settings/signinwaiting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

PlexumSignInSheet::PlexumSignInSheet(const ShownPlexumSignIn &shown, const QString &place, QWidget *parent)
    : SignInSheetFrame(sheetWidth, parent)
{
    setWindowTitle(tr("Sign in to Plexum"));
    setAccessibleName(tr("Sign in to Plexum"));
    addTitle(tr("Sign in to Plexum"));
    addText(tr("%1's sign-in opened in your browser. Sign in there; every agent on every account uses it after that.")
                .arg(shown.server.name),
            14, Palette::textSecondary);

    const QString host = shown.host();
    m_host = makePlainLabel(host, monospacedFont(13), Palette::text, this);
    m_host->setAlignment(Qt::AlignHCenter);
    m_host->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_host->setFocusPolicy(Qt::StrongFocus);
    m_host->setAccessibleName(tr("Signing in at %1").arg(host));
    column()->addWidget(m_host);

    m_waiting = new SignInWaiting(tr("Waiting for Plexum"), this);
    column()->addWidget(m_waiting);

    QHBoxLayout *buttons = addButtonRow();
    m_cancel = makeButton(tr("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &PlexumSignInSheet::reject);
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

void PlexumSignInSheet::stopWaiting(const QString &sentence)
{
    m_waiting->stop(sentence);
    fitToContent();
}

QString PlexumSignInSheet::footnote(const QString &place)
{
    const QString keeper = place == QLatin1StringView("This computer") ? tr("talvid on this computer") : place;
    return tr("%1 keeps the login. Talvo only learns that it worked.").arg(keeper);
}

} // namespace talvo
