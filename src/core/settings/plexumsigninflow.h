#pragma once

// The Plexum side of the connectors page: the sign-in that the runner on this computer starts
// for a Plexum server, the sheet that waits while the user signs in on Plexum's own page, and
// the two prompts that ask for an MCP server's address ("Another Plexum" for a server of the
// user's choosing, "Connect Plexum" for the plug-in that needs one).
//
// The runner keeps the login; this flow asks for the sign-in, opens its page only when it lies
// on Plexum's sign-in server, and asks the runner every two seconds while the sheet shows,
// until the runner reports the sign-in connected or gone. What the page shows (its busy count,
// the sentence under each row, the feed's Plexum status) it changes through `SignInPage`, which
// must outlive this object. A status is written only while the runner that answered it is
// still the one followed. Main thread.

#include "core/platform/cancellation.h"
#include "core/records/watch/plexumstatus.h"
#include "core/settings/signinpage.h"
#include "core/settings/signintools.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace talvo {

// The sign-in a sheet shows: the server signed into and the runner's pending sign-in.
struct ShownPlexumSignIn
{
    PlexumStatus::Server server;
    PlexumSignIn signIn;

    // Another page address is another sheet; the same address keeps the sheet up.
    const QUrl &id() const { return signIn.url; }
    // The sign-in page's host as the sheet shows it: percent-encoded, lower case.
    QString host() const;

    bool operator==(const ShownPlexumSignIn &) const = default;
};

class PlexumSignInFlow : public QObject
{
    Q_OBJECT
public:
    explicit PlexumSignInFlow(SignInPage &page, SignInTools tools = {}, QObject *parent = nullptr);
    ~PlexumSignInFlow() override;

    // Where the runner runs, for the sheet's and the prompts' sentences.
    QString placeName() const { return m_page.placeName(); }

    // The plug-in whose address "Connect Plexum" asks for; that prompt shows while it is set.
    const std::optional<QString> &asking() const { return m_asking; }
    // "Another Plexum" shows while this is true.
    bool askingPlexum() const { return m_askingPlexum; }
    // The text typed into either prompt (they share it).
    const QString &url() const { return m_url; }
    void setUrl(const QString &url);
    // Whether each prompt's "Connect" may be pressed for the typed text.
    bool canConnectTyped() const;
    bool canConnectPluginAddress() const;
    // The "Connect Plexum" check: an https address with a host, and no user name or password
    // (a login in the address would reach the plug-in's settings). Blanks around it are ignored.
    static bool isPluginAddress(const QString &text);

    // The sign-in whose sheet shows; the sheet is up exactly while it is set.
    const std::optional<ShownPlexumSignIn> &plexumSignIn() const { return m_plexumSignIn; }
    // The sheet stopped waiting because no runner was left to ask; it stays up until "Cancel".
    bool stalled() const { return m_stalled; }
    // The sheet's page when no browser took it the last time it was opened, while it shows.
    const std::optional<QUrl> &unopened() const { return m_unopened; }

    // The page's row actions. `key` is the row whose sentence tells how it went.
    // Connects the runner on this computer to `server`: asks for a sign-in, checks and opens
    // its page, and shows the sheet. Does nothing for a runner elsewhere or without one.
    void beginPlexumSignIn(PlexumStatus::Server server, QString key);
    // Opens "Connect Plexum" for `plugin`, or "Another Plexum", with an empty address.
    void askPluginAddress(QString plugin);
    void askOtherPlexum();
    // Shows the sheet again for the runner's pending sign-in and opens its page again.
    void resumePlexumSignIn(Runner runner, QString key);
    // Asks the runner to drop its pending sign-in.
    void abandonPlexumSignIn(Runner runner, QString key);

    // The prompts' buttons. Each closes its prompt; "Connect" then acts on the trimmed text.
    void connectTypedPlexum();
    void connectPluginAddress();
    void dismissAnotherPlexum();
    void dismissConnectPlexum();

    // The sheet's buttons: opens the pending page once more (only while the runner still waits
    // on that very page), or closes the sheet and asks the runner to drop the sign-in.
    void openPlexumPageAgain();
    void closePlexumSignIn();

Q_SIGNALS:
    void askingChanged();
    void askingPlexumChanged();
    void urlChanged();
    void plexumSignInChanged();
    void stalledChanged();
    void unopenedChanged();

private:
    QCoro::Task<> begin(Runner runner, PlexumStatus::Server server, QString key, qint64 askedAt);
    QCoro::Task<> resume(Runner runner, QString key, qint64 askedAt);
    QCoro::Task<> abandon(Runner runner, QString key, qint64 askedAt);
    QCoro::Task<> openAgain(ShownPlexumSignIn shown);
    QCoro::Task<> waitForPlexumSignIn(CancellationToken cancel);

    // Shows, replaces or closes the sheet; a new page restarts the wait, none ends it.
    void setPlexumSignIn(std::optional<ShownPlexumSignIn> shown);
    void setAsking(std::optional<QString> asking);
    void setAskingPlexum(bool asking);
    void setStalled(bool stalled);
    void openPage(const QUrl &page);
    void setUnopened(std::optional<QUrl> page);
    void stopWaiting();
    QString refusedPageSentence() const;

    SignInPage &m_page;
    SignInTools m_tools;
    std::optional<QString> m_asking;
    bool m_askingPlexum = false;
    QString m_url;
    std::optional<ShownPlexumSignIn> m_plexumSignIn;
    bool m_stalled = false;
    std::optional<QUrl> m_unopened;
    CancellationToken m_waiting;
};

} // namespace talvo
