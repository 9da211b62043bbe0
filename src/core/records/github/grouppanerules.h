#pragma once

// The rules of a work group's page: which GitHub to-do it holds, which tab it opens on and
// keeps, what each tab counts. Values and pure functions only; the page reads the feed and
// hands them what they need.

#include "core/records/github/githubwork.h"
#include "core/records/watch/watchnotice.h"
#include "core/records/worklist.h"

#include <QDateTime>
#include <QList>

#include <algorithm>
#include <optional>

namespace talvo::GroupPaneRules {

enum class GitHubSignIn { unknown, signedOut, signedIn };

// Only the review and issues groups list GitHub work.
bool isGitHubGroup(const WorkType &kind);
GitHubSignIn signInOf(const std::optional<GitHubWork> &work);

// The watch notices the issues page offers: plug-in events that ask to "Look into it" or
// "Fix it", neither done nor put off past now. Every other group shows none.
QList<WatchNotice> issueNotices(const QList<WatchNotice> &notices, const WorkType &kind, const QDateTime &now);

// Whether the To do tab has anything: GitHub columns, notices, or the card asking to connect.
bool hasToDo(const WorkType &kind, bool hasColumns, bool hasNotices, GitHubSignIn signIn);

// The board shows its loading rows before the first answer about GitHub, unless offline.
bool gitHubLoading(const WorkType &kind, bool hasWork, bool listed, bool offline);

// The tab a group opens on: the first fresh item decides; else anything not done means
// Running; else To do when it has some, Completed when there are items, else Running.
template<typename Row>
WorkList::Tab defaultTab(const QList<WorkList::Item<Row>> &items, bool hasToDo)
{
    const auto fresh = std::find_if(items.cbegin(), items.cend(), [](const auto &item) { return item.fresh; });
    if (fresh != items.cend())
        return fresh->status == WorkStatus::done ? WorkList::Tab::done : WorkList::Tab::running;
    if (std::any_of(items.cbegin(), items.cend(), [](const auto &item) { return item.status != WorkStatus::done; }))
        return WorkList::Tab::running;
    if (hasToDo)
        return WorkList::Tab::todo;
    return items.isEmpty() ? WorkList::Tab::running : WorkList::Tab::done;
}

struct TabCounts
{
    std::optional<qsizetype> todo; // none: the group has no To do tab
    qsizetype running = 0;
    qsizetype done = 0;
    bool operator==(const TabCounts &) const = default;
};

// Running counts the upcoming routines too; To do, for the GitHub groups only, the items of
// the filtered columns and the notices shown.
template<typename Row>
TabCounts tabCounts(const QList<WorkList::Item<Row>> &items, const WorkType &kind, qsizetype filteredItems,
                    qsizetype notices, qsizetype upcomingRoutines)
{
    TabCounts counts;
    counts.done =
        std::count_if(items.cbegin(), items.cend(), [](const auto &item) { return item.status == WorkStatus::done; });
    counts.running = items.size() - counts.done + upcomingRoutines;
    if (isGitHubGroup(kind))
        counts.todo = filteredItems + notices;
    return counts;
}

// The tab a page settles on and then keeps: it follows the default until the page is shown
// with what it needs to decide (a GitHub group waits for its first snapshot), or until GitHub
// work comes or goes; a tab the user picks stays.
class TabLatch
{
public:
    WorkList::Tab current(WorkList::Tab defaultTab) const { return m_picked.value_or(defaultTab); }
    bool isSettled() const { return m_picked.has_value(); }

    void shown(const WorkType &kind, bool hasWork, WorkList::Tab defaultTab);
    void workPresenceChanged(WorkList::Tab defaultTab);
    void pick(WorkList::Tab tab) { m_picked = tab; }

private:
    std::optional<WorkList::Tab> m_picked;
};

} // namespace talvo::GroupPaneRules
