/*
 * Builds the GitHub step with the parts for its different states side by side in one column, then
 * shows those that fit the model's state. The two buttons call the model directly and change
 * nothing on the page themselves; the result comes back through the model's and engine's signals,
 * which lead to refresh(). That method alone sets visibility, the busy state and the texts that
 * change.
 */
#include "ui/onboarding/githubpage.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/spinner.h"
#include "ui/onboarding/enginenotice.h"
#include "ui/onboarding/rowcontrol.h"
#include "ui/onboarding/setupcard.h"

#include "core/app/firstlaunchmodel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace talvo {

namespace {

// Sets no kind, so the control keeps SetupControl's default one, unlike button() below.
SetupControl tick(const QString &text)
{
    SetupControl control;
    control.text = text;
    control.accessibleName = text;
    return control;
}

// The action is left at its default because this page never reads it: triggered is connected
// straight to the model. The accessible name is passed separately so that it can say more than the
// short text on the button.
SetupControl button(const QString &text, const QString &accessibleName)
{
    SetupControl control;
    control.kind = SetupControl::Kind::button;
    control.text = text;
    control.accessibleName = accessibleName;
    return control;
}

} // namespace

GitHubPage::GitHubPage(FirstLaunchModel &model, QWidget *parent)
    : StepPage(model, 14, parent)
{
    add(PageText::title(tr("Connect GitHub"), this));
    // Set while the page is being made, because the window copies it to the surrounding scroll
    // area straight afterwards.
    setAccessibleName(tr("Connect GitHub"));
    add(PageText::body(tr("So Talvo can list your repositories and open a pull request when an agent\u2019s work "
                          "passes its check. GitHub\u2019s own sign-in does it; Talvo never holds the key."),
                       this));

    m_notice = new EngineNotice(model.engine(), this);
    add(m_notice);

    // Made without lines; refresh() fills them in once the state is signedIn.
    m_signedIn = new SetupCard(
        new SetupRow(QStringLiteral("checkmark.circle"), tr("GitHub"), {}, new RowControl(tick(tr("Connected")))),
        this);
    add(m_signedIn);

    m_pageAgain = new RowControl(button(tr("Open the Page Again"), tr("Open GitHub\u2019s Page Again")));
    connect(m_pageAgain, &RowControl::triggered, &m_model, &FirstLaunchModel::openGitHubPage);
    m_codeCard =
        new SetupCard(new SetupRow(QStringLiteral("person.badge.key"), tr("Type this code on GitHub\u2019s page"),
                                   {tr("Copied. Paste it on the page that opens.")}, m_pageAgain),
                      this);
    add(m_codeCard);

    QFont codeFont = monospacedFont(30);
    codeFont.setWeight(QFont::DemiBold);
    // Empty until refresh() finds a sign-in with a code.
    m_code = makePlainLabel(QString(), codeFont, Palette::text, this);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    add(m_code);

    // The code is on the clipboard, so the address no browser took is shown for the user to type.
    m_address =
        makePlainLabel(gitHubDeviceLoginPage().toString(QUrl::FullyEncoded), monospacedFont(12), Palette::text, this);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    add(m_address);

    m_waiting = new QWidget(this);
    auto *waiting = new QHBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(8);
    waiting->addWidget(new SpinnerView(13, tr("Waiting for GitHub"), m_waiting), 0, Qt::AlignVCenter);
    waiting->addWidget(makePlainLabel(tr("Waiting for GitHub"), systemFont(13), Palette::textSecondary, m_waiting), 0,
                       Qt::AlignVCenter);
    waiting->addStretch(1);
    add(m_waiting);

    m_open = new RowControl(button(tr("Open GitHub"), tr("Open GitHub")));
    connect(m_open, &RowControl::triggered, &m_model, &FirstLaunchModel::openGitHub);
    m_notConnected = new SetupCard(
        new SetupRow(QStringLiteral("arrow.triangle.branch"), tr("GitHub"), {tr("Not connected")}, m_open), this);
    add(m_notConnected);

    connect(&m_model, &FirstLaunchModel::gitHubChanged, this, &GitHubPage::refresh);
    connect(&m_model, &FirstLaunchModel::openingGitHubChanged, this, &GitHubPage::refresh);
    connect(&m_model.engine(), &FirstLaunchEngine::liveChanged, this, &GitHubPage::refresh);
    refresh();
}

void GitHubPage::refresh()
{
    // Read once, so that one value decides every part and parts of two states can't show together.
    const GitHubPageState state = m_model.gitHubPageState();
    m_notice->setVisible(state == GitHubPageState::engineNotice);
    m_signedIn->setVisible(state == GitHubPageState::signedIn);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce one; m_waiting is a plain QWidget already.
    for (QWidget *part : {static_cast<QWidget *>(m_codeCard), static_cast<QWidget *>(m_code), m_waiting})
        part->setVisible(state == GitHubPageState::code);
    m_address->setVisible(state == GitHubPageState::code && !m_model.gitHubPageOpened());
    // Written on every refresh, even while the card is hidden, so the line already fits when the
    // card appears. It changes together with the address above: with the page not opened, the line
    // asks for the address and the address is visible.
    m_codeCard->row()->setLines({m_model.gitHubPageOpened()
                                     ? tr("Copied. Paste it on the page that opens.")
                                     : tr("Talvo couldn't find a browser to open GitHub's page. Open this address "
                                          "in a browser and type this code there; it's on your clipboard.")});
    m_notConnected->setVisible(state == GitHubPageState::notConnected);
    // Also set while the card is hidden, so the button never appears with an outdated busy state.
    m_open->setBusy(m_model.openingGitHub());

    // The state is checked first because gitHub() is dereferenced here, which needs a value. In
    // other states the hidden card keeps its old lines.
    if (state == GitHubPageState::signedIn)
        m_signedIn->row()->setLines(signedInLines(*m_model.gitHub(), m_model.repos()));
    // With no sign-in the label keeps its last code; whether it is seen depends on the state
    // alone.
    if (const std::optional<GitHubSignIn> &signIn = m_model.gitHubSignIn()) {
        // The same code again leaves the label, and what the user selected in it, alone.
        if (m_code->text() != signIn->userCode) {
            m_code->setText(signIn->userCode);
            // Set together with the text, so that the spelled form read aloud belongs to the code
            // on screen.
            m_code->setAccessibleName(spelledCode(signIn->userCode));
        }
    }
}

} // namespace talvo
