#pragma once

// The jobs' notifications: each job's notice against the one last handled, posted, replaced
// or withdrawn as the job changes, and the finished jobs already told, kept across launches.

#include "core/feed/jobnotice.h"
#include "core/feed/jobrows.h"
#include "core/feed/recentids.h"
#include "core/records/api/jobextras.h"
#include "core/records/job.h"

#include <QCoroTask>

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class AlertCenter;
class FeedScreen;
class FeedStore;
class Settings;
struct Alert;

class JobAlerts
{
public:
    // `onNotice` hears of each notification posted.
    using OnNotice = std::function<void(const Job &, Notice)>;

    // `settings` keeps the finished jobs told; `center` shows the notifications.
    JobAlerts(const FeedStore &store, Settings &settings, FeedScreen &screen, AlertCenter &center);

    void setOnNotice(OnNotice onNotice) { m_onNotice = std::move(onNotice); }

    // Every job's notice against the one last handled: posts, replaces or withdraws. Answers
    // the jobs that have no notice now, found in the same pass.
    QList<QString> refresh();
    // The same after a listing: thousands of jobs that only seed the notices are looked at on
    // a thread of their own.
    QCoro::Task<QList<QString>> refreshListed();
    // The same for one job just put into the jobs, whatever the number of jobs.
    void refresh(const Job &changed);
    bool hasNoNotice(const Job &job) const;
    std::optional<QString> currentNoticeKey(const QString &job) const;
    void rememberDone(const QList<QString> &ids);
    bool isRoutine(const QString &job) const;

    // A job gone from the runner has no notice to compare with any more.
    void forgetJob(const QString &id);
    // Another runner: the next listing seeds the notices again.
    void forget() { m_notified.reset(); }

private:
    // What seeding finds: each noticed job's key, the finished jobs, the jobs without notice.
    struct Seed
    {
        QHash<QString, QString> table;
        QList<QString> done;
        QList<QString> quiet;
    };
    // Safe on any thread.
    static Seed seedOf(const JobRows &jobs, const QHash<QString, RunnerJobExtras> &extras);
    // Whether the next refresh only seeds.
    bool seeding() const;
    QList<QString> applySeed(Seed seed);
    RecentIDs &doneTold();
    // Acts on a job whose notice changed from `previous`; false when the notice was held
    // back and must count as a change again next time.
    bool alertChange(const Job &job, std::optional<Notice> notice, const std::optional<QString> &previous);

    const FeedStore &m_store;
    Settings &m_settings;
    FeedScreen &m_screen;
    AlertCenter &m_center;
    OnNotice m_onNotice = [](const Job &, Notice) {};

    std::optional<QHash<QString, QString>> m_notified; // job id -> key of the notice last raised
    std::optional<RecentIDs> m_doneTold; // read from the settings on first use
};

} // namespace talvo
