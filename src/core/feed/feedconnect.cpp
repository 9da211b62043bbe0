// Loading everything the feed mirrors when the event stream reports that it is connected.
#include "core/feed/feedfollow.h"

#include "core/feed/alertcenter.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedinbox.h"
#include "core/feed/feedjobs.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedscreen.h"
#include "core/feed/feedstore.h"
#include "core/feed/followedrunner.h"
#include "core/feed/jobalerts.h"
#include "core/feed/livesession.h"
#include "core/feed/macsharing.h"
#include "core/mac/macchecks.h"
#include "core/platform/assign.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/offthread.h"
#include "core/platform/settings.h"
#include "core/records/api/conversation.h"
#include "core/records/coding/json.h"
#include "core/records/worklist.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerfetch.h"

#include <algorithm>
#include <future>

namespace talvo {

namespace {

// The answered inbox as the connect keeps it.
struct InboxHistory
{
    QList<InboxItem> items;
    QHash<QString, InboxWords> words;
};

// The loads whose failure leaves their answer none.
template<class T>
QCoro::Task<std::optional<T>> orNone(QCoro::Task<T> load)
{
    try {
        T answer = co_await load;
        co_return answer;
    } catch (...) {
        co_return std::nullopt;
    }
}

template<class T>
QCoro::Task<std::optional<T>> optionalOrNone(QCoro::Task<std::optional<T>> load)
{
    try {
        std::optional<T> answer = co_await load;
        co_return answer;
    } catch (...) {
        co_return std::nullopt;
    }
}

// The open inbox as the runner listed it: an answer that is not a list is the runner's
// failure, told as its errors are.
QList<InboxItem> listedInbox(const QByteArray &body)
{
    try {
        return InboxItem::decodeList(body);
    } catch (const RunnerError &) {
        throw;
    } catch (const Error &error) {
        throw RunnerError(error.sentence());
    }
}

// The listings of a connect as records.
struct Listed
{
    PreparedJobs jobs;
    QList<QString> missing; // jobs on screen that the listing lacks
    QHash<QString, RunnerJobExtras> extras;
    QList<InboxItem> openItems;
    QHash<QString, InboxWords> openWords;
    QList<WatchNotice> notices;
};

// Reads the job and open inbox listings on a thread of their own, and makes the jobs ready
// for the store there, with the held jobs on screen that the listing lacks; records are
// values, so they are handed back by move.
QCoro::Task<Listed> decodeListed(QByteArray jobsBody, std::optional<QByteArray> inboxBody, QList<Job> heldOnScreen,
                                 QSet<QString> onScreen)
{
    return runOffThread<Listed>([jobsBody = std::move(jobsBody), inboxBody = std::move(inboxBody),
                                 heldOnScreen = std::move(heldOnScreen), onScreen = std::move(onScreen)] {
        Listed listed;
        const JsonDocument jobs(jobsBody);
        // The extras are a second walk of the same parse, beside the jobs'.
        std::future<QHash<QString, RunnerJobExtras>> extras = std::async(std::launch::async, [&jobs] {
            // Made with the store's room, so the store never rehashes it.
            return RunnerJobExtras::decodeByID(jobs.root(), FeedStore::roomFor(jobs.root().size()));
        });
        WorkList::Merged merged = WorkList::merge(fromJson<QList<Job>>(jobs.root()), heldOnScreen, onScreen);
        listed.jobs = FeedStore::prepare(std::move(merged.jobs));
        listed.missing = std::move(merged.missing);
        listed.extras = extras.get();
        if (inboxBody) {
            listed.openItems = listedInbox(*inboxBody);
            listed.openWords = InboxWords::decodeByID(*inboxBody);
            listed.notices = WatchNotice::decodeList(*inboxBody);
        }
        return listed;
    });
}

QCoro::Task<std::optional<InboxHistory>> loadInboxHistory(Runner runner, CancellationToken cancel)
{
    try {
        const std::optional<QByteArray> body = co_await runner.inbox(QStringLiteral("done"), std::move(cancel));
        if (!body)
            co_return InboxHistory{};
        co_return InboxHistory{InboxItem::decodeList(*body), InboxWords::decodeByID(*body)};
    } catch (...) {
        co_return std::nullopt;
    }
}

// Only the runner on this computer lists its conversations to the feed.
QCoro::Task<std::optional<QByteArray>> loadConversations(Runner runner, bool local, CancellationToken cancel)
{
    if (!local)
        co_return std::nullopt;
    try {
        std::optional<QByteArray> body = co_await runner.conversations(200, std::nullopt, std::move(cancel));
        co_return body;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Cancels the connect's own loads when the connect ends, however it ends, and when the
// follow that runs it is cancelled.
class LoadsGuard
{
public:
    LoadsGuard(QObject *context, const CancellationToken &follow)
        : m_link(follow.onCancel(context, [loads = m_loads] { loads.cancel(); }))
    {
    }
    ~LoadsGuard()
    {
        QObject::disconnect(m_link);
        m_loads.cancel();
    }
    LoadsGuard(const LoadsGuard &) = delete;
    LoadsGuard &operator=(const LoadsGuard &) = delete;

    const CancellationToken &token() const { return m_loads; }

private:
    CancellationToken m_loads;
    QMetaObject::Connection m_link;
};

} // namespace

QCoro::Task<> FeedFollow::loadOnConnect(Runner runner, CancellationToken cancel)
{
    QPointer<FeedFollow> self(this);
    const auto checkCancelled = [&] {
        if (!self || cancel.isCancelled())
            throw Cancelled();
    };
    LoadsGuard loads(this, cancel);

    // All nine start at once; tasks run up to their request as they are made. A cancelled
    // connect, or one that fails part-way, hangs up on every request still under way.
    const CancellationToken &loading = loads.token();
    QCoro::Task<RunnerStatus> statusLoad = runner.status(loading);
    QCoro::Task<QByteArray> jobsLoad = runner.jobs(loading);
    QCoro::Task<std::optional<QByteArray>> inboxLoad = runner.inbox(QStringLiteral("open"), loading);
    QCoro::Task<std::optional<InboxHistory>> historyLoad = loadInboxHistory(runner, loading);
    QCoro::Task<std::optional<PlexumStatus>> plexumLoad = optionalOrNone(runner.plexumStatus(loading));
    QCoro::Task<std::optional<QList<RunnerRoutine>>> routinesLoad = optionalOrNone(runner.routines(loading));
    QCoro::Task<std::optional<JobSettings>> settingsLoad = orNone(runner.jobSettings(loading));
    QCoro::Task<std::optional<QByteArray>> conversationsLoad =
        loadConversations(runner, m_store.state().runner.local, loading);
    QCoro::Task<> gitHubLoad = loadGitHubWork([runner, loading] { return runner.gitHubWork(loading); }, loading);

    const RunnerStatus status = co_await statusLoad;
    checkCancelled();

    const QByteArray jobsBody = co_await jobsLoad;
    checkCancelled();
    const std::optional<QByteArray> inboxBody = co_await inboxLoad;
    checkCancelled();
    // Thousands of jobs take a while to read: the window goes on meanwhile.
    const QSet<QString> onScreen = m_parts.screen.jobsOnScreen();
    QCoro::Task<Listed> decoding = decodeListed(jobsBody, inboxBody, m_store.heldJobs(onScreen), onScreen);
    Listed decoded = co_await decoding;
    checkCancelled();
    const std::optional<JobSettings> jobSettings = co_await settingsLoad;
    checkCancelled();
    PreparedJobs listed = std::move(decoded.jobs);
    QHash<QString, RunnerJobExtras> listedExtras = std::move(decoded.extras);
    QList<InboxItem> openItems = std::move(decoded.openItems);
    QHash<QString, InboxWords> openWords = std::move(decoded.openWords);
    QList<WatchNotice> listedNotices = std::move(decoded.notices);

    // The status, the settings and the extras are one change, made once all are in.
    m_store.edit({FeedArea::permissions}, [&](FeedState &) {
        applyStatus(status, jobSettings);
        m_parts.permissions.setExtras(std::move(listedExtras));
    });

    QCoro::Task<> applying = applyListedJobs(std::move(listed), std::move(decoded.missing), runner, cancel);
    co_await applying;
    checkCancelled();

    // Later, so that it sees the inbox stored below.
    FeedInbox &inbox = m_parts.inbox;
    runLater(
        [&inbox]() -> QCoro::Task<> {
            inbox.withdrawStale();
            co_return;
        },
        Logger::runner(), QStringLiteral("withdrawing answered inbox alerts failed: "), this);

    // The inbox, its words and the notices are one change.
    m_store.edit({FeedArea::inbox, FeedArea::notices}, [&](FeedState &) {
        inbox.applyListing(std::move(openItems), openWords);

        QList<WatchNotice> openNotices;
        std::copy_if(listedNotices.cbegin(), listedNotices.cend(), std::back_inserter(openNotices),
                     [](const WatchNotice &notice) { return !notice.done; });
        inbox.replaceNotices(std::move(openNotices));
    });

    inbox.deliverAlerts();

    goLive();

    m_parts.checks.runNext(runner);
    m_parts.sharing.registerThisMac(runner);

    const std::optional<QByteArray> conversationsBody = co_await conversationsLoad;
    checkCancelled();
    const std::optional<InboxHistory> history = co_await historyLoad;
    checkCancelled();
    const std::optional<PlexumStatus> plexum = co_await plexumLoad;
    checkCancelled();
    const std::optional<QList<RunnerRoutine>> routines = co_await routinesLoad;
    checkCancelled();
    co_await gitHubLoad;
    checkCancelled();

    if (routines)
        applyRoutines(*routines);

    if (m_settings.boolValue(QStringLiteral("showEverything"))) {
        QList<RunnerMac> macs;
        try {
            QCoro::Task<QList<RunnerMac>> macsLoad = runner.sharingMacs();
            macs = co_await macsLoad;
        } catch (...) {
            // An unreadable list shows no shared computers.
        }
        checkCancelled();
        m_parts.sharing.applyMacs(std::move(macs));

        QList<RunnerShares::Share> shares;
        try {
            QCoro::Task<std::optional<RunnerShares>> sharesLoad = runner.shares();
            const std::optional<RunnerShares> answer = co_await sharesLoad;
            if (answer)
                shares = answer->shares;
        } catch (...) {
            // As above: no shares.
        }
        checkCancelled();
        m_parts.sharing.applyShares(std::move(shares));

        m_parts.sharing.refreshEvery(runner);
    }

    m_store.update(FeedArea::notices, [&](FeedState &held) { return assign(held.notices.plexum, plexum); });

    if (history) {
        QList<InboxItem> answered;
        std::copy_if(history->items.cbegin(), history->items.cend(), std::back_inserter(answered),
                     [](const InboxItem &item) { return item.done.has_value(); });
        inbox.applyHistory(std::move(answered), history->words);
    }

    if (conversationsBody) {
        try {
            m_parts.conversations.apply(fromJson<QList<RunnerConversation>>(*conversationsBody));
        } catch (const DecodeError &) {
            // The list stays as it was; the next connect tries again.
        }
    }

    // The runner on this computer keeps its conversations in the file; without them the
    // earlier file serves the next launch better.
    if (!m_store.state().runner.local || conversationsBody) {
        KeptAnswers::Kept kept{m_followed.url().value_or(QString()), jobsBody, inboxBody, conversationsBody};
        keptAnswersWritten(kept);
        QCoro::Task<> keeping = m_kept.keep(std::move(kept));
        co_await keeping;
        checkCancelled();
    }

    QCoro::Task<> refreshing = m_parts.conversation.refresh(false);
    co_await refreshing;
    if (!self)
        co_return;

    if (m_liveSession) {
        LiveSession *session = m_liveSession;
        runLater([session] { return session->refresh(); }, Logger::runner(),
                 QStringLiteral("catching up the live transcript failed: "), session);
    }
}

QCoro::Task<> FeedFollow::applyListedJobs(PreparedJobs listed, QList<QString> missing, Runner runner,
                                          CancellationToken cancel)
{
    QPointer<FeedFollow> self(this);
    m_store.resetPreparedJobs(std::move(listed));

    // Jobs on screen that the first page lacks are asked for one by one.
    const qint64 changes = m_followed.runnerChanges();
    for (const QString &id : missing) {
        std::optional<std::pair<Job, std::optional<RunnerJobExtras>>> answer;
        bool failed = false;
        std::optional<int> failure;
        try {
            QCoro::Task<std::pair<Job, std::optional<RunnerJobExtras>>> reload = runner.job(id);
            answer = co_await reload;
        } catch (const RunnerError &error) {
            failed = true;
            failure = error.status();
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return;
        if (failed && m_followed.runnerChanges() == changes)
            m_parts.jobs.dropGone(id, failure);
        if (m_followed.runnerChanges() != changes || cancel.isCancelled())
            co_return;
        if (answer) {
            m_store.placeJobByCreated(answer->first); // in place when held
            if (answer->second)
                m_parts.permissions.setExtrasEntry(id, *answer->second); // brings the permission history in line
        }
    }

    // Jobs with nothing to tell have no notification left standing.
    QCoro::Task<QList<QString>> refreshing = m_parts.jobAlerts.refreshListed();
    const QList<QString> quiet = co_await refreshing;
    if (!self)
        co_return;
    if (!quiet.isEmpty())
        m_parts.center.withdraw(quiet);
}

QCoro::Task<> FeedFollow::loadGitHubWork(std::function<QCoro::Task<std::optional<GitHubWork>>()> loader,
                                         CancellationToken cancel)
{
    QPointer<FeedFollow> self(this);
    const qint64 changes = m_followed.runnerChanges();
    GitHubWork::Answer answer = GitHubWork::Answer::keep();
    try {
        QCoro::Task<std::optional<GitHubWork>> loading = loader();
        answer = GitHubWork::Answer::feed(co_await loading);
    } catch (const RunnerError &error) {
        if (error.status() == 404)
            answer = GitHubWork::Answer::feed(std::nullopt);
    } catch (...) {
        // Any other failure keeps the list on show.
    }
    if (!self || m_followed.runnerChanges() != changes || cancel.isCancelled())
        co_return;
    m_store.update(FeedArea::settings, [&](FeedState &held) {
        const bool work = assign(held.settings.gitHubWork, GitHubWork::newer(answer, held.settings.gitHubWork));
        return assign(held.settings.gitHubListed, true) || work;
    });
}

} // namespace talvo
