/*
 * Turns the feed's state, the group's tasks and the stored filters into one flat list of rows for
 * the tab shown. Store signals, and for a GitHub group its three filter keys, only start a timer
 * through schedule(); rebuild() then works everything out afresh and hands the rows to applyRows,
 * which matches them by id. The tab comes from m_latch, given m_defaultTab, so rebuild() settles
 * both before it reads tab(). shown() and pick() move the latch and rebuild at once, but only when
 * the tab differs.
 */
#include "core/models/grouppanemodel.h"

#include "core/platform/settings.h"
#include "core/records/github/githubfilter.h"
#include "core/records/jobrules.h"

#include <QSet>

namespace talvo {

namespace {

using Kind = GroupPaneRow::Kind;
using PaneSignIn = GroupPaneRules::GitHubSignIn;

GroupPaneRow row(Kind kind, QString id, QString text = {})
{
    GroupPaneRow made;
    made.kind = kind;
    made.id = std::move(id);
    made.text = std::move(text);
    return made;
}

// The stored selection of a GitHub group; every other group has none to store.
QString selectionKey(const char *dimension, const WorkType &kind)
{
    // The empty key stands for no selection at all; the constructor and rebuild() use the keys
    // only for GitHub groups, so it is never looked up here.
    if (!GroupPaneRules::isGitHubGroup(kind))
        return {};
    // "githubRepos" gives "githubRepos.review" for a review group and "githubRepos.issues" for the
    // other GitHub groups, so the two keep separate selections.
    return QString::fromLatin1(dimension) + u'.'
        + (kind.kind == WorkType::Kind::review ? QStringLiteral("review") : QStringLiteral("issues"));
}

// A heading of a board column: its name, with the project when several projects show.
QString headingOf(const GitHubWork::Column &column, bool severalProjects)
{
    // A column without a name takes the filter's wording for items on no board, and never gets a
    // project added. A column "Next" of project "Alpha" reads "Next · Alpha" when several projects
    // show, else "Next".
    const QString name = column.name.value_or(GitHubFilter::notOnABoard());
    if (severalProjects && column.name && column.project)
        return name + QStringLiteral(" · ") + *column.project;
    return name;
}

} // namespace

bool GroupPaneRow::isPainted() const
{
    switch (kind) {
    case Kind::heading:
    case Kind::note:
    case Kind::error:
    case Kind::boardEmpty:
    case Kind::empty:
        return true;
    // A kind not listed above counts as carrying a widget, archiveLink among them although its row
    // has text. A new painted kind must be added to the list.
    default:
        return false;
    }
}

QString GroupPaneModel::projectsKey(const WorkType &kind) { return selectionKey("githubProjects", kind); }
QString GroupPaneModel::reposKey(const WorkType &kind) { return selectionKey("githubRepos", kind); }
QString GroupPaneModel::milestonesKey(const WorkType &kind) { return selectionKey("githubMilestones", kind); }

GroupPaneModel::GroupPaneModel(FeedView feed, Settings &defaults, WorkType kind, Tasks tasks, QObject *parent)
    : KeyedListModel(parent)
    , m_feed(std::move(feed))
    , m_defaults(defaults)
    , m_kind(std::move(kind))
    , m_tasks(std::move(tasks))
{
    // With a zero interval the timer fires once control is back in the event loop. Starting it
    // again while it runs only restarts it, so a burst of signals ends in one rebuild.
    m_rebuild.setSingleShot(true);
    m_rebuild.setInterval(0);
    connect(&m_rebuild, &QTimer::timeout, this, &GroupPaneModel::rebuild);
    const FeedStore &store = m_feed.store();
    for (const auto signal : {&FeedStore::jobsChanged, &FeedStore::jobsReset, &FeedStore::runnerChanged,
                              &FeedStore::noticesChanged, &FeedStore::settingsChanged, &FeedStore::permissionsChanged})
        connect(&store, signal, this, &GroupPaneModel::schedule);
    if (GroupPaneRules::isGitHubGroup(m_kind)) {
        // The keys can be worked out once, as the group's kind stays the same for the model's
        // life. Settings::changed names the key that changed, and other keys leave the rows alone.
        const QSet<QString> keys{projectsKey(m_kind), reposKey(m_kind), milestonesKey(m_kind)};
        connect(&defaults, &Settings::changed, this, [this, keys](const QString &key) {
            if (keys.contains(key))
                schedule();
        });
    }
    // The first rebuild runs directly, so the rows, counts and default tab are there when the
    // constructor returns.
    rebuild();
}

std::optional<int> GroupPaneModel::rowOf(const QString &id) const
{
    // The first match is the only one: rebuild() makes the ids unique before it applies them.
    for (qsizetype at = 0; at < m_rows.size(); ++at) {
        if (m_rows.at(at).id == id)
            return int(at);
    }
    return std::nullopt;
}

void GroupPaneModel::shown()
{
    // The tab must be read before the latch moves, or there would be nothing to compare with. The
    // default tab passed on is the one the last rebuild found.
    const WorkList::Tab before = tab();
    m_latch.shown(m_kind, m_feed.state().settings.gitHubWork.has_value(), m_defaultTab);
    if (tab() != before)
        rebuild();
}

void GroupPaneModel::pick(WorkList::Tab picked)
{
    // Picking the tab already shown still reaches the latch, so the choice counts from then on,
    // but the rows are left as they are.
    const bool changed = picked != tab();
    m_latch.pick(picked);
    if (changed)
        rebuild();
}

void GroupPaneModel::schedule() { m_rebuild.start(); }

void GroupPaneModel::rebuild()
{
    // A direct call also covers a rebuild that was scheduled, so the pending one is dropped rather
    // than run a second time.
    m_rebuild.stop();
    const FeedState &state = m_feed.state();
    const FeedState::SettingsArea &settings = state.settings;
    const bool gitHub = GroupPaneRules::isGitHubGroup(m_kind);
    const QDateTime now = m_feed.now();
    const QList<GroupTask> tasks = m_tasks ? m_tasks() : QList<GroupTask>{};

    const PaneSignIn signIn = gitHub ? GroupPaneRules::signInOf(settings.gitHubWork) : PaneSignIn::unknown;
    // Kept apart from the filtered columns: the filters row and the default tab go by this list,
    // so a selection that hides every card neither removes the filters row nor changes the default
    // tab.
    m_unfiltered = gitHub && settings.gitHubWork ? settings.gitHubWork->columnsFor(m_kind, settings.gitHubLater)
                                                 : QList<GitHubWork::Column>{};
    const QList<GitHubWork::Column> columns = gitHub
        ? GitHubFilter::filtered(m_unfiltered,
                                 GitHubFilter::decodeSelection(m_defaults.stringValue(projectsKey(m_kind))),
                                 GitHubFilter::decodeSelection(m_defaults.stringValue(reposKey(m_kind))),
                                 GitHubFilter::decodeSelection(m_defaults.stringValue(milestonesKey(m_kind))))
        : QList<GitHubWork::Column>{};
    const QList<WatchNotice> notices = GroupPaneRules::issueNotices(state.notices.open, m_kind, now);
    const QList<RunnerRoutine> routines = m_kind.kind == WorkType::Kind::routines ? upcomingRoutines(settings.routines)
                                                                                  : QList<RunnerRoutine>{};
    // From here the order matters: whether there is something to do decides the default tab, the
    // default tab may settle the latch, and only then does tab() give the tab to build rows for.
    const bool hasToDo = GroupPaneRules::hasToDo(m_kind, !m_unfiltered.isEmpty(), !notices.isEmpty(), signIn);
    m_defaultTab = GroupPaneRules::defaultTab(tasks, hasToDo);

    // GitHub work coming or going settles the tab the page had not settled on yet.
    const bool hasWork = settings.gitHubWork.has_value();
    // The first rebuild has nothing to compare with and only records whether there is work; later
    // ones tell the latch when that flips either way.
    if (m_hadWork && *m_hadWork != hasWork)
        m_latch.workPresenceChanged(m_defaultTab);
    m_hadWork = hasWork;

    // The count follows the filters, as the cards do: filtered columns of 3 and 2 items count as
    // 5.
    qsizetype filteredItems = 0;
    for (const GitHubWork::Column &column : columns)
        filteredItems += column.items.size();
    m_counts = GroupPaneRules::tabCounts(tasks, m_kind, filteredItems, notices.size(), routines.size());
    const WorkList::Tab shown = tab();

    QList<GroupPaneRow> rows;
    rows.append(row(Kind::title, QStringLiteral("title"), m_kind.label()));
    rows.append(row(Kind::tabs, QStringLiteral("tabs")));
    if (gitHub && shown == WorkList::Tab::todo) {
        // Filters show when at least one of the three offers a choice: one project, three
        // repositories and one milestone are enough, one of each is not.
        if (GitHubFilter::projects(m_unfiltered).size() >= 2 || GitHubFilter::repos(m_unfiltered).size() >= 2
            || GitHubFilter::milestones(m_unfiltered).size() >= 2)
            rows.append(row(Kind::filters, QStringLiteral("filters")));
    }
    if (shown == WorkList::Tab::todo) {
        const bool connect = signIn == PaneSignIn::signedOut;
        if (connect)
            rows.append(row(Kind::connect, QStringLiteral("connect")));
        for (const WatchNotice &notice : notices) {
            // The kind's word in front keeps ids of different kinds apart, so a notice and a card
            // with the same own id stay two rows.
            GroupPaneRow made = row(Kind::notice, QStringLiteral("notice/") + notice.id, notice.title);
            made.payload = notice;
            rows.append(std::move(made));
        }
        // The board: headings only when some column has a name, projects only when several.
        const bool titles =
            std::any_of(columns.cbegin(), columns.cend(), [](const auto &c) { return c.name.has_value(); });
        // Counts distinct projects among the filtered columns, leaving out columns without one.
        // Two columns of one project make 1, so their headings stay short; a column of a second
        // project makes 2 and all named headings with a project show it.
        QSet<QString> projects;
        for (const GitHubWork::Column &column : columns) {
            if (column.project)
                projects.insert(*column.project);
        }
        for (const GitHubWork::Column &column : columns) {
            if (titles)
                rows.append(row(Kind::heading, QStringLiteral("heading/") + column.id(),
                                headingOf(column, projects.size() >= 2)));
            for (const GitHubWork::Item &item : column.items) {
                GroupPaneRow made = row(Kind::card, QStringLiteral("card/") + item.id);
                made.payload = item;
                rows.append(std::move(made));
            }
        }
        if (gitHub && settings.gitHubWork) {
            // A note has no id of its own, so its text serves as one.
            for (const QString &note : settings.gitHubWork->notesFor(m_kind))
                rows.append(row(Kind::note, QStringLiteral("note/") + note, note));
            if (settings.gitHubWork->error)
                rows.append(
                    row(Kind::error, QStringLiteral("error"), GitHubWork::oneLine(*settings.gitHubWork->error)));
        }
        // Only notices and the connect card count against the empty state; a note or an error row
        // may stand above it. A column without items still counts as a column.
        const qsizetype others = notices.size() + (connect ? 1 : 0);
        if (columns.isEmpty() && others == 0) {
            const bool offline = state.runner.connection.isOffline();
            if (GroupPaneRules::gitHubLoading(m_kind, hasWork, settings.gitHubListed, offline))
                rows.append(row(Kind::boardBones, QStringLiteral("boardBones")));
            else
                rows.append(row(Kind::boardEmpty, QStringLiteral("boardEmpty"), tr("Nothing to do")));
        }
    }
    if (shown == WorkList::Tab::running) {
        for (const RunnerRoutine &routine : routines) {
            GroupPaneRow made = row(Kind::routine, QStringLiteral("routine/") + routine.id, routine.name);
            made.payload = routine;
            rows.append(std::move(made));
        }
    }
    qsizetype cards = 0;
    if (shown != WorkList::Tab::todo) {
        for (const GroupTask &task : WorkList::sortByAttention(tasks)) {
            // Both sides are yes or no: a task is skipped when being done disagrees with the tab.
            // The running tab therefore takes every status other than done.
            if ((task.status == WorkStatus::done) != (shown == WorkList::Tab::done))
                continue;
            GroupPaneRow made = row(Kind::task, QStringLiteral("task/") + task.id);
            made.payload = task;
            rows.append(std::move(made));
            ++cards;
        }
        // Routines are listed on the running tab only, so they keep the empty state away there but
        // not on the done tab.
        if (cards == 0 && (shown == WorkList::Tab::done || routines.isEmpty())) {
            // The list is called empty only when the runner is past connecting or showingKept is
            // set; until then the bones row stands in.
            const bool connecting = state.runner.connection.state == RunnerConnection::State::connecting
                && !state.runner.showingKept;
            if (connecting)
                rows.append(row(Kind::bones, QStringLiteral("bones")));
            else
                rows.append(row(Kind::empty, QStringLiteral("empty"),
                                shown == WorkList::Tab::running ? tr("Nothing running") : tr("Nothing completed yet")));
        }
    }
    if (shown == WorkList::Tab::done)
        rows.append(row(Kind::archiveLink, QStringLiteral("archive"), tr("Older ones are in Archived")));

    // Two things of one id (a blank and a missing project under one column name, an item
    // listed twice) would break the keyed list: a second one gets a mark of its own.
    QHash<QString, int> seen;
    for (GroupPaneRow &made : rows) {
        // The count is kept under the id before it is marked: three rows "card/7" become "card/7",
        // then "card/7" with the separator and 1, then with 2.
        const int times = seen[made.id]++;
        if (times > 0)
            made.id += u'\x1f' + QString::number(times);
    }
    // The new rows are merged into m_rows instead of replacing it, so rows whose id stays keep
    // their place in a view. The signal follows even when no row changed, as the counts or the tab
    // may have.
    applyRows(m_rows, rows, [](const GroupPaneRow &made) { return made.id; });
    Q_EMIT rebuilt();
}

QString GroupPaneModel::spokenText(const GroupPaneRow &row)
{
    // A task's or an item's row holds its card, which assistive technology reads through the
    // row: the row reads as the card does.
    if (const auto *task = std::get_if<GroupTask>(&row.payload); task && task->job.job)
        return displayTitle(*task->job.job) + QStringLiteral(", ") + WorkList::statusWord(*task);
    if (const auto *item = std::get_if<GitHubWork::Item>(&row.payload))
        return item->spokenLabel();
    // A task without a job also ends here, and reads as nothing because rebuild() gives task rows
    // no text.
    return row.text;
}

int GroupPaneModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant GroupPaneModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const GroupPaneRow &shown = m_rows.at(index.row());
    // The payload has no role; a caller that needs it takes the row from rows().
    switch (role) {
    case Qt::DisplayRole:
        return shown.text;
    case Qt::AccessibleTextRole:
        return spokenText(shown);
    case IdRole:
        return shown.id;
    case KindRole:
        return int(shown.kind);
    default:
        return {};
    }
}

} // namespace talvo
