/*
 * Builds the application's long-lived models, joins them with callbacks and runs their launch
 * work, the keep-awake state and stop-all. The constructor only creates and wires; start()
 * registers the remaining callbacks and then sets each source going, so no early event is missed.
 * Effects such as notifications and spoken text go through m_outside, whose functions hold guarded
 * pointers and do nothing once their target is gone. Background work goes through keep(), and
 * m_lifetime ends the timed loop when the controller is destroyed.
 */
#include "core/app/islandcontroller.h"

#include "core/app/islandmodel.h"
#include "core/app/talkpillhost.h"
#include "core/app/updater.h"
#include "core/composer/stopallkey.h"
#include "core/composer/voice.h"
#include "core/feed/alert.h"
#include "core/feed/alertcenter.h"
#include "core/feed/feedaction.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/mac/macchecks.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/platform/vault.h"
#include "core/platform/vaultstore.h"
#include "core/records/api/connections.h"
#include "core/records/api/status.h"
#include "core/remote/installationkey.h"
#include "core/remote/macdevice.h"
#include "core/remote/remoteaccess.h"
#include "core/remote/runnertunnel.h"
#include "core/sphere/spheremodel.h"

#include <QPointer>

namespace talvo {

namespace {

// A plain function rather than a coroutine lambda: the pointer is passed by value, so the
// coroutine frame owns its copy and does not depend on the captures of a lambda that may be gone.
QCoro::Task<QList<QString>> reposOf(QPointer<IslandController> controller)
{
    if (!controller)
        co_return QList<QString>();
    co_return co_await controller->knownRepos();
}

} // namespace

IslandController::IslandController()
    : IslandController(Parts{})
{
}

// The order of creation follows the references: the feed takes the checks and the device, and the
// model takes the feed, the updater and the availability, so it comes after them.
IslandController::IslandController(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    Settings &settings = m_parts.settings ? *m_parts.settings : Settings::shared();
    // Missing parts are filled in here once, so later code can use m_parts.vault and m_parts.sleep
    // without a check. m_parts.alerts may stay null and is checked at each use.
    if (!m_parts.vault)
        m_parts.vault = &Vault::shared();
    if (!m_parts.sleep)
        m_parts.sleep = sleepFor;

    // This computer's checks and device live as long as the feed that asks them.
    m_checks = new MacChecks(settings, this);
    m_device = new MacDevice(settings, systemSecretStore(), std::nullopt, this);
    m_feed = new RunnerFeed(*m_checks, *m_device, m_parts.alerts, &settings, this);
    m_updater = new Updater(m_parts.updates ? *m_parts.updates : Updater::systemEnvironment(), this);
    // Remote access reads its stored choices and takes the tunnel's reports itself.
    m_remote = new RemoteAccess(ControlPlane(), InstallationKey::makeStore(), settings,
                                std::make_shared<TalvidTunnel>(), this);
    m_availability = new MacAvailability(
        m_parts.availability ? *m_parts.availability : MacAvailability::systemFunctions(), settings, this);
    m_talkKey = new TalkKey(this);
    m_stopAllKey = new StopAllKey(this);
    m_model = new IslandModel(*m_feed, *m_updater, *m_availability, m_parts.voice, this);

    m_model->setRemote(m_remote);
    m_model->setVault(m_parts.vault);

    // The callbacks below are held by other objects and by queued work, so they capture guarded
    // pointers instead of `this`.
    QPointer<IslandController> self(this);
    QPointer<IslandModel> model(m_model);
    m_outside.ask = [model](const QString &text) {
        if (model)
            model->ask(text);
    };
    m_outside.post = [self](const QString &title, const QString &id) {
        if (self)
            self->postAlert(title, id);
    };
    m_outside.announce = [self](const QString &text) {
        if (self)
            self->announce(text);
    };
    // No key here has another use that a guide would explain.
    m_outside.guideGlobeKey = [] {};
    m_outside.knownRepos = [self] { return reposOf(self); };

    QPointer<RunnerFeed> feed(m_feed);
    // Once the feed is gone this answers "not busy" instead of reading a destroyed object.
    m_updater->setBusy([feed] { return feed && feed->checks().busy(); });
    m_model->setPillShowsTalk([self] { return self && self->pillShowsTalk(); });
    m_model->setOnTalkListed([self] {
        if (self)
            self->talkListed();
    });
    // Without an alert center there is no signal to wait for; postAlert() then calls
    // alertUnshown() itself.
    if (m_parts.alerts)
        connect(m_parts.alerts, &AlertCenter::unshown, this,
                [this](const Alert &alert) { alertUnshown(alert.title, alert.id); });
}

IslandController::~IslandController()
{
    // Cancelled first, so that tasks holding this token learn of the end while the members still
    // exist.
    m_lifetime.cancel();
    if (m_fading)
        m_fading->cancel();
    // The model reads the feed to the end: it goes first, and nothing the feed says while
    // it goes reaches this half-destroyed controller.
    m_feed->disconnect(this);
    m_feed->store().disconnect(this);
    m_feed->checks().disconnect(this);
    // Deleted by hand because QObject would delete the children in the order they were added, the
    // feed before the model that refers to it. Deleting a child also takes it off its parent's
    // list, so it is not deleted twice.
    delete m_model;
}

// Nobody awaits the task, so its failure ends in the log under `failurePhrase`. The controller can
// be destroyed while the task is suspended: a coroutine passed here must check a QPointer or its
// token before it touches members again.
void IslandController::keep(QCoro::Task<> task, const QString &failurePhrase)
{
    runDetached(std::move(task), Logger::runner(), failurePhrase);
}

void IslandController::start()
{
    if (m_started)
        return;
    // Set before any work begins, so a call made from within one of the steps below returns at
    // once.
    m_started = true;
    QPointer<IslandController> self(this);

    m_availability->start();
    watchRunningWork();
    keep(m_parts.resumeRemote ? m_parts.resumeRemote() : m_remote->resume(),
         QStringLiteral("resuming remote access failed: "));
    // Notifications close with the application, so none of an earlier run is left to withdraw.

    m_model->setOnReply([self](const QString &text, bool spoken) {
        if (self)
            self->replied(text, spoken);
    });
    // Registered before the feed starts, so that the first follow is seen too. The running jobs
    // are counted again because they matter only on a local runner.
    m_feed->following().setOnFollow([self](bool local) {
        if (!self)
            return;
        self->m_availability->setRunnerEnabled(local);
        self->updateRunningJobs();
    });
    m_feed->start();

    if (m_parts.timedLoop) {
        keep(m_parts.timedLoop(*m_feed, m_lifetime), QStringLiteral("the workspace's upkeep failed: "));
    } else {
        QPointer<RunnerFeed> feed(m_feed);
        // Asked anew at each call, so the loop gets the runner followed at that moment, or none
        // once the feed is gone.
        const auto runner = [feed]() -> std::optional<Runner> {
            return feed ? feed->followed().runner() : std::nullopt;
        };
        keep(SphereModel::runTimedLoop(runner, m_lifetime), QStringLiteral("the workspace's upkeep failed: "));
    }

    m_talkKey->setOn([self](TalkKey::Event event) {
        if (self)
            self->handleTalkKey(event);
    });
    m_talkKey->start();
    m_stopAllKey->setOn([self] {
        if (self)
            self->stopAllAgents();
    });
    m_stopAllKey->start();
    m_model->voice().prepare();
}

// ---- Keeping the computer awake ----

void IslandController::updateRunningJobs()
{
    // The store's counts cover every queued or running job: no job is copied on each change.
    const FeedState &state = m_feed->state();
    // With one job working and two waiting on a local runner the sum is 3 and the computer counts
    // as busy. The same counts on a remote runner do not, and then only the checks' own work can.
    const bool jobsHere = state.runner.local && state.working + state.waiting > 0;
    m_availability->setRunningJobs(jobsHere || m_feed->checks().busy());
}

void IslandController::watchRunningWork()
{
    // A second round of connections would run the update twice for each signal.
    if (m_observingAvailability)
        return;
    m_observingAvailability = true;
    connect(&m_feed->store(), &FeedStore::jobsChanged, this, &IslandController::updateRunningJobs);
    connect(&m_feed->store(), &FeedStore::runnerChanged, this, &IslandController::updateRunningJobs);
    connect(&m_feed->checks(), &MacChecks::busyChanged, this, &IslandController::updateRunningJobs);
    // The signals tell only of changes, so the present state is read once here.
    updateRunningJobs();
}

// ---- Stop all ----

void IslandController::stopAllAgents()
{
    // The marks are set before the request goes out: heard() reads them, so words still being
    // finished when stop-all is pressed are not sent as a new request, and hands-free listening is
    // not asked for.
    m_talkTurn.handsFreeAsk = false;
    m_talkTurn.endedSinceSend = true;
    m_talkTurn.stoppedSinceSend = true;
    if (m_talkKey->handsFree())
        m_talkKey->end(TalkKey::Event::cancel());
    keep(stopAll(), QStringLiteral("stopping all agents failed: "));
}

// Each outcome becomes a sentence for one notification: nothing to stop, a count, or the reason
// for a failure. Only a cancelled request ends without one.
QCoro::Task<> IslandController::stopAll()
{
    QPointer<IslandController> self(this);
    QString title;
    if (!m_feed->followed().runner()) {
        title = QStringLiteral("Nothing is running.");
    } else {
        // The stopped jobs land only while the feed follows the runner that stopped them.
        const FeedAction act(m_feed->followed(), *m_feed, QString(), FeedAction::Kept::allowed);
        try {
            QCoro::Task<StoppedJobs> stopping = act.runner().stopAll();
            const StoppedJobs stopped = co_await std::move(stopping);
            // The controller, and with it the feed, may have gone during the wait, so this comes
            // before any use of a member.
            if (!self)
                co_return;
            if (act.lands()) {
                for (const Job &job : stopped.jobs)
                    m_feed->jobs().put(job);
            }
            // The runner's count decides the words: 0 gives "Nothing is running.", 1 gives
            // "Stopped 1 job." and 3 gives "Stopped 3 jobs."
            if (stopped.stopped == 0)
                title = QStringLiteral("Nothing is running.");
            else
                title = QStringLiteral("Stopped %1 job%2.")
                            .arg(stopped.stopped)
                            .arg(stopped.stopped == 1 ? QString() : QStringLiteral("s"));
        } catch (const Cancelled &) {
            co_return;
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            title = QStringLiteral("Couldn't reach the runner: ") + problemSentence(error);
        }
    }
    m_outside.post(title, QStringLiteral("stop-all"));
}

// ---- Effects ----

void IslandController::postAlert(const QString &title, const QString &id)
{
    // Takes the same path as an alert the desktop refused, so a talk's sentence still reaches the
    // pill.
    if (!m_parts.alerts) {
        Logger::runner().log(u"error", QStringLiteral("posting an alert failed: there is no notification server"));
        alertUnshown(title, id);
        return;
    }
    Alert alert;
    alert.id = id;
    alert.title = title;
    alert.thread = QStringLiteral("jobs");
    m_parts.alerts->post(alert);
}

void IslandController::announce(const QString &text)
{
    if (m_pill)
        m_pill->announce(text);
}

QCoro::Task<QList<QString>> IslandController::knownRepos()
{
    // The runner is copied into the coroutine and no member is read after the wait, so the
    // controller may go meanwhile.
    const std::optional<Runner> runner = m_feed->followed().runner();
    if (!runner)
        co_return QList<QString>();
    QList<QString> names;
    try {
        QCoro::Task<QList<RunnerRepo>> listing = runner->repos();
        for (const RunnerRepo &repo : co_await std::move(listing))
            names.append(repo.repo);
    } catch (const std::exception &) {
        // A fresh empty list, so a failure never yields part of the names.
        co_return QList<QString>();
    }
    co_return names;
}

} // namespace talvo
