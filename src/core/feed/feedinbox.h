#pragma once

// The runner's inbox and its watch notices, and the notifications that announce them: what
// is new is posted once, what is answered, snoozed or gone is withdrawn. The ids told in
// this run are shared with the turns, which announce the runner's answers.

#include "core/records/inbox/inboxitem.h"
#include "core/records/inbox/inboxwords.h"
#include "core/records/watch/watchnotice.h"

#include <QList>
#include <QString>

#include <optional>

namespace talvo {

class AlertCenter;
class FeedScreen;
class FeedStore;
class FeedTurns;
class JobAlerts;
class RecentIDs;
class RunnerSource;
struct AlertPlace;

class FeedInbox
{
public:
    FeedInbox(FeedStore &store, const RunnerSource &source, AlertCenter &center, FeedScreen &screen, RecentIDs &told,
              FeedTurns &turns, const JobAlerts &jobAlerts);

    // ---- The inbox (feedinbox.cpp) ----
    // The runner's listing of the open items, with their words, in place of the held items.
    void applyListing(QList<InboxItem> open, const QHash<QString, InboxWords> &words);
    // The answered items, with their words, in place of the held history.
    void applyHistory(QList<InboxItem> answered, const QHash<QString, InboxWords> &words);
    void apply(const InboxItem &item);
    // An item and its words, as one change.
    void apply(const InboxItem &item, const std::optional<InboxWords> &words);
    void deliverAlerts();
    // The first listing of the inbox since a reset: what is open in it counts as told, and
    // from now on new items are announced. Later listings change nothing here.
    void markListed(const QList<InboxItem> &listed);
    // Withdraws the delivered notifications of items no longer open.
    void withdrawStale();
    // Takes back the notifications about what the window now shows.
    void withdrawNotifications(const AlertPlace &place);
    // Whether the inbox item, watch notice or runner turn with this id was already told.
    bool isTold(const QString &id) const;
    // Another runner: its first listing marks what is open again.
    void forget() { m_inboxListed = false; }

    // ---- Watch notices (feednotices.cpp) ----
    void apply(const WatchNotice &notice);
    // Replaces the open notices with the open ones of a listing and withdraws the gone ones.
    void replaceNotices(QList<WatchNotice> listed);
    // Posts the notice's notification when it is fresh, open, wants the user and was not told.
    void postWatchNotice(const WatchNotice &notice);
    // By creation, oldest first; notices made at the same moment keep their order.
    static void sortNotices(QList<WatchNotice> &notices);
    // The ids of `current` that `listed` lacks, in current order.
    static QList<QString> goneNoticeIDs(const QList<WatchNotice> &current, const QList<WatchNotice> &listed);

private:
    void withdrawAlerts(const QList<QString> &ids);

    FeedStore &m_store;
    const RunnerSource &m_source;
    AlertCenter &m_center;
    FeedScreen &m_screen;
    RecentIDs &m_told;
    FeedTurns &m_turns;
    const JobAlerts &m_jobAlerts;
    bool m_noticesListed = false; // whether this run has seen the watch notices listed
    bool m_inboxListed = false;
};

} // namespace talvo
