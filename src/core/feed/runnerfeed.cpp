#include "core/feed/runnerfeed.h"

#include "core/feed/alert.h"
#include "core/feed/alertcenter.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/livesession.h"
#include "core/mac/macchecks.h"
#include "core/platform/detachedtask.h"
#include "core/platform/keychaintoken.h"
#include "core/platform/logger.h"
#include "core/platform/paths.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/platform/wakewatch.h"
#include "core/records/api/runnerturn.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/characters.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"

#include <algorithm>
#include <utility>

namespace talvo {

namespace {

QString defaultKeptFile()
{
    try {
        return cacheFolder() + QStringLiteral("/runner-feed.json");
    } catch (const Error &) {
        return {}; // writing it then fails with a logged sentence; nothing is restored
    }
}

} // namespace

bool RunnerFeed::PermissionRecord::isOpen(const QDateTime &time) const
{
    return !done && (!later || *later <= time);
}

RunnerFeed::RunnerFeed(AlertCenter *center, Settings *settings, QObject *parent)
    : QObject(parent)
    , m_store(new FeedStore(this))
    , m_settings(settings ? *settings : Settings::shared())
    , m_center(center)
    , m_checks(new MacChecks(m_settings, this))
    , m_device(new MacDevice(m_settings, systemSecretStore(), std::nullopt, this))
    , m_conversation(new ConversationModel({}, this))
    , m_conversations(new ConversationList(*m_conversation, this))
    , m_keptFile(defaultKeptFile())
    , m_sleep(sleepFor)
    , m_time([] { return QDateTime::currentDateTimeUtc(); })
    , m_keyringRead(readKeychainToken)
    , m_localURL(localRunnerURL())
{
    connect(m_store, &FeedStore::jobsChanged, this, &RunnerFeed::jobsChanged);
    connect(m_store, &FeedStore::workingChanged, this, &RunnerFeed::workingChanged);
    connect(m_store, &FeedStore::waitingChanged, this, &RunnerFeed::waitingChanged);

    QPointer<RunnerFeed> self(this);
    m_conversations->setRunner([self]() -> std::optional<Runner> { return self ? self->runner() : std::nullopt; });
    m_conversation->setPage([self](std::optional<QString> before, qint64 limit) -> QCoro::Task<QList<Turn>> {
        if (!self)
            return []() -> QCoro::Task<QList<Turn>> { co_return QList<Turn>{}; }();
        return self->turnPage(std::move(before), limit);
    });
    m_conversation->setLookUp([self](QString id) -> QCoro::Task<std::optional<RunnerArtifact>> {
        if (!self)
            return []() -> QCoro::Task<std::optional<RunnerArtifact>> { co_return std::nullopt; }();
        return self->lookUpArtifact(std::move(id));
    });
}

RunnerFeed::~RunnerFeed()
{
    if (m_loop)
        m_loop->cancel();
    if (m_macsTask)
        m_macsTask->cancel();
    m_lifetime.cancel();
}

void RunnerFeed::start()
{
    if (m_started)
        return;
    m_started = true;
    follow(false);
    connect(&m_settings, &Settings::changed, this, [this] { follow(false); });
    auto *wake = new WakeWatch(this);
    connect(wake, &WakeWatch::woke, this, [this] { follow(true); });
    runLater([this] { return pollMacChecks(); }, Logger::runner(),
             QStringLiteral("running the checks of this computer failed: "), this);
}

void RunnerFeed::migrateRunnerDefaults(Settings &settings)
{
    const QString onThisMac = QStringLiteral("runnerOnThisMac");
    const QString url = trimSpacesAndTabs(settings.stringValue(QStringLiteral("runnerURL")));
    if (url.isEmpty())
        settings.setValue(onThisMac, true);
    else if (!settings.contains(onThisMac))
        settings.setValue(onThisMac, false);
}

// ---- Setters ----

template<class T>
bool RunnerFeed::assign(T &field, T value, Changed changed)
{
    if (field == value)
        return false;
    field = std::move(value);
    tell(changed);
    return true;
}

void RunnerFeed::tell(Changed changed)
{
    if (m_holding == 0)
        Q_EMIT(this->*changed)();
    else if (!m_held.contains(changed))
        m_held.append(changed);
}

RunnerFeed::Holding::Holding(RunnerFeed &feed)
    : m_feed(feed)
{
    ++m_feed.m_holding;
}

RunnerFeed::Holding::~Holding()
{
    if (--m_feed.m_holding > 0)
        return;
    const QList<Changed> held = std::exchange(m_feed.m_held, {});
    for (const Changed changed : held)
        Q_EMIT(m_feed.*changed)();
}

void RunnerFeed::setJobs(QList<Job> jobs)
{
    m_store->resetJobs(std::move(jobs));
}

void RunnerFeed::setInbox(QList<InboxItem> inbox)
{
    assign(m_inbox, std::move(inbox), &RunnerFeed::inboxChanged);
}

void RunnerFeed::setInboxHistory(QList<InboxItem> history)
{
    assign(m_inboxHistory, std::move(history), &RunnerFeed::inboxHistoryChanged);
}

void RunnerFeed::setInboxWords(QHash<QString, InboxWords> words)
{
    assign(m_inboxWords, std::move(words), &RunnerFeed::inboxWordsChanged);
}

void RunnerFeed::setAccounts(QList<AccountState> accounts)
{
    assign(m_accounts, std::move(accounts), &RunnerFeed::accountsChanged);
}

void RunnerFeed::setAvailableLogins(QList<RunnerStatus::AvailableLogin> logins)
{
    assign(m_availableLogins, std::move(logins), &RunnerFeed::availableLoginsChanged);
}

void RunnerFeed::setPlexum(std::optional<PlexumStatus> plexum)
{
    assign(m_plexum, std::move(plexum), &RunnerFeed::plexumChanged);
}

void RunnerFeed::setNotices(QList<WatchNotice> notices)
{
    assign(m_notices, std::move(notices), &RunnerFeed::noticesChanged);
}

void RunnerFeed::bumpRoutineChanges()
{
    ++m_routineChanges;
    tell(&RunnerFeed::routineChangesChanged);
}

void RunnerFeed::setRoutines(QList<RunnerRoutine> routines)
{
    assign(m_routines, std::move(routines), &RunnerFeed::routinesChanged);
}

void RunnerFeed::setMacs(QList<RunnerMac> macs)
{
    if (assign(m_macs, std::move(macs), &RunnerFeed::macsChanged) && m_onMacs)
        m_onMacs(m_macs);
}

void RunnerFeed::setOnMacs(std::function<void(const QList<RunnerMac> &)> onMacs)
{
    m_onMacs = std::move(onMacs);
}

void RunnerFeed::setShares(QList<RunnerShares::Share> shares)
{
    if (assign(m_shares, std::move(shares), &RunnerFeed::sharesChanged) && m_onShares)
        m_onShares(m_shares);
}

void RunnerFeed::setOnShares(std::function<void(const QList<RunnerShares::Share> &)> onShares)
{
    m_onShares = std::move(onShares);
}

void RunnerFeed::setRunsOnNext(std::optional<QString> mac)
{
    assign(m_runsOnNext, std::move(mac), &RunnerFeed::runsOnNextChanged);
}

void RunnerFeed::setMacsTask(std::optional<CancellationToken> task)
{
    const bool same = task.has_value() == m_macsTask.has_value() && (!task || task->sameAs(*m_macsTask));
    m_macsTask = std::move(task);
    if (!same)
        tell(&RunnerFeed::macsTaskChanged);
}

void RunnerFeed::setLiveSession(LiveSession *session)
{
    m_liveSession = session;
}

void RunnerFeed::setExtras(QHash<QString, RunnerJobExtras> extras)
{
    const bool changed = m_extras != extras;
    m_extras = std::move(extras);
    syncPermissionHistory();
    if (changed)
        tell(&RunnerFeed::extrasChanged);
}

void RunnerFeed::setExtrasEntry(const QString &job, RunnerJobExtras extras)
{
    m_extras.insert(job, std::move(extras));
    syncPermissionHistory(job); // one entry changed: only its job's records can change
    tell(&RunnerFeed::extrasChanged);
}

void RunnerFeed::setPermissionHistory(QList<PermissionRecord> history)
{
    assign(m_permissionHistory, std::move(history), &RunnerFeed::permissionHistoryChanged);
}

void RunnerFeed::setDefaultMode(std::optional<RunnerMode> mode)
{
    assign(m_defaultMode, mode, &RunnerFeed::defaultModeChanged);
}

void RunnerFeed::setHost(std::optional<QString> host)
{
    assign(m_host, std::move(host), &RunnerFeed::hostChanged);
}

void RunnerFeed::setVersion(std::optional<QString> version)
{
    assign(m_version, std::move(version), &RunnerFeed::versionChanged);
}

void RunnerFeed::setClearedAt(std::optional<QDateTime> at)
{
    assign(m_clearedAt, std::move(at), &RunnerFeed::clearedAtChanged);
}

void RunnerFeed::setConnection(RunnerConnection connection)
{
    assign(m_connection, std::move(connection), &RunnerFeed::connectionChanged);
}

void RunnerFeed::setModels(std::optional<ModelSettings> models)
{
    assign(m_models, std::move(models), &RunnerFeed::modelsChanged);
}

void RunnerFeed::setAccountFailover(std::optional<bool> failover)
{
    assign(m_accountFailover, failover, &RunnerFeed::accountFailoverChanged);
}

void RunnerFeed::setCleanup(std::optional<RunnerStatus::Cleanup> cleanup)
{
    assign(m_cleanup, std::move(cleanup), &RunnerFeed::cleanupChanged);
}

void RunnerFeed::setGitHub(std::optional<QString> github)
{
    assign(m_github, std::move(github), &RunnerFeed::githubChanged);
}

void RunnerFeed::setCheckRuns(std::optional<QString> checks)
{
    assign(m_checkRuns, std::move(checks), &RunnerFeed::checkRunsChanged);
}

void RunnerFeed::setGitHubWork(std::optional<GitHubWork> work)
{
    assign(m_gitHubWork, std::move(work), &RunnerFeed::gitHubWorkChanged);
}

void RunnerFeed::setGitHubListed(bool listed)
{
    assign(m_gitHubListed, listed, &RunnerFeed::gitHubListedChanged);
}

void RunnerFeed::setGitHubLater(QSet<QString> later)
{
    assign(m_gitHubLater, std::move(later), &RunnerFeed::gitHubLaterChanged);
}

void RunnerFeed::setLocal(bool local)
{
    assign(m_local, local, &RunnerFeed::localChanged);
}

void RunnerFeed::setShowingKept(bool showing)
{
    assign(m_showingKept, showing, &RunnerFeed::showingKeptChanged);
}

void RunnerFeed::setEchoes(QList<Echo> echoes)
{
    assign(m_echoes, std::move(echoes), &RunnerFeed::echoesChanged);
}

void RunnerFeed::setStopProblem(std::optional<QString> problem)
{
    assign(m_stopProblem, std::move(problem), &RunnerFeed::stopProblemChanged);
}

QList<Job> RunnerFeed::unfinishedJobs() const
{
    QList<Job> unfinished;
    std::copy_if(jobs().begin(), jobs().end(), std::back_inserter(unfinished), [](const Job &job) {
        return job.status == JobStatus::queued || job.status == JobStatus::running;
    });
    return unfinished;
}

// ---- The runner ----

std::optional<Runner> RunnerFeed::runner() const
{
    if (m_local && !m_token)
        return std::nullopt;
    const QUrl base(trimSpacesAndTabs(m_url.value_or(QString())), QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty())
        return std::nullopt;
    Runner runner;
    runner.base = base;
    if (m_local)
        runner.token = m_token;
    return runner;
}

Runner RunnerFeed::requireRunner(const QString &missing) const
{
    std::optional<Runner> found = runner();
    if (!found)
        throw RunnerError(missing);
    if (m_showingKept)
        throw RunnerError(QStringLiteral("Still reconnecting to the runner: try again in a moment."));
    return *found;
}

void RunnerFeed::upsert(const Job &job)
{
    m_store->upsertJob(job);
    refreshJobAlerts(job);
}

QCoro::Task<> RunnerFeed::refreshAccounts()
{
    const std::optional<Runner> current = runner();
    if (!m_connection.isLive() || !current)
        co_return;
    QPointer<RunnerFeed> self(this);
    const qint64 changes = m_runnerChanges;
    try {
        QCoro::Task<RunnerStatus> asked = current->status();
        const RunnerStatus status = co_await asked;
        // An answer of a runner the feed no longer follows is dropped.
        if (!self || m_runnerChanges != changes)
            co_return;
        setAccounts(status.accounts);
        setAvailableLogins(status.availableLogins.value_or(QList<RunnerStatus::AvailableLogin>{}));
    } catch (...) {
        // A failed refresh leaves the accounts as they were; the next connect loads them.
    }
}

// ---- Conversation pages ----

QCoro::Task<QList<Turn>> RunnerFeed::turnPage(std::optional<QString> before, qint64 limit)
{
    const std::optional<Runner> current = runner();
    if (!current)
        co_return QList<Turn>{};
    std::optional<QString> id;
    if (m_conversations->served()) {
        if (!m_conversations->shown())
            co_return QList<Turn>{};
        id = m_conversations->shown();
    }
    QPointer<RunnerFeed> self(this);
    const QList<RunnerTurn> page = co_await current->conversationTurns(limit, id, before);
    if (!self)
        co_return QList<Turn>{};
    m_conversation->note(page);
    QList<Turn> turns;
    turns.reserve(page.size());
    for (const RunnerTurn &turn : page)
        turns.append(turn.turn());
    co_return turns;
}

QCoro::Task<std::optional<RunnerArtifact>> RunnerFeed::lookUpArtifact(QString id)
{
    const std::optional<Runner> current = runner();
    if (!current)
        co_return std::nullopt;
    co_return co_await current->artifact(std::move(id));
}

} // namespace talvo
