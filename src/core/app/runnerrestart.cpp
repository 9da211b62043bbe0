// Restarting a runner that still runs a program from before Talvo's update.
#include "core/app/runnerloginitem.h"

#include "core/app/unitfile.h"
#include "core/platform/logger.h"
#include "core/platform/runnerfiles.h"
#include "core/platform/usersystemd.h"
#include "core/records/coding/fields.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerfetch.h"
#include "core/runner/runnertoken.h"

#include <QPointer>

namespace talvo {

namespace {

// Polls times gap bounds the wait: 20 sleeps of 30 s make ten minutes of sleeping, plus the time
// the requests take.
constexpr int idlePolls = 20;
constexpr std::chrono::seconds idlePollGap{30};
constexpr qint64 staleMarginMs = 1000;

const auto busyFields = recordFields<RunnerLoginItem::Busy>(field("running", &RunnerLoginItem::Busy::running));

} // namespace

// It stands in the namespace that encloses Busy, outside the unnamed one, so argument-dependent
// lookup can find it for a Busy value.
void decodeJson(const QJsonValue &json, RunnerLoginItem::Busy &value) { busyFields.decode(json, value); }

// A process counts as older only when it started more than the margin before the change. With a
// change at 10 000 ms, a start at 8 999 gives true and a start at 9 000 gives false.
bool RunnerLoginItem::startedBeforeChange(const QDateTime &started, const QDateTime &changed)
{
    return started.toMSecsSinceEpoch() < changed.toMSecsSinceEpoch() - staleMarginMs;
}

// Every fact that can't be had gives false, so a restart needs positive proof. systemd reports a
// MainPID of 0 for a unit without a main process, which the test for pid <= 0 catches before the
// process is looked up.
bool RunnerLoginItem::runsFromBeforeUpdate(const std::optional<QString> &showOutput) const
{
    if (!showOutput)
        return false;
    bool ok = false;
    const qint32 pid = unitValue(*showOutput, u"MainPID").toInt(&ok);
    if (!ok || pid <= 0)
        return false;
    const std::optional<QString> program = m_setup.programOf(pid);
    if (!program)
        return false;
    const std::optional<QDateTime> started = m_setup.startTimeOf(pid);
    const std::optional<QDateTime> changed = m_setup.changeTimeOf(*program);
    return started && changed && startedBeforeChange(*started, *changed);
}

QCoro::Task<std::optional<QString>> RunnerLoginItem::token()
{
    // The token file comes first; the keyring is asked only when the file gives no token.
    if (std::optional<QString> token = readAPIToken(m_setup.tokenFolder))
        co_return token;
    co_return co_await m_setup.keyringRead(RunnerToken::keyringService);
}

QCoro::Task<> RunnerLoginItem::restartAfterUpdateWhenIdle()
{
    // The item can be destroyed during any co_await. The guard, the lifetime token and the sleep
    // function are therefore local copies, and members are touched again only after `self` was
    // checked.
    QPointer<RunnerLoginItem> self(this);
    const CancellationToken lifetime = m_lifetime;
    const auto sleep = m_setup.sleep;
    for (int polls = 0;;) {
        // Read anew in each round, so a token that turns up or changes during the wait is used in
        // the next poll.
        const std::optional<QString> token = co_await this->token();
        if (!self || lifetime.isCancelled())
            co_return;
        // Only a runner that is plainly idle, or not there at all, is restarted at once. A
        // keyring miss or a refused token says nothing about its jobs: ask again later.
        bool restartNow = false;
        if (token) {
            Runner runner{m_setup.localURL, token, std::nullopt, nullptr};
            RunnerCall call = RunnerCall::get(RunnerPath("v1/status"));
            call.cancel = lifetime;
            try {
                const QByteArray body = co_await send(std::move(runner), std::move(call));
                const std::optional<Busy> busy = fromJsonOrNull<Busy>(body);
                restartNow = !busy || busy->running <= 0;
            } catch (const RunnerTransportError &error) {
                // An unreachable runner has no job to interrupt. Other transport errors leave the
                // flag false and lead to another poll.
                restartNow = error.reason() == RunnerTransportError::Reason::unreachable;
            } catch (const Cancelled &) {
                co_return;
            } catch (const std::exception &error) {
                Logger::runner().log(u"notice",
                                     QStringLiteral("talvid's status before its restart: ") + problemSentence(error));
            }
            if (!self)
                co_return;
        }
        if (restartNow)
            break;
        co_await sleep(idlePollGap, lifetime);
        if (!self || lifetime.isCancelled())
            co_return;
        // Counted after the sleep, so the first poll comes at once. After the twentieth sleep the
        // loop ends without asking again, and the restart goes ahead even if a job still runs.
        if (++polls >= idlePolls)
            break;
    }
    co_await restartTalvid();
}

QCoro::Task<> RunnerLoginItem::restartTalvid()
{
    const SystemctlAnswer answer = co_await systemctl(QStringLiteral("restart"), unitName);
    if (answer.noManager)
        Logger::runner().log(u"error",
                             QStringLiteral("restarting talvid after Talvo's update failed: ") + answer.failure());
    else
        Logger::runner().log(u"notice",
                             QStringLiteral("restarted talvid: it ran from before Talvo's update "
                                            "(systemctl restart said <private>)"));
}

} // namespace talvo
