/*
 * Answers a group page's questions from the values handed in: what it lists, whether it is loading
 * and which tab it keeps. isGitHubGroup() gates hasToDo(), gitHubLoading() and TabLatch::shown(),
 * so other groups have no To do and don't wait for a snapshot. TabLatch holds the one piece of
 * state: once a tab is set, pick() alone changes it.
 */
#include "core/records/github/grouppanerules.h"

namespace talvo::GroupPaneRules {

bool isGitHubGroup(const WorkType &kind)
{
    return kind.kind == WorkType::Kind::review || kind.kind == WorkType::Kind::issues;
}

GitHubSignIn signInOf(const std::optional<GitHubWork> &work)
{
    if (!work)
        return GitHubSignIn::unknown;
    return work->signedIn ? GitHubSignIn::signedIn : GitHubSignIn::signedOut;
}

QList<WatchNotice> issueNotices(const QList<WatchNotice> &notices, const WorkType &kind, const QDateTime &now)
{
    if (kind.kind != WorkType::Kind::issues)
        return {};
    QList<WatchNotice> shown;
    for (const WatchNotice &notice : notices) {
        const bool offers = notice.options.contains(u"Look into it") || notice.options.contains(u"Fix it");
        // A notice put off until exactly now is shown again.
        const bool putOff = notice.later && *notice.later > now;
        if (notice.kind == u"pluginEvent" && !notice.done && !putOff && offers)
            shown.append(notice);
    }
    return shown;
}

bool hasToDo(const WorkType &kind, bool hasColumns, bool hasNotices, GitHubSignIn signIn)
{
    return isGitHubGroup(kind) && (hasColumns || hasNotices || signIn == GitHubSignIn::signedOut);
}

bool gitHubLoading(const WorkType &kind, bool hasWork, bool listed, bool offline)
{
    return isGitHubGroup(kind) && !hasWork && !listed && !offline;
}

void TabLatch::shown(const WorkType &kind, bool hasWork, WorkList::Tab defaultTab)
{
    // Settling now would fix a default worked out before the GitHub work is known.
    if (isGitHubGroup(kind) && !hasWork)
        return;
    if (!m_picked)
        m_picked = defaultTab;
}

void TabLatch::workPresenceChanged(WorkList::Tab defaultTab)
{
    if (!m_picked)
        m_picked = defaultTab;
}

} // namespace talvo::GroupPaneRules
