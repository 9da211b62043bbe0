#pragma once

// A sign-in sheet that waits while the runner asks: its rows on top, then a waiting row,
// "Cancel" (Escape too) beside "Open the Page Again", and a footnote. No button answers Return:
// nothing is typed here, so the focus starts on "Cancel".

#include "ui/settings/signinsheetframe.h"

#include <functional>

class QPushButton;

namespace talvo {

class SignInWaiting;

class WaitingSignInSheet : public SignInSheetFrame
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 400;

    // "Open the Page Again".
    void setAgain(std::function<void()> again) { m_again = std::move(again); }
    // Stops waiting and says why.
    void stopWaiting(const QString &sentence);

    SignInWaiting *waiting() const { return m_waiting; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *againButton() const { return m_againButton; }

protected:
    explicit WaitingSignInSheet(QWidget *parent);
    // Adds the waiting row ("Waiting for …"), the buttons and the footnote below the rows so far.
    void addWaiting(const QString &waiting, const QString &footnote);

private:
    SignInWaiting *m_waiting = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_againButton = nullptr;
    std::function<void()> m_again;
};

} // namespace talvo
