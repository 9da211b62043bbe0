/*
 * Builds the sign-in dialog with its widgets up front, then shows, hides and rewords them as the
 * flow moves on. The buttons and the code field call the flow; the flow's changed signal runs
 * present(), which reads the flow afresh and sets the widgets from it, so the sheet keeps no copy
 * of the sign-in's state. Showing the sheet starts the flow, once the constructor has made the
 * connections. The flow's ended signal closes the flow and finishes the dialog, while Cancel takes
 * the reject() path.
 */
#include "ui/settings/accountsigninsheet.h"

#include "core/settings/accountsigninflow.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/spinner.h"
#include "ui/settings/setfield.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int spinnerSide = 14;
constexpr int waitGap = 8;
constexpr int signInFieldWidth = 220;

} // namespace

AccountSignInSheet::AccountSignInSheet(AccountSignInFlow *flow, QWidget *parent)
    : SignInSheetFrame(sheetWidth, parent)
    , m_flow(flow)
{
    // The sheet becomes the flow's parent, so the flow is deleted with it and the sheet's own
    // methods can use m_flow as a plain pointer.
    m_flow->setParent(this);
    const QString agent = m_flow->agentName();
    setWindowTitle(tr("Sign in to %1").arg(agent));
    addTitle(tr("Sign in to %1").arg(agent));

    m_openingRow = addWaitRow(tr("Opening %1's sign-in").arg(agent), m_openingText);
    m_explanation = addText(QString(), 14, Palette::textSecondary);
    m_address = addAddress();
    m_code = addCode();
    // The field sits in a box of its own so that the whole line shows or hides at once, and
    // present() can tell from the box whether the field is only now appearing.
    m_codeBox = new QWidget(this);
    auto *codeLine = new QHBoxLayout(m_codeBox);
    codeLine->setContentsMargins(0, 0, 0, 0);
    m_codeField = new SetField(tr("Code"), tr("Paste the code"), false, signInFieldWidth, m_codeBox);
    codeLine->addWidget(m_codeField, 0, Qt::AlignHCenter);
    column()->addWidget(m_codeBox);
    m_waitingRow = addWaitRow(tr("Waiting for %1").arg(agent), m_waitingText);
    m_problem = addText(QString(), 12, Palette::errorText);

    QHBoxLayout *buttons = addButtonRow();
    m_cancel = makeButton(tr("Cancel"));
    m_openAgain = makeButton(tr("Open the Page Again"));
    m_signIn = makeButton(tr("Sign In"));
    m_signIn->setDefault(true);
    for (QPushButton *button : {m_cancel, m_openAgain, m_signIn})
        buttons->addWidget(button);
    m_footnote = addText(tr("%1 keeps the login, in Talvo's folder for %2. Talvo never reads it; it only learns "
                            "that it worked.")
                             .arg(agent, m_flow->account().name),
                         12, Palette::textTertiary);

    // The base class keeps this callback, while the flow goes with the sheet's children. The
    // guarded pointer turns a call after that into nothing.
    setCancel([flow = QPointer<AccountSignInFlow>(m_flow)] {
        if (flow)
            flow->cancel();
    });
    connect(m_cancel, &QPushButton::clicked, this, &AccountSignInSheet::reject);
    connect(m_openAgain, &QPushButton::clicked, m_flow, &AccountSignInFlow::openAgain);
    connect(m_signIn, &QPushButton::clicked, m_flow, &AccountSignInFlow::submit);
    connect(m_codeField, &SetField::edited, m_flow, &AccountSignInFlow::setCode);
    connect(m_flow, &AccountSignInFlow::changed, this, &AccountSignInSheet::present);
    connect(m_flow, &AccountSignInFlow::ended, this, [this] {
        m_flow->close();
        finish();
    });
    present();
}

const Account &AccountSignInSheet::account() const { return m_flow->account(); }

