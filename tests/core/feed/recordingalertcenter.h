#pragma once

// Records every notification the feed posts and withdraws, and tells it the delivered inbox
// notifications the test sets.

#include "core/feed/alert.h"
#include "core/feed/alertcenter.h"
#include "core/records/watch/watchnotice.h"

namespace talvo::test {

class RecordingAlertCenter : public AlertCenter
{
public:
    void post(const Alert &alert) override { shown.append(alert); }
    void postWatchNotice(const WatchNotice &notice) override { notices.append(notice.id); }
    void withdraw(const QList<QString> &ids) override
    {
        withdrawals.append(ids);
        withdrawn += ids;
    }
    QList<std::pair<QString, QString>> deliveredInbox() const override { return delivered; }

    QList<QString> shownIDs() const
    {
        QList<QString> ids;
        for (const Alert &alert : shown)
            ids.append(alert.id);
        return ids;
    }

    QList<Alert> shown;
    QList<QString> notices;            // the ids of the watch notices shown
    QList<QString> withdrawn;          // every id withdrawn, in order
    QList<QList<QString>> withdrawals; // the ids of each withdrawal
    QList<std::pair<QString, QString>> delivered;
};

} // namespace talvo::test
