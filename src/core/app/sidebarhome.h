#pragma once

// The sidebar's home list worked out from the feed and the window state: the search query,
// which tasks it lets through, which groups are open, which rows a group shows and what an
// empty list says. SidebarHome keeps a SidebarModel of it current, rebuilt at most once per
// turn of the event loop whatever the number of events in that turn, and paced by its cost
// while a busy runner keeps changing thousands of jobs.

#include "core/app/sidebarsections.h"
#include "core/feed/feedview.h"
#include "core/models/sidebarmodel.h"
#include "core/platform/pacedwork.h"
#include "core/runner/runnerconnection.h"

#include <QObject>

namespace talvo {

class ChatState;
class Settings;

// The search text with spaces and tabs cut from both ends (line ends stay).
QString sidebarQuery(const QString &search);
// Whether the task passes the query: its shown title, else its agent's name (an unknown
// agent by its id), ignoring case. An empty query passes every task.
bool matches(const Job &job, const QString &query);
// A group shows its rows when the user has not folded it, or while any search text stands.
bool groupOpen(const QString &groupID, const QSet<QString> &folded, const QString &search);

struct VisibleItems
{
    QList<SidebarSections::Item> items;
    qsizetype hidden = 0; // finished items kept behind the show-more row
};
// The rows a group shows: all of them when showing all; otherwise its unfinished items, then
// its first finished ones up to the limit (5 in "status:done", 3 elsewhere).
VisibleItems visibleItems(const SidebarSections::Group &group, bool showingAll);

enum class HomeEmptyState { skeleton, nothingYet, noMatch };
// What an empty home list shows: loading bars only while connecting with nothing kept and
// no search text.
HomeEmptyState homeEmptyState(const QString &search, const RunnerConnection &connection, bool showingKept);

// What the rail's Home button's dot says: orange for work that needs the user, else blue for
// new work.
enum class HomeDot { none, fresh, needs };
HomeDot homeDot(const QList<SidebarSections::Item> &items);

class SidebarHome : public QObject
{
    Q_OBJECT
public:
    static constexpr auto groupByKey = "TalvoGroupBy";
    static constexpr auto everythingKey = "showEverything";
    static constexpr int skeletonRows = 5;

    SidebarHome(FeedView feed, ChatState &state, Settings &defaults, QObject *parent = nullptr);

    SidebarModel &model() { return m_model; }
    // Unknown stored values read as by type.
    GroupBy groupBy() const;
    void setGroupBy(GroupBy by);
    bool showEverything() const;
    const QString &search() const { return m_search; }
    void setSearch(const QString &search);

    // The active tasks unfiltered, as the rail reads them, and the archive's count.
    const QList<SidebarSections::Item> &active() const { return m_active; }
    qsizetype archivedCount() const { return m_archived; }

    // Rebuilds now, in place of the rebuild waiting for a later turn.
    void rebuild() { m_rebuild.runNow(); }

    static QString emptyText(HomeEmptyState state, const QString &search);

Q_SIGNALS:
    // After each rebuild.
    void rebuilt();

private:
    void schedule() { m_rebuild.ask(); }
    void build();

    FeedView m_feed;
    ChatState &m_state;
    Settings &m_defaults;
    SidebarModel m_model;
    QString m_search;
    QList<SidebarSections::Item> m_active;
    SidebarSections::ItemCache m_items; // what each job's row reads, until the job changes
    qsizetype m_archived = 0;
    PacedWork m_rebuild{[this] { build(); }};
};

} // namespace talvo
