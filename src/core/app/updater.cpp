/*
 * Runs the update checks as coroutines and turns what they find into an offer. start() detaches
 * one loop that alternates check() and a sleep, while checkNow() adds a check that reports its
 * outcome through told(). A check passes the fetched bytes through parseAppcast() and
 * newestAbove(), keeps the release in m_item and puts what the button shows in m_offer.
 * restartNow() acts on that offer: it opens the page, relaunches, or detaches a wait until m_busy
 * says no. Detached coroutines can outlive the updater, so after a co_await they test their
 * QPointer before touching a member.
 */
#include "core/app/updater.h"

#include "core/app/appversion.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/processinfo.h"
#include "core/platform/sleep.h"
#include "core/runner/httptransport.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerrequest.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>

namespace talvo {

namespace {

constexpr qsizetype appcastSizeLimit = 4 * 1024 * 1024;

// The transport speaks of the runner, its usual server: here the update server failed.
QString updateServerSentence(const RunnerTransportError &error)
{
    // There is no default case, so the compiler can warn when a new reason is added; `broken`
    // leaves the switch for the general sentence below.
    switch (error.reason()) {
    case RunnerTransportError::Reason::unreachable:
        return QStringLiteral("Talvo can't reach the update server.");
    case RunnerTransportError::Reason::timedOut:
        return QStringLiteral("The update server didn't answer in time.");
    case RunnerTransportError::Reason::broken:
        break;
    }
    return QStringLiteral("The connection to the update server broke off.");
}

// `url` comes by value: a coroutine copies its parameters into its frame, while a reference could
// dangle once the request suspends.
QCoro::Task<QByteArray> fetchAppcast(QUrl url)
{
    RunnerRequest request;
    request.method = "GET";
    request.url = url;
    request.timeout = std::chrono::seconds(30);
    // The system's proxy serves the update server; a loopback test server is reached directly.
    if (!QHostAddress(url.host()).isLoopback())
        request.proxy = QNetworkProxy(QNetworkProxy::DefaultProxy);
    request.sizeLimit = appcastSizeLimit;
    RunnerAnswer answer;
    try {
        answer = co_await sendOverHttp(std::move(request), CancellationToken());
    } catch (const RunnerTransportError &error) {
        Logger::runner().log(u"error", QStringLiteral("reading the update list failed: ") + error.detail());
        throw Error(updateServerSentence(error));
    }
    // A missing status also differs from 200, so it counts as a failure and is reported as 0.
    if (answer.response.status != 200)
        throw Error(QStringLiteral("The update server answered %1.").arg(answer.response.status.value_or(0)));
    co_return std::move(answer.body);
}

// The package tools replace the program file: the running one is then deleted, or the
// path's status changed after this process started.
bool programReplaced()
{
    // Linux adds " (deleted)" to this link's target once the running file is unlinked, as when a
    // new file is renamed over it.
    if (QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).endsWith(u" (deleted)"))
        return true;
    // The second test compares times, and when the program or its start time is unknown it reports
    // no replacement, so no restart is offered on a guess.
    const qint64 pid = QCoreApplication::applicationPid();
    const std::optional<QString> program = processProgram(pid);
    const std::optional<QDateTime> started = processStartTime(pid);
    if (!program || !started)
        return false;
    const std::optional<QDateTime> changed = changeTime(*program);
    return changed && *changed > *started;
}

// The result decides whether Updater::relaunch() quits: on false this process has to go on.
bool relaunchProgram()
{
    const std::optional<QString> program = processProgram(QCoreApplication::applicationPid());
    if (!program || !QProcess::startDetached(*program, {QStringLiteral("--replace")})) {
        Logger::runner().log(u"error", QStringLiteral("restarting into the update failed"));
        return false;
    }
    return true;
}

} // namespace

// checkInterval and pollInterval aren't set here and keep their defaults, 6 hours and 2 seconds.
Updater::Environment Updater::systemEnvironment()
{
    Environment environment;
    environment.appcast = QUrl(QStringLiteral(TALVO_APPCAST_URL));
    environment.running = appVersion();
    environment.fetch = fetchAppcast;
    environment.sleep = sleepFor;
    environment.replaced = programReplaced;
    environment.openPage = [](QUrl page) { return QDesktopServices::openUrl(page); };
    environment.relaunch = relaunchProgram;
    return environment;
}

bool Updater::isAllowedAppcast(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    return url.scheme() == u"http" && QHostAddress(url.host()).isLoopback();
}

Updater::Updater(QObject *parent)
    : Updater(systemEnvironment(), parent)
{
}

Updater::Updater(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
}

// The QPointers turn null only in ~QObject, after this body. A coroutine resumed from within
// cancel() would still see its pointer set, which is why the loops test the token as well.
Updater::~Updater()
{
    m_lifetime.cancel();
    if (m_relaunch)
        m_relaunch->cancel();
}

void Updater::start()
{
    if (m_started)
        return;
    m_started = true;
    runDetached(checkEvery(m_lifetime), Logger::runner(), QStringLiteral("checking for updates failed: "));
}

