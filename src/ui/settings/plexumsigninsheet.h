#pragma once

// The sheet over the connectors page while the user signs in on Plexum's own page: the server's
// name, the host of the page that opened, a waiting row, "Cancel" (Escape too) and "Open the Page
// Again", and who keeps the login. It never changes while it waits, but to say that no browser
// took the page, with its address, and to stop waiting when nobody is left to ask.

#include "core/settings/plexumsigninflow.h"
#include "ui/settings/waitingsigninsheet.h"

class QLabel;

namespace talvo {

class PlexumSignInSheet : public WaitingSignInSheet
{
    Q_OBJECT
public:
    // `place` is where the runner runs ("This computer").
    PlexumSignInSheet(const ShownPlexumSignIn &shown, const QString &place, QWidget *parent);

    // Who keeps the login, by where the runner runs.
    static QString footnote(const QString &place);

    // The page no browser took, or none once one did.
    void setUnopened(const std::optional<QUrl> &page);

    QLabel *hostLabel() const { return m_host; }
    QLabel *explanationLabel() const { return m_explanation; }
    QLabel *addressLabel() const { return m_address; }

private:
    QString m_server;
    QLabel *m_explanation;
    QLabel *m_address;
    QLabel *m_host;
};

} // namespace talvo
