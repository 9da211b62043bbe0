#include "core/feed/runnerfeed.h"

#include <algorithm>

namespace talvo {

namespace {

bool wantsUser(const WatchNotice &notice)
{
    return !notice.triage || *notice.triage == QLatin1StringView("needs_you");
}

} // namespace

void RunnerFeed::apply(const WatchNotice &notice)
{
    QList<WatchNotice> notices = state().notices.open;
    notices.removeIf([&](const WatchNotice &held) { return held.id == notice.id; });
    if (!notice.done)
        notices.append(notice);
    m_store->edit(FeedArea::notices, [&](FeedState &held) { held.notices.open = std::move(notices); });
    tell(&RunnerFeed::noticesChanged);

    // Answered, snoozed or triaged away: its notification goes.
    if (notice.done || !notice.isOpen(now()) || !wantsUser(notice))
        withdrawAlerts({notice.id});
    postWatchNotice(notice);
}

void RunnerFeed::postWatchNotice(const WatchNotice &notice)
{
    if (!notice.shouldAlert(m_told, now()))
        return;
    m_told.insert(notice.id);
    showWatchNotice(notice);
}

void RunnerFeed::replaceNotices(QList<WatchNotice> listed)
{
    listed.removeIf([](const WatchNotice &notice) { return notice.done.has_value(); });
    sortNotices(listed);
    withdrawAlerts(goneNoticeIDs(state().notices.open, listed));
    // A listing posts nothing. The first one of this run counts its notices as told, so
    // that what the last run already posted is not posted again when it next changes.
    if (!m_noticesListed) {
        for (const WatchNotice &notice : std::as_const(listed))
            m_told.insert(notice.id);
        m_noticesListed = true;
    }
    setNotices(std::move(listed));
}

void RunnerFeed::sortNotices(QList<WatchNotice> &notices)
{
    std::stable_sort(notices.begin(), notices.end(),
                     [](const WatchNotice &a, const WatchNotice &b) { return a.created < b.created; });
}

QList<QString> RunnerFeed::goneNoticeIDs(const QList<WatchNotice> &current, const QList<WatchNotice> &listed)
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
