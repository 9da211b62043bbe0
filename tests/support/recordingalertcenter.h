#pragma once

// Records every notification posted and withdrawn, and tells the delivered inbox
// notifications the test sets.

#include "core/feed/alert.h"
#include "core/feed/alertcenter.h"
#include "core/records/watch/watchnotice.h"

#include <functional>

namespace talvo::test {

class RecordingAlertCenter : public AlertCenter
{
public:
    void post(const Alert &alert) override
    {
        if (onPost)
            onPost(alert);
        shown.append(alert);
    }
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
    QList<QString> titles() const
    {
        QList<QString> found;
        for (const Alert &alert : shown)
            found.append(alert.title);
        return found;
    }

    QList<Alert> shown;
    QList<QString> notices; // the ids of the watch notices shown
    QList<QString> withdrawn; // every id withdrawn, in order
    QList<QList<QString>> withdrawals; // the ids of each withdrawal
    QList<std::pair<QString, QString>> delivered;
    std::function<void(const Alert &)> onPost; // runs before the alert is recorded
};

} // namespace talvo::test
