/*
 * Lays out the waiting sheet once and then switches it between two states through setUnopened().
 * With no page given, a browser took the sign-in and the host is shown; with a page, the sheet
 * asks the user to open that address by hand. The constructor ends in the first state.
 */
#include "ui/settings/plexumsigninsheet.h"

#include "core/records/placename.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

PlexumSignInSheet::PlexumSignInSheet(const ShownPlexumSignIn &shown, const QString &place, QWidget *parent)
    : WaitingSignInSheet(parent)
    , m_server(shown.server.name)
{
    setWindowTitle(tr("Sign in to Plexum"));
    setAccessibleName(tr("Sign in to Plexum"));
    addTitle(tr("Sign in to Plexum"));
    // Stays empty until setUnopened() gives it its text at the end of the constructor.
    m_explanation = addText(QString(), 14, Palette::textSecondary);
    m_address = addAddress();

    const QString host = shown.host();
    m_host = makePlainLabel(host, monospacedFont(13), Palette::text, this);
    m_host->setAlignment(Qt::AlignHCenter);
    m_host->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_host->setAccessibleName(tr("Signing in at %1").arg(host));
    column()->addWidget(m_host);

    addWaiting(tr("Waiting for Plexum"), footnote(place));
    // Must come after the explanation, address and host labels exist, since it changes all three.
    setUnopened(std::nullopt);
}

void PlexumSignInSheet::setUnopened(const std::optional<QUrl> &page)
{
    m_explanation->setText(
        page
            ? tr("Talvo couldn't find a browser to open %1's sign-in. Open this address in a browser and sign in "
                 "there; every agent on every account uses it after that.")
                  .arg(m_server)
            : tr("%1's sign-in opened in your browser. Sign in there; every agent on every account uses it after that.")
                  .arg(m_server));
    showAddress(m_address, page);
    // The host under it says the same again.
    m_host->setVisible(!page);
    // The two states need different heights. During construction the sheet isn't visible yet, so
    // nothing is fitted.
    if (isVisible())
        fitToContent();
}

QString PlexumSignInSheet::footnote(const QString &place)
{
    // If the place equals this computer's name, the line begins "talvid on this computer keeps the
    // login"; another place is named as it is.
    const QString keeper = place == thisComputerName() ? tr("talvid on this computer") : place;
    return tr("%1 keeps the login. Talvo only learns that it worked.").arg(keeper);
}

} // namespace talvo