// Centres a spinner and its text between two stretches. The label comes back through the reference
// and the row as the result, because present() hides the row as a whole while the label is also
// read on its own.
QWidget *AccountSignInSheet::addWaitRow(const QString &text, QLabel *&label)
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(waitGap);
    line->addStretch(1);
    line->addWidget(new SpinnerView(spinnerSide, text, row));
    label = makePlainLabel(text, systemFont(13), Palette::textTertiary, row);
    line->addWidget(label);
    line->addStretch(1);
    column()->addWidget(row);
    return row;
}

void AccountSignInSheet::present()
{
    const std::optional<AccountSignIn> &signIn = m_flow->signIn();
    const std::optional<QString> &problem = m_flow->problem();
    const QString agent = m_flow->agentName();

    m_openingRow->setVisible(!signIn && !problem);
    m_explanation->setVisible(signIn.has_value());
    m_code->setVisible(signIn && signIn->userCode);
    // A code to type wins over a code to paste: with both set, the code label shows and the field
    // stays hidden.
    const bool pasting = signIn && !signIn->userCode && signIn->pasteCode;
    // Read before setVisible() below changes it. Focus moves just when the field appears, so a
    // later update doesn't pull it back from where the user has gone.
    const bool fieldComes = pasting && m_codeBox->isHidden();
    m_codeBox->setVisible(pasting);
    if (fieldComes)
        m_codeField->edit().setFocus(); // the code goes there next
    const std::optional<QUrl> &unopened = m_flow->unopened();
    // An opened page and an unopened one each have three wordings, chosen in the same order: type
    // a code, paste a code, or just sign in.
    if (signIn && !unopened) {
        if (signIn->userCode) {
            m_explanation->setText(
                tr("%1's page opened in your browser. Type this code there; it's on your clipboard.").arg(agent));
        } else if (signIn->pasteCode) {
            m_explanation->setText(tr("%1's page opened in your browser. Sign in with the account you want Talvo to "
                                      "use, then paste the code it shows.")
                                       .arg(agent));
        } else {
            m_explanation->setText(
                tr("%1's page opened in your browser. Sign in there with the account you want Talvo to use.")
                    .arg(agent));
        }
    } else if (signIn) {
        if (signIn->userCode) {
            m_explanation->setText(tr("Talvo couldn't find a browser to open %1's page. Open this address in a "
                                      "browser and type this code there; it's on your clipboard.")
                                       .arg(agent));
        } else if (signIn->pasteCode) {
            m_explanation->setText(tr("Talvo couldn't find a browser to open %1's page. Open this address in a "
                                      "browser, sign in with the account you want Talvo to use, then paste the code "
                                      "it shows.")
                                       .arg(agent));
        } else {
            m_explanation->setText(tr("Talvo couldn't find a browser to open %1's page. Open this address in a "
                                      "browser and sign in there with the account you want Talvo to use.")
                                       .arg(agent));
        }
    }
    if (signIn && signIn->userCode)
        showCode(m_code, *signIn->userCode);
    showAddress(m_address, signIn ? unopened : std::nullopt);
    // While a code is still to be pasted the next step is the user's, so this row stays hidden.
    // Once the code is being sent, sending() brings the row up and locks the field below.
    m_waitingRow->setVisible(signIn && (!signIn->pasteCode || m_flow->sending()));
    m_codeField->setEnabled(!m_flow->sending());
    m_problem->setVisible(problem.has_value());
    m_problem->setText(problem.value_or(QString()));
    m_openAgain->setVisible(signIn.has_value());
    // With a code to type there is nothing to paste: no "Sign In".
    m_signIn->setVisible(signIn && signIn->pasteCode && !signIn->userCode);
    m_signIn->setEnabled(m_flow->canSubmit());
    // The constructor's call comes before the sheet is on screen, when there is nothing to refit.
    if (isVisible())
        fitToContent();
}

void AccountSignInSheet::showEvent(QShowEvent *event)
{
    SignInSheetFrame::showEvent(event);
    m_flow->start();
}

} // namespace talvo
