#pragma once

// The pipeline of one job as the stage bar, the timeline and the current-stage caption
// show it, derived anew from the job each time.

#include "core/records/pullrequest.h"

#include <QList>

namespace talvo {

struct Job;

struct JobStages
{
    QList<JobStage> stages;
    qint64 position = 1; // 1-based: the stage the job is at
    qint64 count = 0;

    bool operator==(const JobStages &) const = default;
};

JobStages stages(const Job &job);

} // namespace talvo
