#pragma once

// The sheet over a window while an agent account signs in through the runner: "Opening …'s
// sign-in" until the tool's page is open, then what to do there, the code to type (on the
// clipboard already) or a field for the code the page shows, and "Waiting for …". It closes
// when the sign-in ends; "Cancel", Escape and the close box drop it. Return presses "Sign In"
// only. It renders its flow, which it owns and starts when it opens.

#include "core/records/account.h"

#include "ui/settings/signinsheetframe.h"

class QLabel;
class QPushButton;

namespace talvo {

class AccountSignInFlow;
class SetField;

class AccountSignInSheet : public SignInSheetFrame
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;

    // Takes `flow`.
    AccountSignInSheet(AccountSignInFlow *flow, QWidget *parent);

    const Account &account() const;
    AccountSignInFlow &flow() const { return *m_flow; }

    QLabel &opening() const { return *m_openingText; }
    QLabel &explanation() const { return *m_explanation; }
    QLabel &code() const { return *m_code; }
    QLabel &address() const { return *m_address; }
    SetField &codeField() const { return *m_codeField; }
    QLabel &waiting() const { return *m_waitingText; }
    QLabel &problem() const { return *m_problem; }
    QLabel &footnote() const { return *m_footnote; }
    QPushButton &cancelButton() const { return *m_cancel; }
    QPushButton &openAgainButton() const { return *m_openAgain; }
    QPushButton &signInButton() const { return *m_signIn; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *addWaitRow(const QString &text, QLabel *&label);
    void present();

    AccountSignInFlow *m_flow;
    QWidget *m_openingRow;
    QLabel *m_openingText;
    QLabel *m_explanation;
    QLabel *m_address;
    QLabel *m_code;
    QWidget *m_codeBox;
    SetField *m_codeField;
    QWidget *m_waitingRow;
    QLabel *m_waitingText;
    QLabel *m_problem;
    QPushButton *m_cancel;
    QPushButton *m_openAgain;
    QPushButton *m_signIn;
    QLabel *m_footnote;
};

} // namespace talvo
