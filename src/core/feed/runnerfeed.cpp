#include "core/feed/runnerfeed.h"

#include "core/feed/alert.h"
#include "core/feed/alertcenter.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedscreen.h"
#include "core/feed/livesession.h"
#include "core/feed/macsharing.h"
#include "core/mac/macchecks.h"
#include "core/platform/detachedtask.h"
#include "core/platform/keychaintoken.h"
#include "core/platform/logger.h"
#include "core/platform/paths.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/platform/wakewatch.h"
#include "core/records/api/plannedturn.h"
#include "core/records/api/runnerturn.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/characters.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"

#include <algorithm>
#include <utility>

namespace talvo {

namespace {

// Nothing on screen and no talk: the feed's screen until the application sets its own.
class NoScreen final : public FeedScreen
{
public:
    bool windowOpen() const override { return false; }
    bool windowShows(const AlertPlace &) const override { return false; }
    QSet<QString> jobsOnScreen() const override { return {}; }
    void jobGone(const QString &) override {}
    std::optional<QString> talkWords() const override { return std::nullopt; }
    void talkListed(const QString &) override {}
    bool takeTalkAnswer(const QString &) override { return false; }
    bool pillShowsTalk() const override { return false; }
};

FeedScreen &noScreen()
{
    static NoScreen screen;
    return screen;
}

} // namespace

void RunnerFeed::setScreen(FeedScreen *screen)
{
    m_screen = screen ? screen : &noScreen();
    m_turns->setScreen(*m_screen);
    m_jobAlerts.setScreen(*m_screen);
}

RunnerFeed::RunnerFeed(MacChecks &checks, MacDevice &device, AlertCenter *center, Settings *settings, QObject *parent)
    : QObject(parent)
    , m_store(new FeedStore(this))
    , m_followed(*m_store)
    , m_settings(settings ? *settings : Settings::shared())
    , m_center(center)
    , m_checks(checks)
    , m_device(device)
    , m_macSharing(new MacSharing(*m_store, m_followed, m_device, this))
    , m_permissions(new FeedPermissions(
          *m_store, m_followed, m_device, [this](const Job &job) { upsert(job); }, this))
    , m_conversation(new ConversationModel({}, this))
    , m_conversations(new ConversationList(*m_conversation, this))
    , m_keyringRead(readKeychainToken)
    , m_localURL(localRunnerURL())
    , m_jobAlerts(*m_store, m_settings, noScreen(),
                  {[this](const Alert &alert) { postAlert(alert); },
                   [this](const QList<QString> &ids) { withdrawAlerts(ids); }})
{
    m_screen = &noScreen();
    FeedTurns::Hooks hooks;
    hooks.putJob = [this](const Job &job) { upsert(job); };
    hooks.postAlert = [this](const Alert &alert) { postAlert(alert); };
    hooks.withdrawAlerts = [this](const QList<QString> &ids) { withdrawAlerts(ids); };
    hooks.setRunsOnNext = [this](std::optional<QString> mac) { setRunsOnNext(std::move(mac)); };
    m_turns = new FeedTurns(*m_store, m_followed, *m_conversations, *m_conversation, m_told, *m_screen,
                            std::move(hooks), this);
    connect(m_turns, &FeedTurns::echoesChanged, this, &RunnerFeed::echoesChanged);
    connect(m_store, &FeedStore::jobsChanged, this, &RunnerFeed::jobsChanged);
    connect(m_store, &FeedStore::workingChanged, this, &RunnerFeed::workingChanged);
    connect(m_store, &FeedStore::waitingChanged, this, &RunnerFeed::waitingChanged);
    connect(m_store, &FeedStore::sharingChanged, this, &RunnerFeed::tellSharing);
    connect(m_permissions, &FeedPermissions::extrasChanged, this, &RunnerFeed::extrasChanged);
    connect(m_permissions, &FeedPermissions::historyChanged, this, &RunnerFeed::permissionHistoryChanged);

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

template<class Area, class T>
bool RunnerFeed::assign(FeedArea area, Area FeedState::*group, T Area::*field, T value, Changed changed)
{
    if (state().*group.*field == value)
        return false;
    m_store->edit(area, [&](FeedState &held) { held.*group.*field = std::move(value); });
    tell(changed);
    return true;
}

void RunnerFeed::tell(Changed changed)
{
    m_store->tell(this, QMetaMethod::fromSignal(changed));
}

void RunnerFeed::setJobs(QList<Job> jobs)
{
    m_store->resetJobs(std::move(jobs));
}

void RunnerFeed::setPreparedJobs(PreparedJobs jobs)
{
    m_store->resetPreparedJobs(std::move(jobs));
}

void RunnerFeed::setInbox(QList<InboxItem> inbox)
{
    assign(FeedArea::inbox, &FeedState::inbox, &FeedState::InboxArea::items, std::move(inbox),
           &RunnerFeed::inboxChanged);
}

void RunnerFeed::setInboxHistory(QList<InboxItem> history)
{
    assign(FeedArea::inbox, &FeedState::inbox, &FeedState::InboxArea::history, std::move(history),
           &RunnerFeed::inboxHistoryChanged);
}

void RunnerFeed::setInboxWords(QHash<QString, InboxWords> words)
{
    assign(FeedArea::inbox, &FeedState::inbox, &FeedState::InboxArea::words, std::move(words),
           &RunnerFeed::inboxWordsChanged);
}

void RunnerFeed::setAccounts(QList<AccountState> accounts)
{
    assign(FeedArea::settings, &FeedState::settings, &FeedState::SettingsArea::accounts, std::move(accounts),
           &RunnerFeed::accountsChanged);
}

void RunnerFeed::setAvailableLogins(QList<RunnerStatus::AvailableLogin> logins)
{
    assign(FeedArea::settings, &FeedState::settings, &FeedState::SettingsArea::availableLogins, std::move(logins),
           &RunnerFeed::availableLoginsChanged);
}

void RunnerFeed::setPlexum(std::optional<PlexumStatus> plexum)
{
    assign(FeedArea::notices, &FeedState::notices, &FeedState::NoticesArea::plexum, std::move(plexum),
           &RunnerFeed::plexumChanged);
}

void RunnerFeed::setNotices(QList<WatchNotice> notices)
{
    assign(FeedArea::notices, &FeedState::notices, &FeedState::NoticesArea::open, std::move(notices),
           &RunnerFeed::noticesChanged);
}

void RunnerFeed::bumpRoutineChanges()
{
    m_store->edit(FeedArea::settings, [](FeedState &held) { ++held.settings.routineChanges; });
    tell(&RunnerFeed::routineChangesChanged);
}

void RunnerFeed::setRoutines(QList<RunnerRoutine> routines)
{
    assign(FeedArea::settings, &FeedState::settings, &FeedState::SettingsArea::routines, std::move(routines),
           &RunnerFeed::routinesChanged);
}

void RunnerFeed::setMacs(QList<RunnerMac> macs)
{
    if (state().sharing.macs != macs)
        m_store->edit(FeedArea::sharing, [&](FeedState &held) { held.sharing.macs = std::move(macs); });
}

void RunnerFeed::setOnMacs(std::function<void(const QList<RunnerMac> &)> onMacs)
{
    m_onMacs = std::move(onMacs);
}

void RunnerFeed::setShares(QList<RunnerShares::Share> shares)
{
    if (state().sharing.shares != shares)
        m_store->edit(FeedArea::sharing, [&](FeedState &held) { held.sharing.shares = std::move(shares); });
}

void RunnerFeed::tellSharing()
{
    const FeedState::SharingArea &sharing = state().sharing;
    if (m_toldMacs != sharing.macs) {
        m_toldMacs = sharing.macs;
        tell(&RunnerFeed::macsChanged);
        if (m_onMacs)
            m_onMacs(sharing.macs);
    }
    if (m_toldShares != sharing.shares) {
        m_toldShares = sharing.shares;
        tell(&RunnerFeed::sharesChanged);
        if (m_onShares)
            m_onShares(sharing.shares);
    }
}

void RunnerFeed::setOnShares(std::function<void(const QList<RunnerShares::Share> &)> onShares)
{
    m_onShares = std::move(onShares);
}

void RunnerFeed::setRunsOnNext(std::optional<QString> mac)
{
    assign(FeedArea::sharing, &FeedState::sharing, &FeedState::SharingArea::runsOnNext, std::move(mac),
           &RunnerFeed::runsOnNextChanged);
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

void RunnerFeed::setExtras(QHash<QString, RunnerJobExtras> extras) { m_permissions->setExtras(std::move(extras)); }

void RunnerFeed::setExtrasEntry(const QString &job, RunnerJobExtras extras)
{
    m_permissions->setExtrasEntry(job, std::move(extras));
}

void RunnerFeed::setPermissionHistory(QList<PermissionRecord> history)
{
    m_permissions->setHistory(std::move(history));
}

void RunnerFeed::setDefaultMode(std::optional<RunnerMode> mode)
{
    assign(FeedArea::settings, &FeedState::settings, &FeedState::SettingsArea::defaultMode, mode,
           &RunnerFeed::defaultModeChanged);
}

void RunnerFeed::setHost(std::optional<QString> host)
{
    assign(FeedArea::runner, &FeedState::runner, &FeedState::RunnerArea::host, std::move(host),
           &RunnerFeed::hostChanged);
}

void RunnerFeed::setVersion(std::optional<QString> version)
{
    assign(FeedArea::runner, &FeedState::runner, &FeedState::RunnerArea::version, std::move(version),
           &RunnerFeed::versionChanged);
}

void RunnerFeed::setClearedAt(std::optional<QDateTime> at)
{
    assign(FeedArea::inbox, &FeedState::inbox, &FeedState::InboxArea::clearedAt, std::move(at),
           &RunnerFeed::clearedAtChanged);
}

void RunnerFeed::setConnection(RunnerConnection connection)
{
    assign(FeedArea::runner, &FeedState::runner, &FeedState::RunnerArea::connection, std::move(connection),
           &RunnerFeed::connectionChanged);
}

void RunnerFeed::setModels(std::optional<ModelSettings> models)
{
    assign(FeedArea::settings, &FeedState::settings, &FeedState::SettingsArea::models, std::move(models),
           &RunnerFeed::modelsChanged);
}

void RunnerFeed::setAccountFailover(std::optional<bool> failover)
{
    assign(FeedArea::settings, &FeedState::settings, &FeedState::SettingsArea::accountFailover, failover,
           &RunnerFeed::accountFailoverChanged);
}

void RunnerFeed::setCleanup(std::optional<RunnerStatus::Cleanup> cleanup)
{
    assign(FeedArea::settings, &FeedState::settings, &FeedState::SettingsArea::cleanup, std::move(cleanup),
           &RunnerFeed::cleanupChanged);
}

void RunnerFeed::setGitHub(std::optional<QString> github)
{
    assign(FeedArea::settings, &FeedState::settings, &FeedState::SettingsArea::github, std::move(github),
           &RunnerFeed::githubChanged);
}

void RunnerFeed::setCheckRuns(std::optional<QString> checks)
{
    assign(FeedArea::settings, &FeedState::settings, &FeedState::SettingsArea::checkRuns, std::move(checks),
           &RunnerFeed::checkRunsChanged);
}

void RunnerFeed::setGitHubWork(std::optional<GitHubWork> work)
{
    assign(FeedArea::settings, &FeedState::settings, &FeedState::SettingsArea::gitHubWork, std::move(work),
           &RunnerFeed::gitHubWorkChanged);
}

void RunnerFeed::setGitHubListed(bool listed)
{
    assign(FeedArea::settings, &FeedState::settings, &FeedState::SettingsArea::gitHubListed, listed,
           &RunnerFeed::gitHubListedChanged);
}

void RunnerFeed::setGitHubLater(QSet<QString> later)
{
    assign(FeedArea::settings, &FeedState::settings, &FeedState::SettingsArea::gitHubLater, std::move(later),
           &RunnerFeed::gitHubLaterChanged);
}

void RunnerFeed::setLocal(bool local)
{
    assign(FeedArea::runner, &FeedState::runner, &FeedState::RunnerArea::local, local, &RunnerFeed::localChanged);
}

void RunnerFeed::setShowingKept(bool showing)
{
    assign(FeedArea::runner, &FeedState::runner, &FeedState::RunnerArea::showingKept, showing,
           &RunnerFeed::showingKeptChanged);
}

void RunnerFeed::setEchoes(QList<Echo> echoes) { m_turns->setEchoes(std::move(echoes)); }

void RunnerFeed::setStopProblem(std::optional<QString> problem)
{
    assign(FeedArea::conversations, &FeedState::conversations, &FeedState::ConversationsArea::stopProblem,
           std::move(problem), &RunnerFeed::stopProblemChanged);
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

void RunnerFeed::upsert(const Job &job)
{
    m_store->upsertJob(job);
    refreshJobAlerts(job);
}

QCoro::Task<> RunnerFeed::refreshAccounts()
{
    const std::optional<Runner> current = runner();
    if (!state().runner.connection.isLive() || !current)
        co_return;
    QPointer<RunnerFeed> self(this);
    const qint64 changes = m_followed.runnerChanges();
    try {
        QCoro::Task<RunnerStatus> asked = current->status();
        const RunnerStatus status = co_await asked;
        // An answer of a runner the feed no longer follows is dropped.
        if (!self || m_followed.runnerChanges() != changes)
            co_return;
        setAccounts(status.accounts);
        setAvailableLogins(status.availableLogins.value_or(QList<RunnerStatus::AvailableLogin>{}));
    } catch (...) {
        // A failed refresh leaves the accounts as they were; the next connect loads them.
    }
}

// ---- Job notifications ----

void RunnerFeed::refreshJobAlerts() { m_jobAlerts.refresh(); }

void RunnerFeed::refreshJobAlerts(const Job &changed) { m_jobAlerts.refresh(changed); }

bool RunnerFeed::hasNoNotice(const Job &job) const { return m_jobAlerts.hasNoNotice(job); }

std::optional<QString> RunnerFeed::currentNoticeKey(const QString &job) const
{
    return m_jobAlerts.currentNoticeKey(job);
}

void RunnerFeed::rememberDone(const QList<QString> &ids) { m_jobAlerts.rememberDone(ids); }

// ---- Turns ----

void RunnerFeed::addEcho(const QString &text, const QList<QString> &jobs) { m_turns->addEcho(text, jobs); }

QCoro::Task<PlanResult> RunnerFeed::sendTurn(QString said, QList<QString> attachments, QList<QString> jobs,
                                             std::optional<QString> conversation, std::optional<Runner> runner)
{
    return m_turns->sendTurn(std::move(said), std::move(attachments), std::move(jobs), std::move(conversation),
                             std::move(runner));
}

QList<Turn> RunnerFeed::pendingTurns() const { return m_turns->pendingTurns(); }

QCoro::Task<> RunnerFeed::cancelPlan(std::optional<Runner> runner) { return m_turns->cancelPlan(std::move(runner)); }

void RunnerFeed::removeEchoes(const Turn &answeredBy) { m_turns->removeEchoes(answeredBy); }

void RunnerFeed::noteTurn(const Turn &turn, bool ended, bool routine) { m_turns->noteTurn(turn, ended, routine); }

void RunnerFeed::noteQuestion(const Plan::Question &question, const QString &said, const QString &conversation)
{
    m_turns->noteQuestion(question, said, conversation);
}

QString RunnerFeed::conversationTitle(const QString &conversation) const
{
    return m_turns->conversationTitle(conversation);
}

void RunnerFeed::clearEchoProblem(const QString &turn) { m_turns->clearEchoProblem(turn); }

void RunnerFeed::removeEcho(const QString &turn) { m_turns->removeEcho(turn); }

std::optional<QString> RunnerFeed::echoProblem(const QString &turn) const { return m_turns->echoProblem(turn); }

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
