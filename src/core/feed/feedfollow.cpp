/*
 * Keeps one loop running against the runner the settings name: it reads the event stream, loads
 * everything on connect, applies events in slices, and after an end or a failure waits and tries
 * again. follow decides whether a new loop is needed, cancels the old one, has switchTo empty the
 * mirror when the runner differs, and starts followSession with a cancellation token of its own.
 * The object may be destroyed while a coroutine waits, so each one holds a QPointer and tests it
 * before touching a member again.
 */
#include "core/feed/feedfollow.h"

#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedinbox.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedscreen.h"
#include "core/feed/feedstore.h"
#include "core/feed/feedturns.h"
#include "core/feed/followedrunner.h"
#include "core/feed/jobalerts.h"
#include "core/feed/macsharing.h"
#include "core/mac/macchecks.h"
#include "core/platform/assign.h"
#include "core/platform/detachedtask.h"
#include "core/platform/keychaintoken.h"
#include "core/platform/logger.h"
#include "core/platform/paths.h"
#include "core/platform/settings.h"
#include "core/platform/wakewatch.h"
#include "core/platform/workslice.h"
#include "core/records/characters.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerevent.h"
#include "core/runner/runnereventstream.h"
#include "core/runner/runnertoken.h"
#include "core/sphere/spherestanding.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <algorithm>

namespace talvo {

using namespace std::chrono_literals;

namespace {

// Both the start of the backoff and the settling wait of a follow that isn't the first.
constexpr std::chrono::milliseconds firstDelay = 1s;
constexpr std::chrono::milliseconds longestDelay = 30s;
// pause sleeps in steps of this length, so during a long wait an opened window is noticed within
// five seconds.
constexpr std::chrono::milliseconds longestStep = 5s;
constexpr std::chrono::milliseconds checkPoll = 600s;

// What followSession needs of an exception: a sentence to show and log, and the status that
// decides whether the local token is looked up again.
struct Failure
{
    QString sentence;
    std::optional<int> status; // the HTTP status of a RunnerError
};

// Rethrows the exception to sort it by type, so the pointer must not be null. Only a RunnerError
// brings a status; other failures can't lead to a new token.
Failure describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RunnerError &error) {
        return {error.message(), error.status()};
    } catch (const std::exception &error) {
        return {problemSentence(error), std::nullopt};
    } catch (...) {
        return {QStringLiteral("The runner's event stream failed."), std::nullopt};
    }
}

} // namespace

