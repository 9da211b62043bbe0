#include "core/feed/jobalerts.h"

#include "core/feed/alert.h"
#include "core/feed/alertcenter.h"
#include "core/feed/alertplace.h"
#include "core/feed/feedscreen.h"
#include "core/feed/feedstore.h"
#include "core/platform/offthread.h"
#include "core/platform/settings.h"
#include "core/records/jobrules.h"

#include <QPointer>

#include <array>
#include <iterator>

namespace talvo {

namespace {

// Up to this many jobs, seeding stays on the event loop: a thread costs more.
constexpr qsizetype seededHere = 500;

bool routineIn(const QHash<QString, RunnerJobExtras> &extras, const QString &job)
{
    const auto entry = extras.constFind(job);
    return entry != extras.cend() && entry->routine.has_value();
}

// The finished jobs already told, oldest first, kept across launches.
const QString alertedDoneKey = QStringLiteral("alertedDone");
constexpr qsizetype storedDoneLimit = 500;
// In memory a few more, so that a long run does not forget what it told itself.
constexpr qsizetype doneToldLimit = 1000;

enum class AlertAction { post, withdraw, leave };

// Keys are compared and stored for every job of a listing: all but a permission's are
// shared texts made once.
QString keyOf(Notice notice, const Job &job)
{
    static const auto keys = [] {
        std::array<QString, std::size(EnumNames<Notice>::entries)> made;
        for (const auto &entry : EnumNames<Notice>::entries)
            made[std::size_t(entry.value)] = QString::fromLatin1(entry.raw);
        return made;
    }();
    return notice == Notice::permission ? noticeKey(notice, job) : keys[std::size_t(notice)];
}

std::optional<QString> keyOf(const std::optional<Notice> &notice, const Job &job)
{
    return notice ? std::optional<QString>(keyOf(*notice, job)) : std::nullopt;
}

// What a changed notice does to the job's notification. A published job's "ready" gives
// way to nothing rather than "Done"; a finished job told once is never told again; a
// finished job started again keeps its "Done" while it runs.
AlertAction alertAction(const std::optional<Notice> &notice, const std::optional<QString> &previous, bool active,
                        bool told)
{
    if (notice && *notice != Notice::done)
        return AlertAction::post;
    if (notice) {
        if (!previous)
            return told ? AlertAction::leave : AlertAction::post;
        static const QList<QString> givesWay{QStringLiteral("ready"), QStringLiteral("review"),
                                             QStringLiteral("merge")};
        if (givesWay.contains(*previous))
            return AlertAction::withdraw;
        return told ? AlertAction::withdraw : AlertAction::post;
    }
    if (previous == QStringLiteral("done") && active)
        return AlertAction::leave;
    return AlertAction::withdraw;
}

} // namespace

JobAlerts::JobAlerts(const FeedStore &store, Settings &settings, FeedScreen &screen, AlertCenter &center)
    : m_store(store)
    , m_settings(settings)
    , m_screen(screen)
    , m_center(center)
{
}

bool JobAlerts::isRoutine(const QString &job) const { return routineIn(m_store.state().permissions.extras, job); }

bool JobAlerts::seeding() const { return !m_notified || m_store.state().runner.showingKept; }

JobAlerts::Seed JobAlerts::seedOf(const JobRows &jobs, const QHash<QString, RunnerJobExtras> &extras)
{
    Seed seed;
    seed.table.reserve(FeedStore::roomFor(jobs.size()));
    for (const Job &job : jobs) {
        const std::optional<Notice> notice = noticeOf(job, routineIn(extras, job.id));
        if (!notice) {
            seed.quiet.append(job.id);
            continue;
        }
        seed.table.insert(job.id, keyOf(*notice, job));
        if (*notice == Notice::done)
            seed.done.append(job.id);
    }
    return seed;
}

QList<QString> JobAlerts::applySeed(Seed seed)
{
    rememberDone(seed.done);
    m_notified = std::move(seed.table);
    return std::move(seed.quiet);
}

QCoro::Task<QList<QString>> JobAlerts::refreshListed()
{
    if (!seeding() || m_store.jobs().size() <= seededHere)
        co_return refresh();
    // Copies share the rows and the extras: the thread reads them while the feed goes on.
    const JobRows jobs = m_store.jobs();
    const QHash<QString, RunnerJobExtras> extras = m_store.state().permissions.extras;
    QPointer<const FeedStore> store(&m_store);
    QCoro::Task<Seed> finding = runOffThread<Seed>([jobs, extras] { return seedOf(jobs, extras); });
    Seed seed = co_await finding;
    if (!store)
        co_return QList<QString>{}; // the feed went, and these alerts with it
    // A job or its extras changed meanwhile: seeded again from what is held now.
    if (!seeding() || !(m_store.jobs() == jobs) || !(m_store.state().permissions.extras == extras))
        co_return refresh();
    co_return applySeed(std::move(seed));
}

bool JobAlerts::hasNoNotice(const Job &job) const { return !noticeOf(job, isRoutine(job.id)); }

std::optional<QString> JobAlerts::currentNoticeKey(const QString &job) const
{
    for (const Job &held : m_store.jobs()) {
        if (held.id == job)
            return keyOf(noticeOf(held, isRoutine(held.id)), held);
    }
    return std::nullopt;
}

QList<QString> JobAlerts::refresh()
{
    // Taken by value: the callbacks below may change the feed's list.
    const JobRows jobs = m_store.jobs();
    // The answers kept from the last run, and the listing that replaces them, only seed:
    // what changed between them was told in that run or while nobody watched. Before
    // anything was listed there is nothing to seed from, and seeding nothing would make
    // the whole first listing look new.
    if (seeding()) {
        if (jobs.isEmpty() && !m_store.state().runner.connection.isLive())
            return {};
        return applySeed(seedOf(jobs, m_store.state().permissions.extras));
    }

    const QHash<QString, QString> previous = *m_notified;
    QHash<QString, QString> table;
    table.reserve(FeedStore::roomFor(jobs.size()));
    QList<QString> quiet;
    for (const Job &job : jobs) {
        const std::optional<Notice> notice = noticeOf(job, isRoutine(job.id));
        if (!notice)
            quiet.append(job.id);
        const std::optional<QString> key = keyOf(notice, job);
        const auto held = previous.constFind(job.id);
        const std::optional<QString> before = held == previous.cend() ? std::nullopt
                                                                      : std::optional<QString>(held.value());
        const bool kept = key == before || alertChange(job, notice, before);
        if (key && kept)
            table.insert(job.id, *key);
    }
    m_notified = std::move(table);
    return quiet;
}

void JobAlerts::refresh(const Job &changed)
{
    if (!m_notified || m_store.state().runner.showingKept) {
        refresh();
        return;
    }
    const std::optional<Notice> notice = noticeOf(changed, isRoutine(changed.id));
    const std::optional<QString> key = keyOf(notice, changed);
    const auto held = m_notified->constFind(changed.id);
    const std::optional<QString> before = held == m_notified->cend() ? std::nullopt
                                                                     : std::optional<QString>(held.value());
    if (key == before)
        return;
    const bool kept = alertChange(changed, notice, before);
    if (!m_notified)
        return; // the runner changed under a callback
    if (key && kept)
        m_notified->insert(changed.id, *key);
    else
        m_notified->remove(changed.id);
}

bool JobAlerts::alertChange(const Job &job, std::optional<Notice> notice, const std::optional<QString> &previous)
{
    const AlertAction action = alertAction(notice, previous, isActive(job), doneTold().contains(job.id));
    // Told or held back, a completion counts as told: it is never posted later.
    if (notice == Notice::done)
        rememberDone({job.id});

    switch (action) {
    case AlertAction::post: {
        const auto extras = m_store.state().permissions.extras.constFind(job.id);
        const std::optional<QString> conversation =
            extras == m_store.state().permissions.extras.cend() ? std::nullopt : extras->conversation;
        const Alert alert = Alert::forNotice(*notice, job, conversation);
        m_screen.tellArrival(QStringLiteral("job/") + job.id + u'/' + noticeKey(*notice, job), alert.spoken());
        const bool shown = m_screen.windowShows(AlertPlace::job(job.id))
            || (conversation && m_screen.windowShows(AlertPlace::conversation(*conversation)));
        if (shown)
            return notice == Notice::done;
        m_center.post(alert);
        m_onNotice(job, *notice);
        return true;
    }
    case AlertAction::withdraw:
        m_center.withdraw({job.id});
        return true;
    case AlertAction::leave:
        return true;
    }
    return true;
}

RecentIDs &JobAlerts::doneTold()
{
    if (!m_doneTold) {
        m_doneTold.emplace(doneToldLimit);
        const QStringList stored = m_settings.value(alertedDoneKey).toStringList();
        for (const QString &id : stored)
            m_doneTold->insert(id);
    }
    return *m_doneTold;
}

void JobAlerts::rememberDone(const QList<QString> &ids)
{
    // Past the memory's bound, the ids early in a long list would only be pushed out again
    // by the later ones.
    const QList<QString> newest = ids.size() > doneToldLimit ? ids.last(doneToldLimit) : ids;
    QList<QString> fresh;
    for (const QString &id : newest) {
        if (doneTold().insert(id))
            fresh.append(id);
    }
    if (fresh.isEmpty())
        return;
    QStringList stored = m_settings.value(alertedDoneKey).toStringList();
    stored.append(fresh);
    if (stored.size() > storedDoneLimit)
        stored = stored.mid(stored.size() - storedDoneLimit);
    m_settings.setValue(alertedDoneKey, stored);
}

void JobAlerts::forgetJob(const QString &id)
{
    if (m_notified)
        m_notified->remove(id);
}

} // namespace talvo
