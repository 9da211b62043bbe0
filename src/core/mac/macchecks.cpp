#include "core/mac/macchecks.h"

#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"

#include <QPointer>

namespace talvo {

namespace {
const QString runMergeChecks = QStringLiteral("runMergeChecks");
const QString runAppleChecks = QStringLiteral("runAppleChecks");
} // namespace

MacChecks::MacChecks(Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    m_settings.registerFallbacks({{runMergeChecks, false}, {runAppleChecks, false}});
}

void MacChecks::setRun(CheckRun run)
{
    m_run = std::move(run);
}

void MacChecks::runNext(const Runner &runner)
{
    if (m_busy || !m_run)
        return;
    if (!m_settings.boolValue(runMergeChecks) && !m_settings.boolValue(runAppleChecks))
        return;
    setBusy(true);
    runDetached(runOne(runner), Logger::jobs(), QStringLiteral("running a check on this computer failed: "));
}

QCoro::Task<> MacChecks::runOne(Runner runner)
{
    QPointer<MacChecks> self(this);
    struct Done
    {
        QPointer<MacChecks> checks;
        ~Done()
        {
            if (checks)
                checks->setBusy(false);
        }
    } done{self};
    co_await m_run(std::move(runner));
}

void MacChecks::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

} // namespace talvo
