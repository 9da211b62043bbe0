#pragma once

// The rows of the sidebar's task lists.

#include "core/feed/jobrows.h"

#include <QString>

namespace talvo::SidebarSections {

// One task row over the store's shared job: holding it copies no job.
struct JobRow
{
    talvo::JobRow job;

    static QString idOf(const QString &jobID) { return QStringLiteral("runner/") + jobID; }
    QString id() const { return idOf(job->id); }

    // Equal when the jobs are, without a look at their fields when the row is shared.
    bool operator==(const JobRow &other) const { return job == other.job || *job == *other.job; }
};

} // namespace talvo::SidebarSections
