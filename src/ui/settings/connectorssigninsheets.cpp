/*
 * Opens and closes the sign-in sheets and address prompts so that they match the state of two
 * sign-in flows. Signals from a flow lead to a follow method, which reads the current state and
 * opens, updates or finishes its window; calling it again with nothing changed opens no second
 * one. Closing runs two ways: the flow moves on and finishSheet closes the window, or the user
 * cancels and the window's callback tells the flow. In both, the pointer to the window is cleared
 * first, so that a signal sent during the closing finds no window to close again.
 */
#include "ui/settings/connectorssigninsheets.h"

#include "core/settings/githubsigninflow.h"
#include "core/settings/plexumsigninflow.h"
#include "ui/settings/githubsigninsheet.h"
#include "ui/settings/plexumaddressprompt.h"
#include "ui/settings/plexumsigninsheet.h"

#include <QWidget>

namespace talvo {

namespace {

// Closes a sheet the flow no longer shows, without running its cancel.
template<class Sheet>
void finishSheet(QPointer<Sheet> &sheet)
{
    if (Sheet *open = sheet.data()) {
        // Cleared before finish(), so that anything finish() sets off already sees the sheet as
        // gone.
        sheet.clear();
        open->finish();
    }
}

} // namespace

ConnectorsSignInSheets::ConnectorsSignInSheets(QWidget *page, PlexumSignInFlow &plexum, GitHubSignInFlow &gitHub)
    : QObject(page)
    , m_page(page)
    , m_plexum(&plexum)
    , m_gitHub(&gitHub)
{
    connect(&plexum, &PlexumSignInFlow::plexumSignInChanged, this, &ConnectorsSignInSheets::followPlexum);
    connect(&plexum, &PlexumSignInFlow::stalledChanged, this, &ConnectorsSignInSheets::followPlexum);
    connect(&plexum, &PlexumSignInFlow::unopenedChanged, this, &ConnectorsSignInSheets::followPlexum);
    connect(&plexum, &PlexumSignInFlow::askingPlexumChanged, this, &ConnectorsSignInSheets::followAnotherPlexum);
    connect(&plexum, &PlexumSignInFlow::askingChanged, this, &ConnectorsSignInSheets::followConnectPlexum);
    connect(&gitHub, &GitHubSignInFlow::gitHubSignInChanged, this, &ConnectorsSignInSheets::followGitHub);
    connect(&gitHub, &GitHubSignInFlow::stalledChanged, this, &ConnectorsSignInSheets::followGitHub);
    connect(&gitHub, &GitHubSignInFlow::unopenedChanged, this, &ConnectorsSignInSheets::followGitHub);
    // A sign-in or a question may be under way before this object exists, and its signals have
    // already passed; these calls pick it up.
    followPlexum();
    followGitHub();
    followAnotherPlexum();
    followConnectPlexum();
}

PlexumSignInSheet *ConnectorsSignInSheets::plexumSheet() const { return m_plexumSheet; }
GitHubSignInSheet *ConnectorsSignInSheets::gitHubSheet() const { return m_gitHubSheet; }
PlexumAddressPrompt *ConnectorsSignInSheets::anotherPlexumPrompt() const { return m_anotherPlexum; }
PlexumAddressPrompt *ConnectorsSignInSheets::connectPlexumPrompt() const { return m_connectPlexum; }

void ConnectorsSignInSheets::followPlexum()
{
    const std::optional<ShownPlexumSignIn> &shown = m_plexum->plexumSignIn();
    // Another id means another sign-in: the old sheet is finished, and the code below goes on to
    // open a new one in the same call.
    if (m_plexumSheet && (!shown || shown->id() != m_plexumShown))
        finishSheet(m_plexumSheet);
    if (!shown)
        return;
    if (!m_plexumSheet) {
        auto *sheet = new PlexumSignInSheet(*shown, m_plexum->placeName(), m_page);
        QPointer<PlexumSignInFlow> flow = m_plexum;
        sheet->setAgain([flow] {
            if (flow)
                flow->openPlexumPageAgain();
        });
        // The sheet pointer is captured for comparison only and never followed. A cancel that
        // arrives late, when m_plexumSheet already holds a newer sheet, leaves that one in place.
        // Clearing comes before closePlexumSignIn(), whose signal may lead straight back to
        // followPlexum().
        sheet->setCancel([self = QPointer(this), sheet, flow] {
            if (self && self->m_plexumSheet == sheet)
                self->m_plexumSheet.clear();
            if (flow)
                flow->closePlexumSignIn();
        });
        m_plexumSheet = sheet;
        // Stored with the sheet, since the next call tells by this id whether the sheet still
        // fits.
        m_plexumShown = shown->id();
        sheet->open();
    }
    // Reached for a new sheet as well as an open one, so a page that failed to open, or a stall,
    // noted before the sheet existed still shows on it.
    m_plexumSheet->setUnopened(m_plexum->unopened());
    if (m_plexum->stalled())
        m_plexumSheet->stopWaiting(noRunnerToAskSentence());
}

void ConnectorsSignInSheets::followGitHub()
{
    // The same steps as followPlexum(), but presented() is kept as a value here, so it lives
    // through the whole call.
    const std::optional<IdentifiedSignIn> shown = m_gitHub->presented();
    if (m_gitHubSheet && (!shown || shown->id() != m_gitHubShown))
        finishSheet(m_gitHubSheet);
    if (!shown)
        return;
    if (!m_gitHubSheet) {
        auto *sheet = new GitHubSignInSheet(shown->signIn, m_gitHub->placeName(), m_page);
        QPointer<GitHubSignInFlow> flow = m_gitHub;
        sheet->setAgain([flow] {
            if (flow)
                flow->openDevicePageAgain();
        });
        // Clears the pointer before telling the flow, for the same reason as the Plexum sheet's
        // cancel. Either side may be gone by then, hence the two checks.
        sheet->setCancel([self = QPointer(this), sheet, flow] {
            if (self && self->m_gitHubSheet == sheet)
                self->m_gitHubSheet.clear();
            if (flow)
                flow->cancelGitHubSignIn();
        });
        m_gitHubSheet = sheet;
        m_gitHubShown = shown->id();
        sheet->open();
    }
    m_gitHubSheet->setUnopened(m_gitHub->unopened());
    if (m_gitHub->stalled())
        m_gitHubSheet->stopWaiting(noRunnerToAskSentence());
}

void ConnectorsSignInSheets::followAnotherPlexum()
{
    if (!m_plexum->askingPlexum()) {
        finishSheet(m_anotherPlexum);
        return;
    }
    // The flow gives a yes or no here and no id to compare, so an open prompt is left alone, with
    // whatever has been typed in it.
    if (m_anotherPlexum)
        return;
    auto *prompt = new PlexumAddressPrompt(PlexumAddressPrompt::Kind::anotherPlexum, *m_plexum, m_page);
    QPointer<PlexumSignInFlow> flow = m_plexum;
    // Dismissing makes askingPlexum() false, which can bring followAnotherPlexum() back at once;
    // with the pointer cleared it finds nothing to finish.
    prompt->setCancel([self = QPointer(this), prompt, flow] {
        if (self && self->m_anotherPlexum == prompt)
            self->m_anotherPlexum.clear();
        if (flow)
            flow->dismissAnotherPlexum();
    });
    m_anotherPlexum = prompt;
    prompt->open();
}

void ConnectorsSignInSheets::followConnectPlexum()
{
    // Follows its own flag and pointer, apart from the prompt above, so opening or closing one
    // does not touch the other.
    if (!m_plexum->asking()) {
        finishSheet(m_connectPlexum);
        return;
    }
    if (m_connectPlexum)
        return;
    auto *prompt = new PlexumAddressPrompt(PlexumAddressPrompt::Kind::connectPlexum, *m_plexum, m_page);
    QPointer<PlexumSignInFlow> flow = m_plexum;
    prompt->setCancel([self = QPointer(this), prompt, flow] {
        if (self && self->m_connectPlexum == prompt)
            self->m_connectPlexum.clear();
        if (flow)
            flow->dismissConnectPlexum();
    });
    // Stored before open(), so that a signal arriving while the prompt opens does not make a
    // second one.
    m_connectPlexum = prompt;
    prompt->open();
}

} // namespace talvo
