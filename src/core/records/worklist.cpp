#include "core/records/worklist.h"

#include "core/records/job.h"

#include <algorithm>

namespace talvo::WorkList {

void insertByCreated(QList<Job> &jobs, const Job &job)
{
    const auto earlier = std::find_if(jobs.begin(), jobs.end(), [&](const Job &held) { return held.created < job.created; });
    jobs.insert(earlier, job);
}

Merged merge(const QList<Job> &listed, const QList<Job> &held, const QSet<QString> &onScreen)
{
    Merged merged{listed, {}};
    QSet<QString> listedIDs;
    listedIDs.reserve(listed.size());
    for (const Job &job : listed)
        listedIDs.insert(job.id);
    for (const Job &job : held) {
        if (onScreen.contains(job.id) && !listedIDs.contains(job.id))
            insertByCreated(merged.jobs, job);
    }
    for (const QString &id : onScreen) {
        if (!listedIDs.contains(id))
            merged.missing.append(id);
    }
    std::sort(merged.missing.begin(), merged.missing.end());
    return merged;
}

} // namespace talvo::WorkList
