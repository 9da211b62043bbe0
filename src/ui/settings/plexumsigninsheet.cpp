#include "ui/settings/plexumsigninsheet.h"

#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

PlexumSignInSheet::PlexumSignInSheet(const ShownPlexumSignIn &shown, const QString &place, QWidget *parent)
    : WaitingSignInSheet(parent)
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
    m_host->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_host->setAccessibleName(tr("Signing in at %1").arg(host));
    column()->addWidget(m_host);

    addWaiting(tr("Waiting for Plexum"), footnote(place));
}

QString PlexumSignInSheet::footnote(const QString &place)
{
    const QString keeper = place == QLatin1StringView("This computer") ? tr("talvid on this computer") : place;
    return tr("%1 keeps the login. Talvo only learns that it worked.").arg(keeper);
}

} // namespace talvo
