#pragma once

// The sheets and prompts of the connectors page's sign-ins, opened and closed as the flows say:
// the Plexum sign-in sheet while `PlexumSignInFlow::plexumSignIn` is set, "Another Plexum" while
// `askingPlexum`, "Connect Plexum" while `asking`, and the GitHub sheet while
// `GitHubSignInFlow::gitHubSignIn` is set. A sign-in with another identity replaces its sheet;
// any way the user leaves a sheet or prompt runs the flow's own close. Each is window-modal
// over the page.
//
// The page adds three lines (the flows live as long as the page model, which they act on, and
// the sheets as long as the page widget):
//
//     auto *plexum = new PlexumSignInFlow(model, {}, this);
//     auto *gitHub = new GitHubSignInFlow(model, {}, this);
//     new ConnectorsSignInSheets(this, *plexum, *gitHub);
//
// and hands the page model its sign-in hooks, one lambda each:
//
//     connectPlexum    = [plexum](PlexumStatus::Server s, QString k) { plexum->beginPlexumSignIn(s, k); }
//     askPluginAddress = [plexum](QString plugin) { plexum->askPluginAddress(plugin); }
//     askOtherPlexum   = [plexum] { plexum->askOtherPlexum(); }
//     reopenPlexum     = [plexum](Runner r, QString k) { plexum->resumePlexumSignIn(r, k); }
//     cancelPlexum     = [plexum](Runner r, QString k) { plexum->abandonPlexumSignIn(r, k); }
//     signInGitHub     = [gitHub](Runner r, QString k) { gitHub->beginGitHubSignIn(r, k); }

#include <QObject>
#include <QPointer>
#include <QUrl>

class QWidget;

namespace talvo {

class GitHubSignInFlow;
class GitHubSignInSheet;
class PlexumAddressPrompt;
class PlexumSignInFlow;
class PlexumSignInSheet;

class ConnectorsSignInSheets : public QObject
{
    Q_OBJECT
public:
    ConnectorsSignInSheets(QWidget *page, PlexumSignInFlow &plexum, GitHubSignInFlow &gitHub);

    // What is open now, if anything.
    PlexumSignInSheet *plexumSheet() const;
    GitHubSignInSheet *gitHubSheet() const;
    PlexumAddressPrompt *anotherPlexumPrompt() const;
    PlexumAddressPrompt *connectPlexumPrompt() const;

private:
    void followPlexum();
    void followGitHub();
    void followAnotherPlexum();
    void followConnectPlexum();

    QWidget *m_page;
    QPointer<PlexumSignInFlow> m_plexum;
    QPointer<GitHubSignInFlow> m_gitHub;
    QPointer<PlexumSignInSheet> m_plexumSheet;
    QUrl m_plexumShown; // the page whose sheet is open
    QPointer<GitHubSignInSheet> m_gitHubSheet;
    QString m_gitHubShown; // the code whose sheet is open
    QPointer<PlexumAddressPrompt> m_anotherPlexum;
    QPointer<PlexumAddressPrompt> m_connectPlexum;
};

} // namespace talvo
