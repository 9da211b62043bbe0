/*
 * Tells registered objects when the job they watch changes: its row, its extras, its account or
 * the shares of its agent. m_watchers holds the job and callback of each object, m_byJob the
 * objects of each job, and m_lastRow the last known row of each watched job; watch() and unwatch()
 * keep the three in step. Store signals are narrowed down to watched jobs and then go through
 * tell().
 */
#include "core/models/jobwatch.h"

#include <QSet>

namespace talvo {

namespace {

// The keys that were added, removed or whose item differs: a=1, b=2 before and b=3, c=4 after give
// a, b and c. The map points into `before`, which must not change meanwhile.
template<class Item, class KeyOf>
QSet<QString> changedKeys(const QList<Item> &before, const QList<Item> &after, KeyOf keyOf)
{
    QSet<QString> keys;
    QHash<QString, const Item *> was;
    for (const Item &item : before)
        was.insert(keyOf(item), &item);
    QSet<QString> seen;
    for (const Item &item : after) {
        const QString key = keyOf(item);
        seen.insert(key);
        const auto old = was.constFind(key);
        if (old == was.cend() || !(**old == item))
            keys.insert(key);
    }
    for (auto old = was.cbegin(); old != was.cend(); ++old) {
        if (!seen.contains(old.key()))
            keys.insert(old.key());
    }
    return keys;
}

} // namespace

JobWatch::JobWatch(const FeedStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_accounts(store.state().settings.accounts)
    , m_shares(store.state().sharing.shares)
{
    connect(&store, &FeedStore::jobInserted, this, [this](qsizetype, const JobRow &row) { rowArrived(row); });
    connect(&store, &FeedStore::jobChanged, this, [this](qsizetype, const JobRow &row) { rowArrived(row); });
    connect(&store, &FeedStore::jobRemoved, this, &JobWatch::rowsMoved);
    connect(&store, &FeedStore::jobsReset, this, &JobWatch::rowsMoved);
    connect(&store, &FeedStore::jobExtrasChanged, this, [this](const QString &job) { tell(job, Change::extras); });
    connect(&store, &FeedStore::settingsChanged, this, &JobWatch::accountsChanged);
    connect(&store, &FeedStore::sharingChanged, this, &JobWatch::sharesChanged);
}

void JobWatch::watch(QObject *watcher, const QString &job, Told told)
{
    // An object watches one job at a time, so a second call replaces the first.
    unwatch(watcher);
    Watcher &entry = m_watchers[watcher];
    entry.job = job;
    entry.told = std::move(told);
    // A destroyed watcher drops out by itself. Its pointer serves only as a key there, as the
    // object is already being torn down.
    entry.gone = connect(watcher, &QObject::destroyed, this, [this, watcher] { unwatch(watcher); });
    QList<QObject *> &watchers = m_byJob[job];
    watchers.append(watcher);
    // The first watcher of a job records its row and later ones share it. A job not listed yet
    // gets a null row, so that its arrival finds an entry and is told.
    if (watchers.size() == 1) {
        const std::optional<qsizetype> at = m_store.rowOf(job);
        m_lastRow.insert(job, at ? m_store.jobs().row(*at) : JobRow());
    }
}

void JobWatch::unwatch(QObject *watcher)
{
    const auto entry = m_watchers.constFind(watcher);
    if (entry == m_watchers.cend())
        return;
    // Without this, each new watch() by the same object would leave another connection behind.
    disconnect(entry->gone);
    // Copied first, as erasing the entry destroys the string it holds.
    const QString job = entry->job;
    m_watchers.erase(entry);
    const auto watchers = m_byJob.find(job);
    watchers->removeOne(watcher);
    if (watchers->isEmpty()) {
        m_byJob.erase(watchers);
        m_lastRow.remove(job);
    }
}

const Job *JobWatch::job(const QString &id) const
{
    // The pointer leads into the store's own rows, so use it at once and don't keep it across a
    // change of the store.
    const std::optional<qsizetype> at = m_store.rowOf(id);
    return at ? &m_store.jobs().at(*at) : nullptr;
}

void JobWatch::tell(const QString &job, Changes changes)
{
    const auto found = m_byJob.constFind(job);
    if (found == m_byJob.cend())
        return;
    // A call may unwatch or destroy other watchers of the job: each is looked up again.
    const QList<QObject *> watchers = *found;
    for (QObject *watcher : watchers) {
        const auto entry = m_watchers.constFind(watcher);
        if (entry == m_watchers.cend() || entry->job != job)
            continue;
        // A copy, because the callback may unwatch its own object and so destroy the stored
        // function while it runs.
        const Told told = entry->told;
        told(changes);
    }
}

void JobWatch::rowArrived(const JobRow &row)
{
    // Every watched job has an entry, if only a null one, so no entry means nobody watches this
    // job.
    const auto last = m_lastRow.find(row->id);
    if (last == m_lastRow.end())
        return;
    *last = row;
    tell(row->id, Change::row);
}

void JobWatch::rowsMoved()
{
    // Told only after the loop, since a callback may watch or unwatch and so change m_lastRow
    // under the iterator.
    QList<QString> moved;
    for (auto last = m_lastRow.begin(); last != m_lastRow.end(); ++last) {
        const std::optional<qsizetype> at = m_store.rowOf(last.key());
        const JobRow now = at ? m_store.jobs().row(*at) : JobRow();
        // The same shared row, two null rows or two rows of equal content count as unchanged. A
        // job that left the store goes from a row to null and is told.
        if (now == *last || (now && *last && **last == *now))
            continue;
        *last = now;
        moved.append(last.key());
    }
    for (const QString &job : std::as_const(moved))
        tell(job, Change::row);
}

void JobWatch::accountsChanged()
{
    const QList<AccountState> &now = m_store.state().settings.accounts;
    if (now == m_accounts)
        return;
    const QSet<QString> changed =
        changedKeys(m_accounts, now, [](const AccountState &state) { return state.account.id; });
    // Replaced after the comparison, which needs the old list, and before any callback runs.
    m_accounts = now;
    QList<QString> told;
    for (auto entry = m_byJob.cbegin(); entry != m_byJob.cend(); ++entry) {
        // A watched job the store doesn't list has no account to match and is passed over.
        if (const Job *held = job(entry.key()); held && changed.contains(held->account))
            told.append(entry.key());
    }
    for (const QString &id : std::as_const(told))
        tell(id, Change::accounts);
}

void JobWatch::sharesChanged()
{
    const QList<RunnerShares::Share> &now = m_store.state().sharing.shares;
    if (now == m_shares)
        return;
    // A share serves the jobs of its agent; every share of an agent whose shares changed is
    // told, as the order and the set of an agent's shares both count.
    const QSet<QString> changed = changedKeys(m_shares, now, [](const RunnerShares::Share &share) {
        // The agent comes first so that it can be cut off the key again below: "a", "g" and "f"
        // joined by line breaks give back "a". This relies on an agent without a line break.
        return share.agent + u'\n' + share.grant + u'\n' + share.from;
    });
    QSet<QString> agents;
    for (const QString &key : changed)
        agents.insert(key.section(u'\n', 0, 0));
    m_shares = now;
    QList<QString> told;
    for (auto entry = m_byJob.cbegin(); entry != m_byJob.cend(); ++entry) {
        if (const Job *held = job(entry.key()); held && agents.contains(held->agent))
            told.append(entry.key());
    }
    for (const QString &id : std::as_const(told))
        tell(id, Change::shares);
}

} // namespace talvo
