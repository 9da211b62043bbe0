#pragma once

// The page of one task, for now its title and, when the job has one, its Plexum report.

#include "core/feed/feedview.h"
#include "core/records/job.h"
#include "ui/window/standinpage.h"

namespace talvo {

class PlexumSection;

class TaskPage : public StandInPage
{
    Q_OBJECT
public:
    TaskPage(const Job &job, FeedView feed, QWidget *parent = nullptr);

    // The job as the feed holds it now.
    void setJob(const Job &job);
    const QString &jobID() const { return m_jobID; }

private:
    QString m_jobID;
    PlexumSection *m_plexum;
};

} // namespace talvo
