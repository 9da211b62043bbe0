#include "ui/pages/task/taskpage.h"

#include "core/records/jobrules.h"
#include "ui/pages/task/plexumreportview.h"

namespace talvo {

TaskPage::TaskPage(const Job &job, FeedView feed, QWidget *parent)
    : StandInPage(displayTitle(job), parent)
    , m_jobID(job.id)
    , m_plexum(new PlexumSection(std::move(feed)))
{
    setAccessibleName(displayTitle(job));
    addBelow(m_plexum);
    m_plexum->setJob(job.id);
}

void TaskPage::setJob(const Job &job)
{
    setTitle(displayTitle(job));
    setAccessibleName(displayTitle(job));
    if (job.id != m_jobID) {
        m_jobID = job.id;
        m_plexum->setJob(job.id);
    }
}

} // namespace talvo
