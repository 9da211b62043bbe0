#include "core/app/reachingline.h"

#include <QCoreApplication>

namespace talvo {

QString reachingLine(const FeedState::RunnerArea &runner, const QString &line)
{
    if (!runner.showingKept || runner.connection.isLive())
        return line;
    QString reaching = QCoreApplication::translate("ReachingLine", "Connecting to the runner…");
    if (runner.connection.isOffline() && !runner.connection.problem.isEmpty()) {
        reaching = runner.connection.problem;
        if (!reaching.endsWith(u'.'))
            reaching += u'.';
    }
    return line.isEmpty() ? reaching : reaching + u' ' + line;
}

} // namespace talvo
