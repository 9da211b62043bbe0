/*
 * Turns the feed's jobs into the flat list of rows that the sidebar shows. Changes in the feed,
 * the chat state, two settings or the search ask for a rebuild, and build() then makes the whole
 * list anew: it sorts jobs onto shelves, filters them by the search, groups them and writes head,
 * task and "more" rows into the model. A move of the trail alone only updates the selection,
 * unless a rebuild is already asked for. The free functions at the top hold the rules for
 * matching, folding, shortening and the empty state, and take all they need as arguments.
 */
#include "core/app/sidebarhome.h"

#include "core/app/chatstate.h"
#include "core/platform/settings.h"
#include "core/records/agentnames.h"
#include "core/records/characters.h"
#include "core/records/job.h"
#include "core/records/jobrules.h"

namespace talvo {

QString sidebarQuery(const QString &search) { return trimSpacesAndTabs(search); }

// The query is expected to be trimmed already. An empty one matches every job; otherwise the title
// or the agent's display name must contain it, in either case of letters.
bool matches(const Job &job, const QString &query)
{
    if (query.isEmpty())
        return true;
    return displayTitle(job).contains(query, Qt::CaseInsensitive)
        || agentDisplayName(job.agent).contains(query, Qt::CaseInsensitive);
}

// A search opens folded groups so that their matches can be seen. The folded set itself isn't
// changed, so the groups fold again once the search is cleared.
bool groupOpen(const QString &groupID, const QSet<QString> &folded, const QString &search)
{
    return !folded.contains(groupID) || !search.isEmpty();
}

// Only done items are ever held back. With a limit of 3, a group of 2 unfinished and 6 done items
// hides 6 - 3 = 3 and shows 5: the unfinished ones first, then the first 3 done ones in group
// order.
VisibleItems visibleItems(const SidebarSections::Group &group, bool showingAll)
{
    const qsizetype limit = group.id == QLatin1StringView("status:done") ? 5 : 3;
    VisibleItems visible;
    qsizetype done = 0;
    for (const SidebarSections::Item &item : group.items)
        done += item.status == WorkStatus::done ? 1 : 0;
    // Worked out before the early return, because the caller needs the number to keep the "more"
    // row when all items are shown.
    visible.hidden = std::max<qsizetype>(0, done - limit);
    if (showingAll) {
        visible.items = group.items;
        return visible;
    }
    visible.items.reserve(group.items.size() - visible.hidden);
    for (const SidebarSections::Item &item : group.items) {
        if (item.status != WorkStatus::done)
            visible.items.append(item);
    }
    qsizetype taken = 0;
    for (const SidebarSections::Item &item : group.items) {
        if (taken == limit)
            break;
        if (item.status == WorkStatus::done) {
            visible.items.append(item);
            ++taken;
        }
    }
    return visible;
}

// The order matters: a search that finds nothing says so even while the runner is still
// connecting.
HomeEmptyState homeEmptyState(const QString &search, const RunnerConnection &connection, bool showingKept)
{
    if (!search.isEmpty())
        return HomeEmptyState::noMatch;
    if (connection.state == RunnerConnection::State::connecting && !showingKept)
        return HomeEmptyState::skeleton;
    return HomeEmptyState::nothingYet;
}

HomeDot homeDot(const QList<SidebarSections::Item> &items)
{
    HomeDot dot = HomeDot::none;
    for (const SidebarSections::Item &item : items) {
        if (item.status == WorkStatus::needs)
            return HomeDot::needs;
        // No early return here, since a later item may still need the user, and that outranks a
        // fresh one.
        if (item.fresh)
            dot = HomeDot::fresh;
    }
    return dot;
}

// `state` and `defaults` are kept by reference and must outlive this object. The direct rebuild at
// the end fills the model without waiting for a first change.
SidebarHome::SidebarHome(FeedView feed, ChatState &state, Settings &defaults, QObject *parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_state(state)
    , m_defaults(defaults)
    , m_model(this)
{
    const FeedStore &store = m_feed.store();
    connect(&store, &FeedStore::jobsChanged, this, &SidebarHome::schedule);
    connect(&store, &FeedStore::jobsReset, this, &SidebarHome::schedule);
    connect(&store, &FeedStore::runnerChanged, this, &SidebarHome::schedule);
    connect(&store, &FeedStore::permissionsChanged, this, &SidebarHome::schedule);
    connect(&store, &FeedStore::inboxChanged, this, &SidebarHome::schedule);
    connect(&state, &ChatState::archiveAfterChanged, this, &SidebarHome::schedule);
    connect(&state, &ChatState::seenChanged, this, &SidebarHome::schedule);
    connect(&state, &ChatState::foldedChanged, this, &SidebarHome::schedule);
    connect(&state, &ChatState::moreChanged, this, &SidebarHome::schedule);
    // The trail only moves the selection; a rebuild on its way reads it anyway.
    connect(&state, &ChatState::trailChanged, this, [this] {
        // The predicate captures its own copy of the trail, so it doesn't depend on the chat state
        // while the model uses it.
        if (!m_rebuild.isAsked())
            m_model.select([trail = m_state.trail()](const QString &job) { return trail.isShowingJob(job); });
    });
    connect(&defaults, &Settings::changed, this, [this](const QString &key) {
        if (key == QLatin1StringView(groupByKey) || key == QLatin1StringView(everythingKey))
            schedule();
    });
    rebuild();
}

// A missing or unknown stored value falls back to grouping by type.
GroupBy SidebarHome::groupBy() const
{
    return groupByFromRaw(m_defaults.stringValue(QString::fromLatin1(groupByKey))).value_or(GroupBy::type);
}

// Schedules nothing itself: the rebuild comes through the connection to Settings::changed.
void SidebarHome::setGroupBy(GroupBy by) { m_defaults.setValue(QString::fromLatin1(groupByKey), rawValue(by)); }

bool SidebarHome::showEverything() const { return m_defaults.boolValue(QString::fromLatin1(everythingKey)); }

void SidebarHome::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    // The rows keep showing the old search until the scheduled rebuild has run.
    m_search = search;
    schedule();
}

QString SidebarHome::emptyText(HomeEmptyState state, const QString &search)
{
    switch (state) {
    case HomeEmptyState::noMatch:
        return tr("No tasks match “%1”").arg(search);
    case HomeEmptyState::nothingYet:
    case HomeEmptyState::skeleton:
        break;
    }
    return tr("Nothing here yet. Ask Talvo for something and it shows up here.");
}

void SidebarHome::build()
{
    const FeedState &held = m_feed.state();
    const SidebarSections::Window window{m_state.archiveAfter(), m_state.since(), m_state.seen(), showEverything()};
    const QDateTime now = m_feed.now();
    const SidebarSections::Shelves shelves = SidebarSections::shelves(held, window, now);
    // Held before the search is applied, so m_active keeps the tasks that the query filters out of
    // the rows.
    m_active = SidebarSections::items(shelves.active, window.since, window.seen, SidebarSections::routineJobs(held),
                                      window.showEverything, &m_items);
    m_archived = SidebarSections::distinctCount(shelves.archived);

    const QString query = sidebarQuery(m_search);
    QList<SidebarSections::Item> passing;
    if (query.isEmpty()) {
        passing = m_active;
    } else {
        for (const SidebarSections::Item &item : std::as_const(m_active)) {
            if (matches(*item.job.job, query))
                passing.append(item);
        }
    }
    // Grouping comes after the filter, so the groups are formed from matching tasks only.
    const QList<SidebarSections::Group> groups = WorkList::groups(passing, groupBy() == GroupBy::status);

    QList<SidebarRow> rows;
    // Room for the largest list: beside its tasks a group adds at most a head and a "more" row, so
    // three per group is ample.
    rows.reserve(passing.size() + 3 * groups.size() + skeletonRows + 1);
    rows.append(SidebarRow{SidebarRow::Kind::newTask, QStringLiteral("new")});
    const WindowTrail &trail = m_state.trail();
    for (const SidebarSections::Group &group : groups) {
        const bool open = groupOpen(group.id, m_state.folded(), m_search);
        // The "head/" and "more/" prefixes keep the two rows of one group apart, as both are built
        // from the same group id.
        SidebarRow head{SidebarRow::Kind::head,
                        QStringLiteral("head/") + group.id,
                        group.id,
                        group.type,
                        group.label,
                        group.count,
                        group.countLabel,
                        group.needs,
                        open};
        rows.append(std::move(head));
        if (!open)
            continue;
        const bool all = m_state.more().contains(group.id);
        const VisibleItems visible = visibleItems(group, all);
        for (const SidebarSections::Item &item : visible.items) {
            SidebarRow task{SidebarRow::Kind::task, item.id, group.id};
            task.job = item.job.job;
            task.status = item.status;
            task.queued = item.queued;
            task.fresh = item.fresh;
            task.selected = trail.isShowingJob(item.job.job->id);
            rows.append(std::move(task));
        }
        // Also true while all items are shown, so the row stays and can offer the way back to the
        // short list.
        if (visible.hidden >= 1) {
            SidebarRow more{SidebarRow::Kind::more, QStringLiteral("more/") + group.id, group.id};
            more.hidden = visible.hidden;
            more.showingAll = all;
            rows.append(std::move(more));
        }
        // The last row is the "more" row if there is one, else the last task. A folded group never
        // gets here, so its head isn't marked.
        rows.last().endsGroup = true;
    }
    if (groups.isEmpty()) {
        const HomeEmptyState empty = homeEmptyState(m_search, held.runner.connection, held.runner.showingKept);
        if (empty == HomeEmptyState::skeleton) {
            for (int i = 0; i < skeletonRows; ++i)
                rows.append(SidebarRow{SidebarRow::Kind::bone, QStringLiteral("bone/") + QString::number(i)});
        } else {
            SidebarRow text{SidebarRow::Kind::empty, QStringLiteral("empty")};
            text.label = emptyText(empty, m_search);
            rows.append(std::move(text));
        }
    }
    // The model is filled before the signal goes out, so listeners find rows, m_active and
    // m_archived from the same build.
    m_model.setRows(rows);
    Q_EMIT rebuilt();
}

} // namespace talvo
