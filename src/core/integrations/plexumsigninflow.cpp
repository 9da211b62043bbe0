/*
 * Carries a sign-in from the runner's answer to either a connected status or a problem sentence.
 * connectTo fetches the page, show stores the sheet, starts the timer and opens the page, and each
 * poll hands its status to onStatus, which closes the sheet once the sign-in is connected, gone or
 * replaced. The sheet is the shared state: without one, a polled status is ignored. The flow can
 * be deleted while a coroutine waits for the runner, so each coroutine holds a QPointer to it and
 * checks that before touching members again.
 */
#include "core/integrations/plexumsigninflow.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

#include <QPointer>

namespace talvo {

namespace {

const Logger &plexumLogger()
{
    static const Logger logger(QStringLiteral("plexum"));
    return logger;
}

} // namespace

PlexumSignInFlow::PlexumSignInFlow(Runner runner, QString place, OpenPage open, QObject *parent)
    : QObject(parent)
    , m_runner(std::move(runner))
    , m_place(std::move(place))
    , m_open(std::move(open))
{
    m_poll.setInterval(pollInterval);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        // A tick is skipped while a read is under way, so slow answers don't pile up: with a read
        // that takes 5 s, the ticks at 2 s and 4 s do nothing and the one at 6 s asks again.
        if (!m_polling)
            runDetached(poll(), plexumLogger(), QStringLiteral("reading Plexum's sign-in failed: "));
    });
}

void PlexumSignInFlow::setProblem(QString problem)
{
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT changed();
}

void PlexumSignInFlow::take(const std::optional<PlexumStatus> &status)
{
    // An equal status emits nothing, so repeated reads don't make observers refresh. The problem
    // sentence is left as it is.
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT changed();
}

void PlexumSignInFlow::show(PlexumStatus::Server server, PlexumSignIn signIn)
{
    // Copied first, because signIn is moved into the sheet before the page is opened.
    const QUrl page = signIn.url;
    m_sheetServer = std::move(server);
    m_sheet = std::move(signIn);
    // Cleared directly rather than through setProblem, so that the new sheet and the empty problem
    // reach observers in one signal.
    m_problem.clear();
    m_poll.start();
    Q_EMIT changed();
    m_open(page);
}

void PlexumSignInFlow::refuseUnsafePage()
{
    setProblem(m_place
               + QStringLiteral(" answered with a sign-in page that isn\u2019t https on Plexum\u2019s sign-in server, "
                                "so Talvo opened nothing."));
}

void PlexumSignInFlow::close()
{
    m_poll.stop();
    // Closing twice emits changed once; the timer is stopped either way.
    if (!m_sheet && !m_sheetServer)
        return;
    m_sheet.reset();
    m_sheetServer.reset();
    Q_EMIT changed();
}

QCoro::Task<> PlexumSignInFlow::connectTo(PlexumStatus::Server server)
{
    QPointer<PlexumSignInFlow> self(this);
    m_asking = true;
    Q_EMIT changed();
    PlexumSignIn signIn;
    try {
        signIn = co_await m_runner.signInPlexum(server);
    } catch (const std::exception &failure) {
        if (!self)
            co_return;
        m_asking = false;
        // Set directly so that the end of asking and the problem go out in a single signal.
        m_problem = problemSentence(failure);
        Q_EMIT changed();
        co_return;
    }
    if (!self)
        co_return;
    m_asking = false;
    Q_EMIT changed();
    if (!signIn.hasSafeURL()) {
        refuseUnsafePage();
        // No sheet is shown for this sign-in, so no poll would follow it; the runner is told to
        // drop it. A failure here is only logged, and the user keeps the sentence about the page.
        try {
            co_await m_runner.cancelPlexumSignIn();
        } catch (const std::exception &failure) {
            plexumLogger().log(u"error",
                               QStringLiteral("Cancelling an unsafe Plexum sign-in failed (%1): the runner "
                                              "ends it when it expires.")
                                   .arg(problemSentence(failure)));
        }
        co_return;
    }
    show(std::move(server), std::move(signIn));
    // Reads the status at once instead of waiting for the first tick.
    co_await poll();
}

