#include "core/feed/feedinbox.h"

#include "core/feed/alertcenter.h"
#include "core/feed/feedstore.h"
#include "core/feed/recentids.h"
#include "core/feed/runnersource.h"
#include "core/platform/assign.h"

#include <algorithm>

namespace talvo {

namespace {

bool wantsUser(const WatchNotice &notice) { return !notice.triage || *notice.triage == QLatin1StringView("needs_you"); }

} // namespace

void FeedInbox::apply(const WatchNotice &notice)
{
    QList<WatchNotice> notices = m_store.state().notices.open;
    notices.removeIf([&](const WatchNotice &held) { return held.id == notice.id; });
    if (!notice.done)
        notices.append(notice);
    m_store.edit(FeedArea::notices, [&](FeedState &held) { held.notices.open = std::move(notices); });

    // Answered, snoozed or triaged away: its notification goes.
    if (notice.done || !notice.isOpen(m_source.now()) || !wantsUser(notice))
        withdrawAlerts({notice.id});
    postWatchNotice(notice);
}

// A watch notice is a plain notification: no buttons, no reply, no way back to a page.
void FeedInbox::postWatchNotice(const WatchNotice &notice)
{
    if (!notice.shouldAlert(m_told, m_source.now()))
        return;
    m_told.insert(notice.id);
    m_center.postWatchNotice(notice);
}

void FeedInbox::replaceNotices(QList<WatchNotice> listed)
{
    listed.removeIf([](const WatchNotice &notice) { return notice.done.has_value(); });
    sortNotices(listed);
    withdrawAlerts(goneNoticeIDs(m_store.state().notices.open, listed));
    // A listing posts nothing. The first one of this run counts its notices as told, so
    // that what the last run already posted is not posted again when it next changes.
    if (!m_noticesListed) {
        for (const WatchNotice &notice : std::as_const(listed))
            m_told.insert(notice.id);
        m_noticesListed = true;
    }
    m_store.update(FeedArea::notices, [&](FeedState &held) { return assign(held.notices.open, std::move(listed)); });
}

void FeedInbox::sortNotices(QList<WatchNotice> &notices)
{
    std::stable_sort(notices.begin(), notices.end(),
                     [](const WatchNotice &a, const WatchNotice &b) { return a.created < b.created; });
}

QList<QString> FeedInbox::goneNoticeIDs(const QList<WatchNotice> &current, const QList<WatchNotice> &listed)
{
    QSet<QString> kept;
    kept.reserve(listed.size());
    for (const WatchNotice &notice : listed)
        kept.insert(notice.id);
    QList<QString> gone;
    for (const WatchNotice &notice : current) {
        if (!kept.contains(notice.id))
            gone.append(notice.id);
    }
    return gone;
}

} // namespace talvo
