#include "core/records/worklist.h"

#include "core/records/job.h"

#include <algorithm>

namespace talvo::WorkList {

void insertByCreated(QList<Job> &jobs, const Job &job)
{
    const auto earlier =
        std::find_if(jobs.begin(), jobs.end(), [&](const Job &held) { return held.created < job.created; });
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

QString summaryLine(qint64 working, qint64 waiting, const std::optional<QString> &summary)
{
    const auto sentence = [&summary](const QString &otherwise) { return summary ? *summary + u'.' : otherwise; };
    if (working == 0 && waiting == 0)
        return sentence(QStringLiteral("All quiet."));
    QString counts;
    if (working == 0) {
        counts = waiting == 1 ? QStringLiteral("1 job is waiting.")
                              : QStringLiteral("%1 jobs are waiting.").arg(waiting);
    } else {
        counts = working == 1 ? QStringLiteral("1 agent is working")
                              : QStringLiteral("%1 agents are working").arg(working);
        if (waiting > 0)
            counts += QStringLiteral(", %1 waiting").arg(waiting);
        counts += u'.';
    }
    return counts + u' ' + sentence(QStringLiteral("Nothing needs you."));
}

} // namespace talvo::WorkList