QCoro::Task<> PlexumSignInFlow::poll()
{
    QPointer<PlexumSignInFlow> self(this);
    // Makes the timer's ticks hold off; every path that still has the flow clears it again, or
    // polling would stop for good.
    m_polling = true;
    std::optional<PlexumStatus> status;
    try {
        status = co_await m_runner.plexumStatus();
    } catch (const std::exception &failure) {
        // The next tick asks again; the stream's events keep the feed's copy current meanwhile.
        if (self)
            m_polling = false;
        plexumLogger().log(
            u"error",
            QStringLiteral("Reading Plexum's status failed (%1): asking again in 2 s.").arg(problemSentence(failure)));
        co_return;
    }
    if (!self)
        co_return;
    m_polling = false;
    onStatus(status);
}

void PlexumSignInFlow::onStatus(const std::optional<PlexumStatus> &status)
{
    // The sheet may have been closed while the read was under way; its late answer must not bring
    // up a problem.
    if (!m_sheet)
        return;
    // Tested before the sign-in is compared, so a connected status ends the flow as a success even
    // if it still lists a sign-in.
    if (status && status->connected) {
        close();
        take(status);
        return;
    }
    // Still the same sign-in, so keep waiting. The sheet is set here, so a status without a
    // sign-in compares unequal and falls through to the end, as does having no status at all.
    if (status && status->signIn == m_sheet)
        return;
    // The sign-in is gone or was replaced.
    close();
    take(status);
    setProblem(status && status->error ? *status->error
                                       : QStringLiteral("Plexum\u2019s sign-in ended without signing in."));
}

QCoro::Task<> PlexumSignInFlow::reopen()
{
    if (!m_sheet)
        co_return;
    QPointer<PlexumSignInFlow> self(this);
    std::optional<PlexumStatus> status;
    try {
        status = co_await m_runner.plexumStatus();
    } catch (const std::exception &failure) {
        if (self)
            setProblem(problemSentence(failure));
        co_return;
    }
    // Checked again after the wait: the sheet may have closed or the sign-in ended meanwhile, and
    // then nothing opens.
    if (!self || !m_sheet || !status || !status->signIn)
        co_return;
    const PlexumSignIn &pending = *status->signIn;
    // A sign-in that was replaced has another address and isn't opened from the old sheet; the
    // next poll closes that sheet.
    if (pending.url == m_sheet->url && pending.hasSafeURL())
        m_open(pending.url);
}

void PlexumSignInFlow::resume(const PlexumStatus &status)
{
    take(status);
    const std::optional<PlexumStatus::Server> server = status.server();
    // The status is kept even when there is nothing to resume.
    if (!status.signIn || !server)
        return;
    if (!status.signIn->hasSafeURL()) {
        refuseUnsafePage();
        return;
    }
    // Unlike connectTo, this makes no immediate read; the first one comes with the timer's next
    // tick.
    show(*server, *status.signIn);
}

QCoro::Task<> PlexumSignInFlow::cancel()
{
    QPointer<PlexumSignInFlow> self(this);
    // The sheet goes before the runner answers, so a poll that is still under way finds none and
    // reports nothing.
    close();
    try {
        co_await m_runner.cancelPlexumSignIn();
    } catch (const std::exception &failure) {
        if (self)
            setProblem(problemSentence(failure));
    }
    // Runs after a failure too. A successful read doesn't clear the problem, so the sentence set
    // above stays visible beside the fresh status.
    if (self)
        co_await refresh();
}

QCoro::Task<> PlexumSignInFlow::disconnect()
{
    QPointer<PlexumSignInFlow> self(this);
    try {
        co_await m_runner.disconnectPlexum();
    } catch (const std::exception &failure) {
        if (self)
            setProblem(problemSentence(failure));
    }
    if (self)
        co_await refresh();
}

QCoro::Task<> PlexumSignInFlow::refresh()
{
    QPointer<PlexumSignInFlow> self(this);
    try {
        const std::optional<PlexumStatus> status = co_await m_runner.plexumStatus();
        if (self)
            take(status);
    } catch (const std::exception &failure) {
        if (self)
            setProblem(problemSentence(failure));
    }
}

} // namespace talvo
