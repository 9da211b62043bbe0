/*
 * Takes queued checks from a runner one after another, runs each and posts its report back.
 * runNext starts runChecks as a detached coroutine; that asks for a check and hands it to runOne,
 * whose result says whether to ask again. The loop ends when the runner offers nothing, a request
 * fails, both settings are off, or a refused check comes round again. m_busy keeps a second loop
 * from starting, and a local guard clears it when the coroutine ends.
 */
#include "core/mac/macchecks.h"

#include "core/mac/checksequence.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "core/runner/runnererror.h"

#include <QPointer>
#include <QSysInfo>

namespace talvo {

namespace {

const QString runMergeChecks = QStringLiteral("runMergeChecks");
const QString runAppleChecks = QStringLiteral("runAppleChecks");

// An error without a status compares unequal to both numbers, so it is not a refusal.
bool isRefusal(const std::optional<int> &status) { return status == 404 || status == 409; }

QString startLine(const MacCheck &check)
{
    return QStringLiteral("check %1: pull request #%2 at %3").arg(check.id).arg(check.pr).arg(check.head);
}

QString failureLine(const Error &error) { return QStringLiteral("merge checks: ") + error.sentence(); }

QString refusalLine(const MacCheck &check, const Error &error)
{
    return QStringLiteral("check %1: ").arg(check.id) + error.sentence();
}

} // namespace

MacChecks::MacChecks(Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_run([](MacCheck check, std::optional<QByteArray> bundle) {
        return maccheck::run(std::move(check), std::nullopt, std::move(bundle));
    })
{
    // Both kinds of check stay off until the user's settings say otherwise.
    m_settings.registerFallbacks({{runMergeChecks, false}, {runAppleChecks, false}});
}

void MacChecks::setRun(CheckRun run) { m_loop = std::move(run); }

void MacChecks::setRunCheck(RunCheck run) { m_run = std::move(run); }

QString MacChecks::macName(const QString &hostName)
{
    // The match is case-sensitive and takes off one suffix: "mini.local.local" becomes
    // "mini.local".
    static const QString local = QStringLiteral(".local");
    return hostName.endsWith(local) ? hostName.chopped(local.size()) : hostName;
}

bool MacChecks::takesMerge() const { return m_settings.boolValue(runMergeChecks); }

bool MacChecks::takesApple() const { return m_settings.boolValue(runAppleChecks); }

void MacChecks::runNext(const Runner &runner)
{
    // A loop set with setRun lifts the need for build tools, but one of the two settings must
    // still be on.
    if (m_busy || (!m_capable && !m_loop) || (!takesMerge() && !takesApple()))
        return;
    // Set before the coroutine starts: a loop that ended without suspending would otherwise clear
    // the flag first and leave it stuck on true.
    setBusy(true);
    runDetached(runChecks(runner), Logger::runner(), QStringLiteral("merge checks: "));
}

QCoro::Task<> MacChecks::runChecks(Runner runner)
{
    QPointer<MacChecks> self(this);
    // Its destructor runs at each co_return and when an exception leaves the coroutine. The
    // QPointer is null once the object is gone, so nothing is touched then.
    struct Done
    {
        QPointer<MacChecks> checks;
        ~Done()
        {
            if (checks) {
                checks->setCurrent(std::nullopt);
                checks->setBusy(false);
            }
        }
    } done{self};

    if (m_loop) {
        // The local copy keeps the callable and its captures alive while its coroutine is
        // suspended, even if setRun replaces the member.
        const CheckRun loop = m_loop;
        co_await loop(std::move(runner));
        co_return;
    }
    const QString name = macName(m_hostName.value_or(QSysInfo::machineHostName()));
    // The id of the last check whose report the runner refused: offered again, it stops the
    // loop instead of running it again and again.
    std::optional<QString> refused;
    for (;;) {
        // Read again each round, so switching checks off takes effect after the one now running.
        const bool merge = takesMerge(), apple = takesApple();
        if (!merge && !apple)
            co_return;
        std::optional<MacCheck> check;
        try {
            check = co_await runner.nextMacCheck(name, merge, apple);
        } catch (const Error &error) {
            Logger::runner().log(u"error", failureLine(error));
            co_return;
        }
        // With refused at "7", another offer of "7" ends the loop, while "8" is run. An empty
        // refused equals no id.
        if (!self || !check || check->id == refused)
            co_return;
        // The object is tested after the await, since it may be destroyed while runOne is
        // suspended.
        if (!co_await runOne(runner, std::move(*check), refused) || !self)
            co_return;
    }
}

QCoro::Task<bool> MacChecks::runOne(Runner runner, MacCheck check, std::optional<QString> &refused)
{
    QPointer<MacChecks> self(this);
    setCurrent(check);
    Logger::runner().log(u"notice", startLine(check));
    std::optional<QByteArray> bundle;
    if (check.kind == MacCheck::Kind::apple) {
        try {
            bundle = co_await runner.macCheckBundle(check.id);
        } catch (const Error &) {
            // Checked out without commits, the check reports that the runner sent none.
        }
    }
    const RunCheck run = m_run;
    // The check is passed as a copy, because its id is still needed to post the report.
    const MacCheck::Report report = co_await run(check, std::move(bundle));
    if (!self)
        co_return false;
    // Cleared before posting, so no check shows as current while its report is on the way.
    setCurrent(std::nullopt);
    try {
        co_await runner.postMacCheckResult(check.id, report);
        refused.reset();
        co_return true;
    } catch (const RunnerError &error) {
        // A refusal concerns this check alone, so the loop goes on; another status, or none, ends
        // it.
        if (!isRefusal(error.status())) {
            Logger::runner().log(u"error", failureLine(error));
            co_return false;
        }
        Logger::runner().log(u"notice", refusalLine(check, error));
        refused = check.id;
        co_return true;
    } catch (const Error &error) {
        Logger::runner().log(u"error", failureLine(error));
        co_return false;
    }
}

void MacChecks::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void MacChecks::setCurrent(std::optional<MacCheck> check)
{
    // Compares the whole check, so setting an equal one emits no signal.
    if (m_current == check)
        return;
    m_current = std::move(check);
    Q_EMIT currentChanged();
}

} // namespace talvo