FeedFollow::FeedFollow(FeedStore &store, FollowedRunner &followed, Settings &settings, Parts parts, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_followed(followed)
    , m_settings(settings)
    , m_parts(parts)
    , m_keyringRead(readKeychainToken)
    , m_localURL(localRunnerURL())
{
    // A single shot, so one firing keeps the answers once and a later change has to start the
    // timer anew.
    m_keepAgain.setSingleShot(true);
    m_keepAgain.setInterval(keepAgainDelay);
    connect(&m_keepAgain, &QTimer::timeout, this, [this] {
        runLater([this] { return keepAgain(); }, Logger::runner(),
                 QStringLiteral("keeping the runner's answers again failed: "), this);
    });
    connect(&m_store, &FeedStore::jobsChanged, this, &FeedFollow::keptAnswersChanged);
    connect(&m_store, &FeedStore::inboxChanged, this, &FeedFollow::keptAnswersChanged);
    connect(&m_parts.conversations, &ConversationList::itemsChanged, this, &FeedFollow::keptAnswersChanged);
    // Without an application object there is no quit to hear of, and the connection is left out.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &FeedFollow::keepBeforeQuit);
}

FeedFollow::~FeedFollow()
{
    // Two tokens end two kinds of task: m_loop the current follow, m_lifetime the check poll. Both
    // tasks then find their QPointer empty and return without touching members.
    if (m_loop)
        m_loop->cancel();
    m_lifetime.cancel();
}

void FeedFollow::start()
{
    // A second start would connect the signals twice and run a second check poll.
    if (m_started)
        return;
    m_started = true;
    follow(false);
    // Runs on a change of any setting; follow returns early when the runner is still the same.
    connect(&m_settings, &Settings::changed, this, [this] { follow(false); });
    auto *wake = new WakeWatch(this);
    // Forced, because a connection held over a sleep can be dead without having reported an error.
    connect(wake, &WakeWatch::woke, this, [this] { follow(true); });
    runLater([this] { return pollMacChecks(); }, Logger::runner(),
             QStringLiteral("running the checks of this computer failed: "), this);
}

void FeedFollow::setConnection(const RunnerConnection &connection)
{
    m_store.update(FeedArea::runner, [&](FeedState &held) { return assign(held.runner.connection, connection); });
}

void FeedFollow::point(std::optional<QString> url, bool local)
{
    // The address and token are set before the store tells of the change, so a listener that reads
    // at once reads the right runner.
    aim(std::move(url), local);
    m_store.update(FeedArea::runner, [&](FeedState &held) { return assign(held.runner.local, local); });
}

void FeedFollow::aim(std::optional<QString> url, bool local)
{
    m_followed.setURL(std::move(url));
    // The token file is read here, so that whoever reads the runner on this computer next
    // meets it with its token; the keyring, which may prompt, is left to the follow.
    m_followed.setToken(local ? RunnerToken::readFile() : std::nullopt);
}

void FeedFollow::goLive()
{
    m_store.update(FeedArea::runner, [](FeedState &held) {
        // Assigned on its own line and placed last in the || below, so that both assignments run.
        // The other way round, a changed connection would cut the expression short and leave
        // showingKept set.
        const bool live = assign(held.runner.connection, RunnerConnection::live());
        return assign(held.runner.showingKept, false) || live;
    });
}

void FeedFollow::follow(bool force)
{
    const bool onThisMac = m_settings.boolValue(QStringLiteral("runnerOnThisMac"));
    const QString url = onThisMac ? m_localURL.toString() : m_settings.stringValue(QStringLiteral("runnerURL"));
    const bool local = m_store.state().runner.local;
    // A change of some other setting ends here. local is compared as well as the address, since
    // the same address typed by hand is treated differently: it gets no local token.
    if (!force && m_followed.url() && *m_followed.url() == url && local == onThisMac)
        return;

    // Must be read before switchTo or point sets an address.
    const bool first = !m_followed.url();
    // first guards the dereference of an empty address. A forced start with the same runner is not
    // a switch, so the mirror stays filled.
    const bool switched = first || *m_followed.url() != url || local != onThisMac;
    // The runner followed so far is asked nothing more: its stream ends before anything else.
    if (m_loop) {
        m_loop->cancel();
        m_loop.reset();
    }
    if (switched)
        switchTo(url, onThisMac, !first);
    else
        point(url, onThisMac);
    // Told once the feed points at the new runner but before its follow starts. An empty function
    // would throw if called, hence the test.
    if (switched && m_onFollow)
        m_onFollow(onThisMac);
    setConnection(RunnerConnection::connecting());

    if (!onThisMac) {
        // An address such as localhost, without a scheme, parses as a path with an empty host and
        // ends here too. The old loop is already cancelled, so nothing is followed in the
        // meantime.
        const QUrl parsed(trimSpacesAndTabs(url), QUrl::StrictMode);
        if (!parsed.isValid() || parsed.host().isEmpty())
            return; // nothing to follow until the settings change
    }
    // The kept answers show while the connect is under way; the first to answer wins.
    if (first) {
        runDetached(loadKeptAnswers(url), Logger::runner(),
                    QStringLiteral("restoring the runner's answers kept at the last launch failed: "));
    }

    // Each follow has a token of its own. The copies in m_loop and in the coroutine share one
    // state, so cancelling m_loop ends this follow and leaves a later one alone.
    const CancellationToken cancel;
    m_loop = cancel;
    runLater([this, cancel, first] { return followSession(cancel, first); }, Logger::runner(),
             QStringLiteral("following the runner failed: "), this);
}

// One change: nobody hears of it until the whole mirror is emptied and the feed points at the
// new runner, so that whatever reads again on hearing of it reads the new runner.
void FeedFollow::switchTo(const QString &url, bool local, bool fromAnother)
{
    // Answers asked for before no longer land.
    m_followed.switchRunner();
    // On the first follow the kept answers may be this very runner's, and loadKeptAnswers is about
    // to read them, so they are forgotten only when another runner came before.
    if (fromAnother)
        m_kept.forget();
    // These marks and the pending timer belong to the old runner. Left running, the timer would
    // call keepAgain for a feed that has just been emptied.
    m_keptNow.reset();
    m_keptStale = false;
    m_keepAgain.stop();

    m_store.edit({FeedArea::runner, FeedArea::inbox, FeedArea::conversations, FeedArea::permissions, FeedArea::notices,
                  FeedArea::settings, FeedArea::sharing},
                 [&](FeedState &held) {
                     aim(url, local);
                     held.runner.local = local;
                     held.runner.connection = RunnerConnection::connecting();
                     // The runner's fields are reset one by one, because emptying the whole struct
                     // would also lose the count of switches below.
                     held.runner.showingKept = false;
                     ++held.runner.switches;
                     held.runner.host.reset();
                     held.runner.version.reset();
                     // The parts tell of their own changes at once: they find the new runner.
                     m_parts.jobAlerts.forget();
                     m_parts.inbox.forget();
                     m_parts.turns.forget();
                     m_parts.conversation.clear();
                     m_parts.conversations.reset();
                     m_parts.device.markUnregistered();
                     // The old runner's shared computers, lent shares and routines would otherwise
                     // keep arriving and be offered, or sent, to the new one.
                     m_parts.sharing.stopRefreshing();
                     held.inbox = {};
                     held.notices = {};
                     // Carried over the reset and raised by one, so 4 becomes 5. Falling back to
                     // zero could make the new runner's count equal one seen before.
                     const qint64 routineChanges = held.settings.routineChanges;
                     held.settings = {};
                     held.settings.routineChanges = routineChanges + 1;
                     held.sharing = {};
                     m_parts.permissions.setExtras({});
                     m_parts.permissions.setHistory({});
                     m_parts.turns.setEchoes({});
                     m_store.resetJobs({});
                 });
    // The workspace models read again at once: the feed points at the new runner by now.
    if (fromAnother)
        SphereStanding::shared().forgetRunner();
}

QCoro::Task<> FeedFollow::followSession(CancellationToken cancel, bool first)
{
    // A follow superseded before it started ends here, without waiting.
    if (cancel.isCancelled())
        co_return;
    QPointer<FeedFollow> self(this);
    // Several settings changes in a row end in one connect: each new follow cancels the one still
    // settling here, which returns at the first test in the loop.
    if (!first) {
        QCoro::Task<> settle = m_followed.sleep()(firstDelay, cancel);
        co_await settle;
        if (!self)
            co_return;
    }

    std::chrono::milliseconds delay = firstDelay;
    bool firstPass = true;
    RunnerToken tokens(m_keyringRead);
    for (;;) {
        // Doubled from the second pass on, so failures in a row wait 1, 2, 4, 8, 16 and then 30
        // seconds each time.
        if (!firstPass)
            delay = std::min(delay * 2, longestDelay);
        firstPass = false;
        if (cancel.isCancelled())
            co_return;

        // Carries the exception out of the catch block, where co_await isn't allowed; the handling
        // below has to wait.
        std::exception_ptr failure;
        bool ended = false;
        try {
            // aim has read only the token file. When that gave nothing, the wider lookup runs
            // here, where a prompt holds up just this coroutine.
            if (m_store.state().runner.local && !m_followed.token()) {
                QCoro::Task<std::optional<QString>> found = tokens.find();
                std::optional<QString> token = co_await found;
                if (!self || cancel.isCancelled())
                    co_return;
                m_followed.setToken(std::move(token));
            }
            const std::optional<Runner> current = m_followed.runner();
            // Thrown so that a runner that can't be reached yet takes the same path as any
            // failure: shown as offline, then tried again.
            if (!current) {
                throw RunnerError(QStringLiteral("The runner on this computer hasn't started yet: Talvo follows it "
                                                 "once it has (Settings › Runner)."));
            }

            RunnerEventStream stream = current->events();
            // Cancelling the follow ends the request at once, even in the middle of a wait.
            const QMetaObject::Connection closing = cancel.onCancel(this, [&stream] { stream.cancel(); });
            // The callback refers to the local stream, so a cancel arriving after this scope would
            // reach a destroyed object. Declared after the stream, the guard runs before the
            // stream is destroyed.
            const auto keepClosingOnlyWhileOpen = qScopeGuard([closing] { QObject::disconnect(closing); });
            std::optional<RunnerEvent> event;
            for (;;) {
                // An event handed back by applySlice is already here and must be handled before
                // another is read.
                if (!event) {
                    QCoro::Task<std::optional<RunnerEvent>> next = stream.next();
                    event = co_await next;
                    if (!self)
                        co_return;
                    // The stream has ended without an exception. If that came from a cancel, the
                    // test at the top of the outer loop ends the follow.
                    if (!event) {
                        ended = true;
                        break;
                    }
                }
                if (event->get<RunnerEvent::Connected>()) {
                    // Emptied so that the next round reads on instead of loading for the same
                    // event again.
                    event.reset();
                    // Events that arrive meanwhile wait in the stream's queue.
                    QCoro::Task<> load = loadOnConnect(*current, cancel);
                    co_await load;
                    if (!self)
                        co_return;
                    // Reset only after the load has returned. A runner that accepts the connection
                    // but fails during the load is still tried at growing intervals.
                    delay = firstDelay;
                    continue;
                }
                WorkSlice slice;
                // Empty unless the slice met a Connected event, which the next round then handles.
                event = applySlice(*event, stream, slice, *current);
                if (slice.spent()) {
                    // A burst: the window paints and a quit is heard before the next slice.
                    QCoro::Task<> turn = slice.nextTurn();
                    co_await turn;
                    // The runner may have been switched during the turn; further events of the old
                    // stream would land in the new mirror.
                    if (!self || cancel.isCancelled())
                        co_return;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;

        // The connection state is left as it is, so a stream that ends without an error isn't
        // shown as offline unless the next try fails.
        if (ended) {
            QCoro::Task<> wait = pause(delay, cancel);
            co_await wait;
            if (!self)
                co_return;
            continue;
        }

        // A cancelled stream may also surface as an exception, which says nothing about the runner
        // and must not mark it offline.
        if (cancel.isCancelled())
            co_return;
        const Failure error = describe(failure);
        // The local runner refused the token, so another is looked for in place of the refused
        // one. The next try still comes after the pause below.
        if (m_store.state().runner.local && error.status == 401) {
            QCoro::Task<std::optional<QString>> fresh = tokens.replace(m_followed.token());
            std::optional<QString> token = co_await fresh;
            if (!self || cancel.isCancelled())
                co_return;
            m_followed.setToken(std::move(token));
        }
        // Logged only on the way into offline. Later failures of the same outage update the
        // sentence shown without adding to the log.
        if (!m_store.state().runner.connection.isOffline())
            Logger::runner().log(u"error", QStringLiteral("following the runner failed: ") + error.sentence);
        setConnection(RunnerConnection::offline(error.sentence));
        QCoro::Task<> wait = pause(delay, cancel);
        co_await wait;
        if (!self)
            co_return;
    }
}

QCoro::Task<> FeedFollow::pause(std::chrono::milliseconds duration, CancellationToken cancel)
{
    QPointer<FeedFollow> self(this);
    std::chrono::milliseconds remaining = duration;
    // Sleeps at least one step even with the window open. A 30 second delay is six steps of 5, cut
    // to one step while the window is open; a delay of 8 seconds is 5 and then 3.
    do {
        const std::chrono::milliseconds step = std::min(remaining, longestStep);
        QCoro::Task<> sleep = m_followed.sleep()(step, cancel);
        co_await sleep;
        if (!self)
            co_return;
        remaining -= step;
    } while (remaining > 0ms && !cancel.isCancelled() && !m_parts.screen.windowOpen());
}

QCoro::Task<> FeedFollow::pollMacChecks()
{
    QPointer<FeedFollow> self(this);
    // Not the loop's token: the poll goes on through switches of the runner and ends with the
    // object.
    const CancellationToken lifetime = m_lifetime;
    for (;;) {
        QCoro::Task<> wait = m_followed.sleep()(checkPoll, lifetime);
        co_await wait;
        if (!self || lifetime.isCancelled())
            co_return;
        // Asked anew after each wait, since the runner may have been switched during those ten
        // minutes.
        const std::optional<Runner> current = m_followed.runner();
        if (current && !m_store.state().runner.connection.isOffline())
            m_parts.checks.runNext(*current);
    }
}

QCoro::Task<> FeedFollow::refreshAccounts()
{
    const std::optional<Runner> current = m_followed.runner();
    // Before the feed is live there is nothing to refresh: the load on connect brings the
    // accounts.
    if (!m_store.state().runner.connection.isLive() || !current)
        co_return;
    QPointer<FeedFollow> self(this);
    const qint64 changes = m_followed.runnerChanges();
    try {
        QCoro::Task<RunnerStatus> asked = current->status();
        const RunnerStatus status = co_await asked;
        // An answer of a runner the feed no longer follows is dropped.
        if (!self || m_followed.runnerChanges() != changes)
            co_return;
        m_store.update(FeedArea::settings, [&](FeedState &held) {
            // Kept in a variable so that the logins are assigned too, whether or not the accounts
            // changed.
            const bool accounts = assign(held.settings.accounts, status.accounts);
            return assign(held.settings.availableLogins,
                          status.availableLogins.value_or(QList<RunnerStatus::AvailableLogin>{}))
                || accounts;
        });
    } catch (...) {
        // A failed refresh leaves the accounts as they were; the next connect loads them.
    }
}

} // namespace talvo
