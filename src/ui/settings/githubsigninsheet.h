#pragma once

// The sheet over the connectors page while the user types GitHub's device code on GitHub's own
// page: the code, large and selectable, a waiting row, "Cancel" (Escape too) and "Open the Page
// Again", and who keeps the login. When no browser took the page, it says so and shows the
// page's address. No button answers Return.

#include "core/records/api/signin.h"
#include "ui/settings/waitingsigninsheet.h"

class QLabel;

namespace talvo {

class GitHubSignInSheet : public WaitingSignInSheet
{
    Q_OBJECT
public:
    // `place` is where the runner runs ("This computer").
    GitHubSignInSheet(const GitHubSignIn &signIn, const QString &place, QWidget *parent);

    // Who keeps the login, by where the runner runs.
    static QString footnote(const QString &place);

    // The page no browser took, or none once one did.
    void setUnopened(const std::optional<QUrl> &page);

    QLabel *codeLabel() const { return m_code; }
    QLabel *explanationLabel() const { return m_explanation; }
    QLabel *addressLabel() const { return m_address; }

private:
    QLabel *m_explanation;
    QLabel *m_address;
    QLabel *m_code;
};

} // namespace talvo
