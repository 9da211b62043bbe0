/*
 * Passes news of a single job on to the objects that hold something about it, and keeps no state
 * of its own.
 */
#include "core/feed/feedjobs.h"

#include "core/feed/alertcenter.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedscreen.h"
#include "core/feed/feedstore.h"
#include "core/feed/jobalerts.h"

namespace talvo {

FeedJobs::FeedJobs(FeedStore &store, FeedPermissions &permissions, JobAlerts &alerts, FeedScreen &screen,
                   AlertCenter &center)
    : m_store(store)
    , m_permissions(permissions)
    , m_alerts(alerts)
    , m_screen(screen)
    , m_center(center)
{
}

void FeedJobs::put(const Job &job)
{
    m_store.upsertJob(job);
    m_alerts.refresh(job);
}

void FeedJobs::dropGone(const QString &id, std::optional<int> status)
{
    // An empty status also differs from 404, so a failure that came without a status leaves the
    // job in place.
    if (status != 404)
        return;
    m_store.dropJob(id);
    // Observers hear of the extras only when the job had some.
    m_permissions.dropExtras(id);
    m_screen.jobGone(id);
    m_alerts.forgetJob(id);
    m_center.withdraw({id});
}

} // namespace talvo
