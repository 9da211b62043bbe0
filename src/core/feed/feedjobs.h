#pragma once

// Where the runner's word on one job lands, with what hangs on the job: a job put into the
// rows is measured against its notification at once, and a job the runner no longer knows
// leaves the rows, its extras, the screen and the notification centre together.

#include "core/records/job.h"

#include <QString>

#include <optional>

namespace talvo {

class AlertCenter;
class FeedPermissions;
class FeedScreen;
class FeedStore;
class JobAlerts;

class FeedJobs
{
public:
    FeedJobs(FeedStore &store, FeedPermissions &permissions, JobAlerts &alerts, FeedScreen &screen,
             AlertCenter &center);

    // Replaces the job with the same id in place, or puts it first.
    void put(const Job &job);
    // A 404 means the runner no longer knows the job; any other status changes nothing.
    void dropGone(const QString &id, std::optional<int> status);

private:
    FeedStore &m_store;
    FeedPermissions &m_permissions;
    JobAlerts &m_alerts;
    FeedScreen &m_screen;
    AlertCenter &m_center;
};

} // namespace talvo
