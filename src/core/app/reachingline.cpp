/*
 * Tells whether the runner counts as unreached and, if so, puts a sentence about that ahead of a
 * line.
 */
#include "core/app/reachingline.h"

#include <QCoreApplication>

namespace talvo {

bool isReaching(const FeedState::RunnerArea &runner)
{
    const RunnerConnection &connection = runner.connection;
    if (connection.isLive())
        return false;
    return runner.showingKept || (connection.isOffline() && !connection.problem.isEmpty());
}

QString reachingLine(const FeedState::RunnerArea &runner, const QString &line)
{
    if (!isReaching(runner))
        return line;
    QString reaching = QCoreApplication::translate("ReachingLine", "Connecting to the runner…");
    if (runner.connection.isOffline() && !runner.connection.problem.isEmpty()) {
        // The problem "No answer" and the line "2 jobs" give "No answer. 2 jobs"; a problem
        // already ending in a full stop gets no second one.
        reaching = runner.connection.problem;
        if (!reaching.endsWith(u'.'))
            reaching += u'.';
    }
    return line.isEmpty() ? reaching : reaching + u' ' + line;
}

} // namespace talvo
