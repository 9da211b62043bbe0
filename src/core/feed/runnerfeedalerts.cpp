#include "core/feed/runnerfeed.h"

#include "core/feed/alert.h"
#include "core/feed/alertcenter.h"

namespace talvo {

// Posting returns at once: the centre delivers in its own time and logs its failures. The
// desktop needs no permission to notify and the centre words the buttons of each alert
// itself, so nothing is asked or registered first.
void RunnerFeed::postAlert(const Alert &alert)
{
    if (m_center)
        m_center->post(alert);
}

void RunnerFeed::withdrawAlerts(const QList<QString> &ids)
{
    if (m_center && !ids.isEmpty())
        m_center->withdraw(ids);
}

// A watch notice is a plain notification: no buttons, no reply, no way back to a page.
void RunnerFeed::showWatchNotice(const WatchNotice &notice)
{
    if (m_center)
        m_center->postWatchNotice(notice);
}

} // namespace talvo
