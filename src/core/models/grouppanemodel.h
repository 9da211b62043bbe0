#pragma once

// The rows of a work group's page for the tab it shows: the title, the tabs, the GitHub filters,
// connect card, notices and board on To do, the routines and task cards, the empty states and
// the archive link. Worked out again from the feed at most once per turn of the event loop and
// applied by id, so a new snapshot or a job's event changes only the rows it touched.

#include "core/feed/feedview.h"
#include "core/feed/jobrows.h"
#include "core/models/keyedlistmodel.h"
#include "core/records/api/routine.h"
#include "core/records/github/githubwork.h"
#include "core/records/github/grouppanerules.h"
#include "core/records/watch/watchnotice.h"
#include "core/records/worklist.h"

#include <QTimer>

#include <functional>
#include <variant>

namespace talvo {

class Settings;

// A task of the group over the store's shared job.
struct GroupJob
{
    JobRow job;
    bool operator==(const GroupJob &other) const
    {
        return job == other.job || (job && other.job && *job == *other.job);
    }
};
using GroupTask = WorkList::Item<GroupJob>;

struct GroupPaneRow
{
    enum class Kind {
        title,
        tabs,
        filters,
        connect,
        notice,
        heading, // a board column's
        card, // a GitHub item's
        note,
        error,
        boardEmpty, // "Nothing to do"
        boardBones,
        routine,
        task,
        empty, // "Nothing running", "Nothing completed yet"
        bones,
        archiveLink,
    };

    Kind kind = Kind::title;
    QString id; // the kind's word, then the thing's own id
    QString text; // what a painted row says
    std::variant<std::monostate, GitHubWork::Item, WatchNotice, RunnerRoutine, GroupTask> payload;

    // Rows the page paints; the others carry a widget.
    bool isPainted() const;

    bool operator==(const GroupPaneRow &) const = default;
};

class GroupPaneModel : public KeyedListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, KindRole };
    Q_ENUM(Role)

    // The group's tasks that are not archived, in the host's order.
    using Tasks = std::function<QList<GroupTask>()>;

    // The stored filter selections of each GitHub group; the empty text shows all.
    static QString projectsKey(const WorkType &kind);
    static QString reposKey(const WorkType &kind);
    static QString milestonesKey(const WorkType &kind);
    // What a row reads as to assistive technology.
    static QString spokenText(const GroupPaneRow &row);

    GroupPaneModel(FeedView feed, Settings &defaults, WorkType kind, Tasks tasks, QObject *parent = nullptr);

    const WorkType &kind() const { return m_kind; }
    const QList<GroupPaneRow> &rows() const { return m_rows; }
    std::optional<int> rowOf(const QString &id) const;

    WorkList::Tab tab() const { return m_latch.current(m_defaultTab); }
    const GroupPaneRules::TabCounts &counts() const { return m_counts; }
    // The columns before the filters: what the filter menus offer.
    const QList<GitHubWork::Column> &unfiltered() const { return m_unfiltered; }

    // The page came on screen: a group settles on its tab unless it waits for GitHub.
    void shown();
    void pick(WorkList::Tab tab);

    // Works the rows out on the next turn, however many changes come in this one.
    void schedule();
    void rebuild();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // After every rebuild: the tab, counts and columns may have changed.
    void rebuilt();

private:
    FeedView m_feed;
    Settings &m_defaults;
    WorkType m_kind;
    Tasks m_tasks;
    QList<GroupPaneRow> m_rows;
    GroupPaneRules::TabLatch m_latch;
    WorkList::Tab m_defaultTab = WorkList::Tab::running;
    GroupPaneRules::TabCounts m_counts;
    QList<GitHubWork::Column> m_unfiltered;
    std::optional<bool> m_hadWork; // none before the first rebuild
    QTimer m_rebuild;
};

} // namespace talvo
