#pragma once

// The sheet over the connectors page while the user types GitHub's device code on GitHub's own
// page: the code, large and selectable, a waiting row, "Cancel" (Escape too) and "Open the Page
// Again", and who keeps the login. No button answers Return.

#include "core/records/api/signin.h"
#include "ui/settings/signinsheetframe.h"

#include <functional>

class QLabel;
class QPushButton;

namespace talvo {

class SignInWaiting;

class GitHubSignInSheet : public SignInSheetFrame
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 400;

    // `place` is where the runner runs ("This computer").
    GitHubSignInSheet(const GitHubSignIn &signIn, const QString &place, QWidget *parent);

    // "Open the Page Again".
    void setAgain(std::function<void()> again) { m_again = std::move(again); }
    // Stops waiting and says why.
    void stopWaiting(const QString &sentence);

    // Who keeps the login, by where the runner runs.
    static QString footnote(const QString &place);

    QLabel *codeLabel() const { return m_code; }
    SignInWaiting *waiting() const { return m_waiting; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *againButton() const { return m_againButton; }

private:
    QLabel *m_code;
    SignInWaiting *m_waiting;
    QPushButton *m_cancel;
    QPushButton *m_againButton;
    std::function<void()> m_again;
};

} // namespace talvo
