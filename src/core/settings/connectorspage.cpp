/*
 * Keeps the state behind the connectors page and turns row buttons into runner calls. Rows are not
 * cached: each call of `rows` or `groups` builds them again from the feed and the loaded lists,
 * and `changed` tells when to ask. Work that waits for the runner notes `runnerChanges()` before
 * its first wait and compares it or passes it on afterwards, so that an answer from a runner no
 * longer followed leaves the lists alone. Removals take two steps: `perform` stores the connector
 * and `confirmRemoval` does the work. Failures are stored under the row's id.
 */
#include "core/settings/connectorspage.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"

namespace talvo {

namespace {

using Kind = Connector::Action::Kind;

// One action under way for as long as it lives: the count falls however the action ends.
class ActionScope
{
public:
    explicit ActionScope(ConnectorsPage *page)
        : m_page(page)
    {
        page->beginAction();
    }
    // Runs on every way out of the coroutine, early `co_return` included. The page may have been
    // destroyed during a wait; the pointer is null then and no count is left to lower.
    ~ActionScope()
    {
        if (m_page)
            m_page->endAction();
    }
    // A copy would lower the count a second time for one action.
    ActionScope(const ActionScope &) = delete;
    ActionScope &operator=(const ActionScope &) = delete;

private:
    QPointer<ConnectorsPage> m_page;
};

} // namespace

// The loader is built from `m_parts`, not from `parts`, which has been moved from by then. This
// relies on `m_parts` being declared before `m_loader`.
ConnectorsPage::ConnectorsPage(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_loader(m_parts.source, &m_parts.store)
{
    m_loader.setExtraKey(connectionKey());
    connect(&m_parts.store, &FeedStore::runnerChanged, this, [this] {
        m_loader.setExtraKey(connectionKey());
        Q_EMIT changed(); // the place, the connection or the runner
    });
    connect(&m_parts.store, &FeedStore::settingsChanged, this, &ConnectorsPage::changed); // accounts, GitHub
    connect(&m_parts.store, &FeedStore::noticesChanged, this, &ConnectorsPage::changed); // Plexum
    connect(&m_parts.settings, &Settings::changed, this, [this](const QString &key) {
        if (key == QLatin1StringView(everythingKey))
            Q_EMIT changed();
    });
    connect(&m_loader, &KeyedLoader::cleared, this, &ConnectorsPage::dropLists);
    connect(&m_loader, &KeyedLoader::load, this, [this](const KeyedLoader::Ticket &) {
        const std::optional<Runner> found = m_parts.source.runner();
        // Checked at the moment of loading: without a runner or a live stream there is nothing to
        // ask, and lists kept from before would describe what is no longer followed.
        if (!found || !m_parts.store.state().runner.connection.isLive()) {
            dropLists();
            return;
        }
        runDetached(loadLists(*found), Logger::runner(), QStringLiteral("loading the connectors failed: "));
    });
}

// Joins the state's number and the problem text, for instance "2:timed out" for a state numbered
// 2, so a change in either one alone gives another key.
QString ConnectorsPage::connectionKey() const
{
    const RunnerConnection &connection = m_parts.store.state().runner.connection;
    return QString::number(int(connection.state)) + QLatin1Char(':') + connection.problem;
}

// The generation rises even when the lists are already empty, because a first load may still be
// under way and would otherwise fill them.
void ConnectorsPage::dropLists()
{
    ++m_generation; // a load under way belongs to what is gone
    if (m_lists == Connectors::Lists())
        return;
    m_lists = {};
    Q_EMIT changed();
}

QCoro::Task<> ConnectorsPage::loadLists(Runner runner)
{
    QPointer<ConnectorsPage> self(this);
    // If load 4 is still waiting when load 5 starts, load 4 finds the generation at 5 when it
    // resumes and drops its answer, whichever of the two finishes first.
    const quint64 generation = ++m_generation;
    const qint64 askedAt = runnerChanges();
    auto loading = Connectors::load(runner, placeName());
    Connectors::Lists loaded = co_await loading;
    if (!self || self->m_generation != generation || self->runnerChanges() != askedAt
        || !self->m_parts.store.state().runner.connection.isLive())
        co_return; // overtaken: a later load, an emptying, another runner or a lost stream
    self->m_lists = std::move(loaded);
    Q_EMIT self->changed();
    // The rows read Plexum's status from the feed, not from `m_lists`, so the loaded one has to be
    // written there to show.
    if (self->m_lists.plexum)
        self->setPlexum(*self->m_lists.plexum, askedAt);
}

void ConnectorsPage::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

bool ConnectorsPage::everything() const { return m_parts.settings.boolValue(QString::fromLatin1(everythingKey)); }

// Accounts, the GitHub mode, checks and Plexum come from the feed. The GitHub login, plug-ins and
// connections come from `m_lists` and stay none until a load has landed, or where its call failed.
std::optional<Connectors::RunnerState> ConnectorsPage::runnerState() const
{
    const FeedState &state = m_parts.store.state();
    if (!runner() || !state.runner.connection.isLive())
        return std::nullopt;
    Connectors::RunnerState facts;
    facts.name = placeName();
    facts.local = state.runner.local;
    facts.accounts = state.settings.accounts;
    facts.github = state.settings.github;
    facts.checks = state.settings.checkRuns;
    facts.gitHubLogin = m_lists.gitHub;
    facts.plugins = m_lists.plugins;
    facts.connections = m_lists.connections;
    facts.plexum = state.notices.plexum;
    return facts;
}

QList<Connector> ConnectorsPage::rows() const
{
    return Connectors::visible(Connectors::list(runnerState()), everything());
}

QList<Connectors::Group> ConnectorsPage::groups() const { return Connectors::groups(rows(), m_query); }

std::optional<QString> ConnectorsPage::waitingText() const
{
    if (!runner())
        return std::nullopt;
    return Connectors::waitingText(placeName(), m_parts.store.state().runner.connection);
}

std::optional<QString> ConnectorsPage::problem(const QString &key) const
{
    const auto found = m_problems.constFind(key);
    return found == m_problems.cend() ? std::nullopt : std::optional<QString>(*found);
}

void ConnectorsPage::perform(const Connector::Action &action, const Connector &connector)
{
    const std::optional<Runner> current = runner();
    switch (action.kind) {
    case Kind::connectPlexum:
        if (m_signIns.connectPlexum && action.server)
            m_signIns.connectPlexum(*action.server, connector.id);
        return;
    case Kind::enablePlugin:
        if (action.needsURL) {
            if (m_signIns.askPluginAddress)
                m_signIns.askPluginAddress(action.target);
            return;
        }
        if (current)
            runDetached(setPlugin(*current, action.target, true, std::nullopt, connector.id), Logger::runner(),
                        QStringLiteral("switching a plug-in on failed: "));
        return;
    case Kind::disablePlugin:
    case Kind::disconnect:
    case Kind::disconnectPlexum:
        // Nothing is removed yet. The whole connector is stored, and `confirmRemoval` finds the
        // action again through `removal()`.
        setConfirming(connector);
        return;
    case Kind::accounts:
        if (m_parts.openAccounts)
            m_parts.openAccounts();
        return;
    case Kind::connectOtherPlexum:
        if (m_signIns.askOtherPlexum)
            m_signIns.askOtherPlexum();
        return;
    case Kind::reopenPlexumSignIn:
        if (isLocal() && current && m_signIns.reopenPlexum)
            m_signIns.reopenPlexum(*current, connector.id);
        return;
    case Kind::cancelPlexumSignIn:
        if (isLocal() && current && m_signIns.cancelPlexum)
            m_signIns.cancelPlexum(*current, connector.id);
        return;
    case Kind::signInGitHub:
        if (current && m_signIns.signInGitHub)
            m_signIns.signInGitHub(*current, connector.id);
        return;
    }
}

void ConnectorsPage::setConfirming(std::optional<Connector> connector)
{
    // Connectors compare by all their fields, so the same row with a new state counts as a change.
    if (connector == m_confirming)
        return;
    m_confirming = std::move(connector);
    Q_EMIT confirmingChanged();
}

// Goes by the connector's first removal action, the same one `confirmRemoval` carries out, so the
// question matches the act.
std::optional<QString> ConnectorsPage::removalMessage(const Connector &connector) const
{
    const std::optional<Connector::Action> removal = connector.removal();
    if (!removal)
        return std::nullopt;
    const QString place = placeName();
    switch (removal->kind) {
    case Kind::disablePlugin:
        return place + tr(" stops it and everything it started, and agents no longer get its tools.");
    case Kind::disconnect:
        return place
            + tr(" forgets it and its agents can't reach it any more. Its secret stays in the runner's vault.");
    case Kind::disconnectPlexum:
        return (isLocal() ? QStringLiteral("talvid") : place)
            + tr(" forgets its Plexum login, and agents on every account stop getting Plexum's tools.");
    default:
        return std::nullopt;
    }
}

void ConnectorsPage::confirmRemoval(const Connector &connector)
{
    const std::optional<Connector::Action> removal = connector.removal();
    const std::optional<Runner> current = runner();
    if (!removal || !current)
        return;
    switch (removal->kind) {
    case Kind::disablePlugin:
        runDetached(setPlugin(*current, removal->target, false, std::nullopt, connector.id), Logger::runner(),
                    QStringLiteral("switching a plug-in off failed: "));
        return;
    case Kind::disconnect:
        runDetached(removeConnection(*current, removal->target, connector.id), Logger::runner(),
                    QStringLiteral("removing a connection failed: "));
        return;
    case Kind::disconnectPlexum:
        // Plexum's login lives with the runner on this computer only.
        if (isLocal())
            runDetached(disconnectPlexum(*current, connector.id), Logger::runner(),
                        QStringLiteral("disconnecting Plexum failed: "));
        return;
    default:
        return;
    }
}

// Only the step from 0 to 1 is announced. With two overlapping actions the count runs 1, 2, 1, 0,
// and `busyChanged` goes out twice: at the first 1 and at 0.
void ConnectorsPage::beginAction()
{
    if (m_actions++ == 0)
        Q_EMIT busyChanged();
}

void ConnectorsPage::endAction()
{
    // An end without a beginning must not take the count to -1, or the next action would only
    // bring it to 0 and not show as busy.
    if (m_actions == 0)
        return;
    if (--m_actions == 0)
        Q_EMIT busyChanged();
}

void ConnectorsPage::setProblem(const QString &key, std::optional<QString> sentence)
{
    if (sentence) {
        // `value` gives an empty string for a missing key, so `contains` is needed to tell no
        // entry from an entry holding an empty sentence.
        if (m_problems.value(key) == *sentence && m_problems.contains(key))
            return;
        m_problems.insert(key, *sentence);
    } else if (!m_problems.remove(key)) {
        return;
    }
    Q_EMIT changed();
}

std::optional<Runner> ConnectorsPage::runner() const { return m_parts.source.runner(); }

bool ConnectorsPage::isLocal() const { return m_parts.store.state().runner.local; }

QString ConnectorsPage::placeName() const { return m_parts.placeName(); }

qint64 ConnectorsPage::runnerChanges() const { return m_parts.source.runnerChanges(); }

std::optional<PlexumStatus> ConnectorsPage::plexum() const { return m_parts.store.state().notices.plexum; }

void ConnectorsPage::setPlexum(PlexumStatus status, qint64 askedAt)
{
    if (m_parts.setPlexum)
        m_parts.setPlexum(std::move(status), askedAt);
}

// Puts the runner's answer in place of the held plug-in instead of loading all lists again. After
// the wait, members are reached through `self` only, once it has been checked.
QCoro::Task<> ConnectorsPage::setPlugin(Runner runner, QString plugin, bool enabled,
                                        std::optional<QMap<QString, QString>> config, QString key)
{
    QPointer<ConnectorsPage> self(this);
    ActionScope scope(this);
    const qint64 askedAt = runnerChanges();
    std::optional<RunnerPlugin> answer;
    std::optional<QString> problem;
    try {
        auto switching = runner.setPlugin(plugin, enabled, std::move(config));
        answer = co_await switching;
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self)
        co_return;
    if (!answer) {
        self->setProblem(key, problem);
        co_return;
    }
    self->setProblem(key, std::nullopt);
    // The lists shown belong to the runner followed now: another runner's answer changes no row.
    if (self->runnerChanges() != askedAt || !self->m_lists.plugins)
        co_return;
    bool replaced = false;
    for (RunnerPlugin &held : *self->m_lists.plugins) {
        // An answer equal to what is held, or for an id not in the list, changes no row and emits
        // nothing.
        if (held.id == answer->id && !(held == *answer)) {
            held = *answer;
            replaced = true;
        }
    }
    if (replaced)
        Q_EMIT self->changed();
}

// Replaces only the GitHub part of the loaded lists; the next load that lands overwrites it.
void ConnectorsPage::setGitHubLogin(std::optional<GitHubLogin> login)
{
    if (login == m_lists.gitHub)
        return;
    m_lists.gitHub = std::move(login);
    Q_EMIT changed();
}

QCoro::Task<> ConnectorsPage::removeConnection(Runner runner, QString name, QString key)
{
    QPointer<ConnectorsPage> self(this);
    ActionScope scope(this);
    const qint64 askedAt = runnerChanges();
    std::optional<QString> problem;
    try {
        auto removing = m_parts.disconnect(name, runner);
        co_await removing;
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self)
        co_return;
    // After a success `problem` is none, which clears an older sentence under the same row.
    self->setProblem(key, problem);
    // Whatever the outcome, the runner's lists tell what is connected now.
    if (self->runnerChanges() != askedAt)
        co_return;
    // The scope is still alive here, so the buttons stay disabled until the reload has ended too.
    // The reload takes a new generation and so overtakes any load begun before the removal.
    auto loading = self->loadLists(runner);
    co_await loading;
}

QCoro::Task<> ConnectorsPage::disconnectPlexum(Runner runner, QString key)
{
    QPointer<ConnectorsPage> self(this);
    ActionScope scope(this);
    const qint64 askedAt = runnerChanges();
    std::optional<QString> problem;
    try {
        auto disconnecting = runner.disconnectPlexum();
        co_await disconnecting;
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self)
        co_return;
    self->setProblem(key, problem);
    if (!problem) {
        // Not connected from now on, whatever the fresh status below says or fails to say.
        if (std::optional<PlexumStatus> held = self->plexum()) {
            held->connected = false;
            self->setPlexum(std::move(*held), askedAt);
        }
    }
    // Asked after a failed disconnect as well, since the runner can tell whether the login is
    // still there.
    std::optional<PlexumStatus> fresh;
    try {
        auto asking = runner.plexumStatus();
        fresh = co_await asking;
    } catch (const std::exception &) {
        // The status already says not connected; the runner's events bring the rest.
    }
    // The second wait may have outlived the page, so `self` is tested again. Both writes carry the
    // `askedAt` from the start, which ties them to the runner that was asked to disconnect.
    if (self && fresh)
        self->setPlexum(std::move(*fresh), askedAt);
}

} // namespace talvo
