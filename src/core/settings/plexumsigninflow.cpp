/*
 * Runs each sign-in as detached coroutines that report through `SignInPage`. `begin` and `resume`
 * both lead to `setPlexumSignIn`, which starts and stops the wait loop, and then to `openPage`.
 * The loop reads the runner's status until the sign-in is connected, gone or replaced, and closes
 * or swaps the sheet through that same setter. Each coroutine holds a `QPointer` to this object
 * and tests it after a `co_await` before it touches members. Where a status is written, the
 * `runnerChanges()` count from before the question goes along with it, so an answer can be matched
 * to the runner that was asked.
 */
#include "core/settings/plexumsigninflow.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/records/characters.h"
#include "core/records/weblinks.h"
#include "core/settings/connectors.h"

#include <QPointer>

namespace talvo {

namespace {

// The row key for a server typed into the prompt, and for each sentence the wait loop writes.
const QString plexumKey = QStringLiteral("plexum");

const Logger &plexumLogger()
{
    static const Logger logger(QStringLiteral("plexum"));
    return logger;
}

} // namespace

QString ShownPlexumSignIn::host() const { return signIn.url.host(QUrl::FullyEncoded).toLower(); }

PlexumSignInFlow::PlexumSignInFlow(SignInPage &page, SignInTools tools, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_tools(tools.completed())
{
}

// The page may already be gone: only the wait is stopped here.
PlexumSignInFlow::~PlexumSignInFlow() { m_waiting.cancel(); }

void PlexumSignInFlow::setUrl(const QString &url)
{
    if (m_url == url)
        return;
    m_url = url;
    Q_EMIT urlChanged();
}

bool PlexumSignInFlow::canConnectTyped() const { return isHTTPSURL(m_url); }

bool PlexumSignInFlow::canConnectPluginAddress() const { return isPluginAddress(m_url); }

bool PlexumSignInFlow::isPluginAddress(const QString &text) { return Connectors::isSecureURL(trimSpacesAndTabs(text)); }

void PlexumSignInFlow::setAsking(std::optional<QString> asking)
{
    if (m_asking == asking)
        return;
    m_asking = std::move(asking);
    Q_EMIT askingChanged();
}

void PlexumSignInFlow::setAskingPlexum(bool asking)
{
    if (m_askingPlexum == asking)
        return;
    m_askingPlexum = asking;
    Q_EMIT askingPlexumChanged();
}

void PlexumSignInFlow::setStalled(bool stalled)
{
    if (m_stalled == stalled)
        return;
    m_stalled = stalled;
    Q_EMIT stalledChanged();
}

// Cancelling reaches the copy of the token that the running loop holds. A fresh token follows at
// once, since the next loop would otherwise start with a cancelled one and end on its first check.
void PlexumSignInFlow::stopWaiting()
{
    m_waiting.cancel();
    m_waiting = CancellationToken();
}

// The only place that writes `m_plexumSignIn`, so the sheet, its wait and the stalled and unopened
// marks change together.
void PlexumSignInFlow::setPlexumSignIn(std::optional<ShownPlexumSignIn> shown)
{
    if (m_plexumSignIn == shown)
        return;
    const bool samePage = m_plexumSignIn && shown && m_plexumSignIn->id() == shown->id();
    m_plexumSignIn = std::move(shown);
    // With the same page, say when only the server differs, the running wait and both marks carry
    // on. For another page the old loop has to be cancelled before the new one starts, or two
    // would poll side by side.
    if (!samePage) {
        stopWaiting();
        setStalled(false);
        setUnopened(std::nullopt);
    }
    Q_EMIT plexumSignInChanged();
    // `m_plexumSignIn` is read again because a slot on the signal may already have closed the
    // sheet.
    if (m_plexumSignIn && !samePage)
        runDetached(waitForPlexumSignIn(m_waiting), plexumLogger(),
                    QStringLiteral("waiting for Plexum's sign-in failed: "));
}

QString PlexumSignInFlow::refusedPageSentence() const
{
    return tr("%1 answered with a sign-in page that isn't https on Plexum's sign-in server, so Talvo opened nothing.")
        .arg(m_page.placeName());
}

void PlexumSignInFlow::askPluginAddress(QString plugin)
{
    // Both prompts share `m_url`, so text left from the last one has to go before this one shows.
    setUrl(QString());
    setAsking(std::move(plugin));
}

void PlexumSignInFlow::askOtherPlexum()
{
    setUrl(QString());
    setAskingPlexum(true);
}

void PlexumSignInFlow::dismissAnotherPlexum() { setAskingPlexum(false); }

void PlexumSignInFlow::dismissConnectPlexum() { setAsking(std::nullopt); }

// Text that `Server::custom` makes no server of just closes the prompt.
void PlexumSignInFlow::connectTypedPlexum()
{
    setAskingPlexum(false);
    if (std::optional<PlexumStatus::Server> server = PlexumStatus::Server::custom(m_url))
        beginPlexumSignIn(std::move(*server), plexumKey);
}

void PlexumSignInFlow::connectPluginAddress()
{
    if (!m_asking)
        return;
    // Copied out first, as closing the prompt empties `m_asking`.
    const QString plugin = *m_asking;
    setAsking(std::nullopt);
    const QString address = trimSpacesAndTabs(m_url);
    // The trimmed text is both what is checked and what is sent, so blanks typed around an address
    // don't reach the plug-in's settings.
    if (!isPluginAddress(address))
        return;
    const std::optional<Runner> runner = m_page.runner();
    if (!runner)
        return;
    // The plug-in lives in the runner wherever it runs: no check of the runner's place here.
    runDetached(m_page.setPlugin(*runner, plugin, true, QMap<QString, QString>{{QStringLiteral("url"), address}},
                                 QStringLiteral("plugin-") + plugin),
                plexumLogger(), QStringLiteral("connecting the Plexum plug-in failed: "));
}

void PlexumSignInFlow::beginPlexumSignIn(PlexumStatus::Server server, QString key)
{
    // Plexum's sign-in comes back to the machine the runner runs on.
    if (!m_page.isLocal())
        return;
    const std::optional<Runner> runner = m_page.runner();
    if (!runner)
        return;
    // The count is read in the same turn as the runner, so a switch made while `begin` waits shows
    // up as a difference.
    runDetached(begin(*runner, std::move(server), std::move(key), m_page.runnerChanges()), plexumLogger(),
                QStringLiteral("starting Plexum's sign-in failed: "));
}

// The page is busy from `beginAction` on, so each way out that still finds this object calls
// `endAction` once.
QCoro::Task<> PlexumSignInFlow::begin(Runner runner, PlexumStatus::Server server, QString key, qint64 askedAt)
{
    QPointer<PlexumSignInFlow> self(this);
    m_page.beginAction();
    PlexumSignIn signIn;
    std::optional<QString> failure;
    try {
        signIn = co_await runner.signInPlexum(server);
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_page.setProblem(key, failure);
        m_page.endAction();
        co_return;
    }
    // The runner already holds this sign-in as pending, so refusing its page also means asking the
    // runner to drop it. A failure there is only logged: the row keeps the sentence about the
    // refused page, and `endAction` is still reached.
    if (!signIn.hasSafeURL()) {
        m_page.setProblem(key, refusedPageSentence());
        try {
            QCoro::Task<> dropping = runner.cancelPlexumSignIn();
            co_await std::move(dropping);
        } catch (const std::exception &error) {
            plexumLogger().log(u"error",
                               QStringLiteral("dropping a refused Plexum sign-in failed: ") + problemSentence(error));
        }
        if (self)
            m_page.endAction();
        co_return;
    }

    m_page.setProblem(key, std::nullopt);
    // Copied before `signIn` is moved into the sheet.
    const QUrl page = signIn.url;
    setPlexumSignIn(ShownPlexumSignIn{std::move(server), std::move(signIn)});
    // Has to follow `setPlexumSignIn`, which clears the unopened mark for a new page and would
    // wipe the one set here when no browser takes it.
    openPage(page);
    std::optional<PlexumStatus> status;
    try {
        status = co_await runner.plexumStatus();
    } catch (const std::exception &) {
        // The runner's events bring the status in any case.
    }
    if (!self)
        co_return;
    if (status)
        m_page.setPlexum(*status, askedAt);
    m_page.endAction();
}

// Polls until its token is cancelled or the sheet is gone. `cancel` is a copy on purpose:
// `stopWaiting` puts a fresh token into `m_waiting`, and a loop that read the member would miss
// its own cancellation.
QCoro::Task<> PlexumSignInFlow::waitForPlexumSignIn(CancellationToken cancel)
{
    QPointer<PlexumSignInFlow> self(this);
    while (true) {
        if (!self || cancel.isCancelled() || !m_plexumSignIn)
            co_return;
        // Fetched anew in each round, so after a switch the wait goes on with the new runner. With
        // none left this loop ends, and only another page starts a new one.
        const std::optional<Runner> runner = m_page.runner();
        if (!runner) {
            setStalled(true);
            co_return;
        }
        // Taken together with the runner, before the pause. If the runner is switched during the
        // pause or the call, the counts differ (say 4 before and 5 after) and the answer is
        // dropped.
        const qint64 askedAt = m_page.runnerChanges();
        QCoro::Task<> pause = m_tools.sleep(SignInTools::pollInterval, cancel);
        co_await std::move(pause);
        if (!self || cancel.isCancelled())
            co_return;
        std::optional<PlexumStatus> status;
        try {
            status = co_await runner->plexumStatus(cancel);
        } catch (const std::exception &) {
            // Asked again two seconds later.
        }
        // An answer after the sheet closed, or from a runner no longer followed, is nobody's.
        if (!self || cancel.isCancelled() || !status || m_page.runnerChanges() != askedAt)
            continue;
        // `m_plexumSignIn` is set here, because emptying it cancels the token tested just above.
        // Closing the sheet in a branch below cancels that token too, and the check at the head
        // then ends the loop. An unconnected answer with the same address matches no branch, so
        // the loop pauses and asks again.
        if (status->connected) {
            m_page.setPlexum(*status, askedAt);
            setPlexumSignIn(std::nullopt);
        } else if (!status->signIn) {
            m_page.setPlexum(*status, askedAt);
            m_page.setProblem(plexumKey, status->error.value_or(tr("Plexum's sign-in ended without signing in.")));
            setPlexumSignIn(std::nullopt);
        } else if (status->signIn->url != m_plexumSignIn->signIn.url) {
            // The runner started another sign-in meanwhile: the sheet follows it (its page opens
            // on "Open the Page Again"), or ends saying why when its page can't be offered.
            m_page.setPlexum(*status, askedAt);
            const std::optional<PlexumStatus::Server> server = status->server();
            if (server && status->signIn->hasSafeURL()) {
                // The new address cancels this loop and starts another for the new page.
                setPlexumSignIn(ShownPlexumSignIn{*server, *status->signIn});
            } else {
                m_page.setProblem(plexumKey,
                                  status->signIn->hasSafeURL()
                                      ? tr("Plexum's sign-in was replaced by one Talvo can't show.")
                                      : refusedPageSentence());
                setPlexumSignIn(std::nullopt);
            }
        }
    }
}

void PlexumSignInFlow::openPlexumPageAgain()
{
    if (m_plexumSignIn)
        runDetached(openAgain(*m_plexumSignIn), plexumLogger(), QStringLiteral("opening Plexum's page failed: "));
}

// Asks the runner first, since the sign-in may have ended or been replaced after the last poll.
// `shown` is a copy from the moment of the click, compared with whatever sheet is up once the
// answer arrives.
QCoro::Task<> PlexumSignInFlow::openAgain(ShownPlexumSignIn shown)
{
    QPointer<PlexumSignInFlow> self(this);
    const std::optional<Runner> runner = m_page.runner();
    if (!runner)
        co_return;
    std::optional<PlexumStatus> status;
    try {
        status = co_await runner->plexumStatus();
    } catch (const std::exception &) {
        co_return;
    }
    // Only the page of the sheet still shown, and only while the runner still waits on it.
    if (!self || !m_plexumSignIn || m_plexumSignIn->id() != shown.id() || !status || !status->signIn
        || status->signIn->url != shown.signIn.url || !status->signIn->hasSafeURL())
        co_return;
    openPage(status->signIn->url);
}

void PlexumSignInFlow::openPage(const QUrl &page)
{
    // A page that opens also clears the mark left by an earlier try.
    setUnopened(m_tools.open(page) ? std::nullopt : std::optional<QUrl>(page));
}

void PlexumSignInFlow::setUnopened(std::optional<QUrl> page)
{
    if (m_unopened == page)
        return;
    m_unopened = std::move(page);
    Q_EMIT unopenedChanged();
}

void PlexumSignInFlow::closePlexumSignIn()
{
    // Closed before the request goes out, which ends the wait. A loop still polling would find the
    // sign-in gone and write the sentence about ending without signing in, although the user
    // closed the sheet.
    setPlexumSignIn(std::nullopt);
    const std::optional<Runner> runner = m_page.runner();
    if (!runner)
        return;
    // The sheet is gone already; whether the runner heard shows in its next status.
    runDetached(runner->cancelPlexumSignIn(), plexumLogger(), QStringLiteral("dropping Plexum's sign-in failed: "));
}

void PlexumSignInFlow::resumePlexumSignIn(Runner runner, QString key)
{
    runDetached(resume(std::move(runner), std::move(key), m_page.runnerChanges()), plexumLogger(),
                QStringLiteral("showing Plexum's sign-in again failed: "));
}

// A failed read changes nothing and says nothing. When nothing is pending, or the status names no
// server, the page still gets the new status but no sheet shows.
QCoro::Task<> PlexumSignInFlow::resume(Runner runner, QString key, qint64 askedAt)
{
    QPointer<PlexumSignInFlow> self(this);
    std::optional<PlexumStatus> status;
    try {
        status = co_await runner.plexumStatus();
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || !status)
        co_return;
    m_page.setPlexum(*status, askedAt);
    const std::optional<PlexumStatus::Server> server = status->server();
    if (!status->signIn || !server)
        co_return;
    if (!status->signIn->hasSafeURL()) {
        // The runner's sign-in stays pending: the user may still finish it elsewhere.
        m_page.setProblem(key, refusedPageSentence());
        co_return;
    }
    m_page.setProblem(key, std::nullopt);
    const QUrl page = status->signIn->url;
    // If this page is already showing, its wait carries on and the page is merely opened once
    // more.
    setPlexumSignIn(ShownPlexumSignIn{*server, *status->signIn});
    openPage(page);
}

void PlexumSignInFlow::abandonPlexumSignIn(Runner runner, QString key)
{
    runDetached(abandon(std::move(runner), std::move(key), m_page.runnerChanges()), plexumLogger(),
                QStringLiteral("dropping Plexum's sign-in failed: "));
}

QCoro::Task<> PlexumSignInFlow::abandon(Runner runner, QString key, qint64 askedAt)
{
    QPointer<PlexumSignInFlow> self(this);
    m_page.beginAction();
    std::optional<QString> failure;
    try {
        QCoro::Task<> dropping = runner.cancelPlexumSignIn();
        co_await std::move(dropping);
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (!self)
        co_return;
    // An empty `failure` clears the sentence of an earlier try. The status is read even after a
    // failed drop, so the page learns what the runner still holds.
    m_page.setProblem(key, failure);
    std::optional<PlexumStatus> status;
    try {
        status = co_await runner.plexumStatus();
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    if (status)
        m_page.setPlexum(*status, askedAt);
    m_page.endAction();
}

} // namespace talvo
