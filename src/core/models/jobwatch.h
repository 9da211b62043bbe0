#pragma once

// Tells the views of one job (a card, a page, a session pane) of that job's changes only, from
// one hub on the store's signals: a job's row, its extras, the accounts and the shares it may
// use. A job or extras event finds its watchers by id, so its cost does not grow with the
// number of jobs or watchers; only the rare account, share, removal and reset events walk the
// watched jobs.

#include "core/feed/feedstore.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

namespace talvo {

class JobWatch : public QObject
{
    Q_OBJECT
public:
    enum class Change : quint8 {
        row = 1, // the job was added, changed, taken out or replaced by a reset
        extras = 2,
        accounts = 4, // the entry of the job's account
        shares = 8, // shares lent for the job's agent
    };
    Q_DECLARE_FLAGS(Changes, Change)
    using Told = std::function<void(Changes changes)>;

    explicit JobWatch(const FeedStore &store, QObject *parent = nullptr);

    // Calls `told` for each change of `job` until `watcher` goes or is unwatched. A watcher
    // watches one job: watching again replaces the job and the call.
    void watch(QObject *watcher, const QString &job, Told told);
    void unwatch(QObject *watcher);

    // The held job of this id, or none.
    const Job *job(const QString &id) const;

    qsizetype watcherCount() const { return m_watchers.size(); }

private:
    struct Watcher
    {
        QString job;
        Told told;
        QMetaObject::Connection gone;
    };
    void tell(const QString &job, Changes changes);
    void rowArrived(const JobRow &row);
    // Tells the watched jobs whose held row is no longer the one last told.
    void rowsMoved();
    void accountsChanged();
    void sharesChanged();

    const FeedStore &m_store;
    QHash<QObject *, Watcher> m_watchers;
    QHash<QString, QList<QObject *>> m_byJob;
    QHash<QString, JobRow> m_lastRow; // of watched jobs: the row last told, to find removals
    QList<AccountState> m_accounts;
    QList<RunnerShares::Share> m_shares;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(JobWatch::Changes)

} // namespace talvo
