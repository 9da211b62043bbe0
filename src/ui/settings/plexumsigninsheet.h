#pragma once

// The sheet over the connectors page while the user signs in on Plexum's own page: the server's
// name, the host of the page that opened, a waiting row, "Cancel" (Escape too) and "Open the Page
// Again", and who keeps the login. It never changes while it waits; it only stops waiting when
// nobody is left to ask.

#include "core/settings/plexumsigninflow.h"
#include "ui/settings/signinsheetframe.h"

#include <functional>

class QLabel;
class QPushButton;

namespace talvo {

class SignInWaiting;

class PlexumSignInSheet : public SignInSheetFrame
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 400;

    // `place` is where the runner runs ("This computer").
    PlexumSignInSheet(const ShownPlexumSignIn &shown, const QString &place, QWidget *parent);

    // "Open the Page Again".
    void setAgain(std::function<void()> again) { m_again = std::move(again); }
    // Stops waiting and says why.
    void stopWaiting(const QString &sentence);

    // Who keeps the login, by where the runner runs.
    static QString footnote(const QString &place);

    QLabel *hostLabel() const { return m_host; }
    SignInWaiting *waiting() const { return m_waiting; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *againButton() const { return m_againButton; }

private:
    QLabel *m_host;
    SignInWaiting *m_waiting;
    QPushButton *m_cancel;
    QPushButton *m_againButton;
    std::function<void()> m_again;
};

} // namespace talvo