void Updater::checkNow()
{
    start();
    runDetached(check(true), Logger::runner(), QStringLiteral("checking for updates failed: "));
}

QCoro::Task<> Updater::checkEvery(CancellationToken cancel)
{
    // The sleep function and the interval are copied into the frame, so a suspended loop needs
    // nothing from the updater. The interval runs from the end of a check: one that takes 30
    // seconds puts the next start 6 hours and 30 seconds after its own.
    QPointer<Updater> self(this);
    const Sleep sleep = m_environment.sleep;
    const std::chrono::milliseconds interval = m_environment.checkInterval;
    while (self && !cancel.isCancelled()) {
        co_await check(false);
        if (!self || cancel.isCancelled())
            co_return;
        co_await sleep(interval, cancel);
    }
}

QCoro::Task<> Updater::check(bool byUser)
{
    QPointer<Updater> self(this);
    setChecking(true);
    std::optional<AppcastItem> newest;
    std::optional<QString> failure;
    try {
        // Thrown inside the try, so a refused address is told to the user like a failed fetch.
        if (!isAllowedAppcast(m_environment.appcast))
            throw Error(QStringLiteral("The update address isn't a secure address."));
        QCoro::Task<QByteArray> fetching = m_environment.fetch(m_environment.appcast);
        const QByteArray xml = co_await std::move(fetching);
        if (!self)
            co_return;
        newest = newestAbove(parseAppcast(xml), m_environment.running);
    } catch (const Cancelled &) {
        co_return;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        failure = problemSentence(error);
    }
    setChecking(false);

    // Asked even after a failed fetch, since the program may have been replaced while the server
    // was out of reach. The version then comes from an earlier check's m_item, or stays empty.
    // With neither a staged program nor a newer release, the earlier offer stands.
    const bool staged = m_environment.replaced();
    if (newest)
        m_item = newest;
    if (staged)
        showOffer(Offer{m_item ? m_item->version : QString(), true});
    else if (newest)
        showOffer(Offer{newest->version, false});

    if (!byUser)
        co_return;
    if (failure)
        Q_EMIT told(QStringLiteral("Talvo couldn't check for updates: ") + *failure);
    else if (!newest && !staged)
        Q_EMIT told(QStringLiteral("Talvo %1 is the newest version.").arg(m_environment.running));
}

void Updater::restartNow()
{
    // While a restart is waiting, a second press must not start a second wait.
    if (!m_offer || m_waiting)
        return;
    if (!m_offer->staged) {
        if (m_item && !m_environment.openPage(m_item->page))
            Q_EMIT pageNotOpened(m_item->page);
        return;
    }
    if (!m_busy()) {
        relaunch();
        return;
    }
    if (m_relaunch)
        m_relaunch->cancel();
    CancellationToken relaunch;
    m_relaunch = relaunch;
    // Set before the task starts: if work ends just then, the task can finish without suspending,
    // and its setWaiting(false) must come last.
    setWaiting(true);
    runDetached(waitThenRelaunch(relaunch), Logger::runner(), QStringLiteral("restarting into the update failed: "));
}

QCoro::Task<> Updater::waitThenRelaunch(CancellationToken cancel)
{
    QPointer<Updater> self(this);
    const Sleep sleep = m_environment.sleep;
    const std::chrono::milliseconds poll = m_environment.pollInterval;
    // The order matters: m_busy is a member and may be read only after `self` is tested. With a
    // poll of 2 seconds, work that ends after 5 is noticed at about 6.
    while (self && !cancel.isCancelled() && m_busy())
        co_await sleep(poll, cancel);
    if (!self || cancel.isCancelled())
        co_return;
    // The wait is cleared before relaunching, so that if the new program doesn't start, the offer
    // remains and the button works again.
    m_relaunch.reset();
    setWaiting(false);
    relaunch();
}

void Updater::relaunch()
{
    if (m_environment.relaunch())
        m_quit();
}

void Updater::endSession()
{
    // The wait is cancelled first, or it would still relaunch after the offer is gone. The
    // checking loop goes on, and a later check can make a new offer.
    if (m_relaunch) {
        m_relaunch->cancel();
        m_relaunch.reset();
    }
    setWaiting(false);
    showOffer(std::nullopt);
}

std::optional<QString> Updater::offerTitle(const std::optional<Offer> &offer, bool waiting)
{
    if (!offer)
        return std::nullopt;
    if (!offer->staged)
        return QStringLiteral("Update %1 available").arg(offer->version);
    return waiting ? QStringLiteral("Restarting after this check…") : QStringLiteral("Update ready · Restart");
}

void Updater::showOffer(std::optional<Offer> offer)
{
    // Repeated checks mostly find the same offer; comparing first spares listeners a signal for
    // each.
    if (m_offer == offer)
        return;
    m_offer = std::move(offer);
    Q_EMIT offerChanged();
}

void Updater::setWaiting(bool waiting)
{
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    Q_EMIT waitingChanged();
}

void Updater::setChecking(bool checking)
{
    if (m_checking == checking)
        return;
    m_checking = checking;
    Q_EMIT checkingChanged();
}

} // namespace talvo
