#pragma once

#include <QCoro/QCoroFwd>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

struct Job;

// The engine's remover of jobs' working trees and branches. The runner reports the same
// status to the application in its status answer and its "cleanup" event.
struct WorktreeCleanup
{
    enum class WorktreeRemoval { removed, alreadyGone, failed };

    struct Status
    {
        std::optional<QDateTime> lastRun;
        qint64 bytes = 0;
        QString path; // the folder the clean-up covers
        bool operator==(const Status &) const = default;
    };

    const std::function<QDateTime()> clock;
    std::function<QCoro::Task<WorktreeRemoval>(Job)> remove;
    std::function<QCoro::Task<void>(Job)> removeBranch;
    Status status;
};

} // namespace talvo
