/*
 * Keeps the archive page's rows in step with the feed, the window state and the settings. Their
 * change signals start one timer, whose rebuild works out the archived items and their search
 * texts. showMatching then filters those by the query and hands the rows to the model. A new query
 * goes straight to showMatching, without asking the feed again.
 */
#include "core/app/archivelist.h"

#include "core/app/chatstate.h"
#include "core/app/sidebarhome.h"
#include "core/platform/settings.h"
#include "core/records/agentnames.h"
#include "core/records/characters.h"
#include "core/records/jobrules.h"

#include <QTimer>

namespace talvo {

QString archiveSearchText(const SidebarSections::Item &item)
{
    // The item must hold a job, since the pointer is read unchecked.
    const Job &job = *item.job.job;
    return (displayTitle(job) + u' ' + item.type.label() + u' ' + agentDisplayName(job.agent)).toCaseFolded();
}

ArchiveList::ArchiveList(FeedView feed, ChatState &state, Settings &defaults, QObject *parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_state(state)
    , m_defaults(defaults)
    , m_model(m_feed.clock(), this)
{
    // Starting a running timer only restarts it, so a burst of signals ends in one rebuild once
    // control is back in the event loop.
    m_rebuild.setSingleShot(true);
    m_rebuild.setInterval(0);
    connect(&m_rebuild, &QTimer::timeout, this, &ArchiveList::rebuild);
    const auto schedule = [this] { m_rebuild.start(); };
    const FeedStore &store = m_feed.store();
    for (const auto signal : {&FeedStore::jobsChanged, &FeedStore::jobsReset, &FeedStore::runnerChanged,
                              &FeedStore::permissionsChanged, &FeedStore::inboxChanged})
        connect(&store, signal, this, schedule);
    connect(&state, &ChatState::archiveAfterChanged, this, schedule);
    connect(&state, &ChatState::seenChanged, this, schedule);
    connect(&defaults, &Settings::changed, this, [schedule](const QString &key) {
        if (key == QLatin1StringView(SidebarHome::everythingKey))
            schedule();
    });
    // Fills the model at once, so a page made right after this doesn't begin empty while waiting
    // for the timer.
    rebuild();
}

void ArchiveList::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    showMatching();
}

ArchiveList::Empty ArchiveList::empty() const
{
    if (m_model.rowCount() > 0)
        return Empty::none;
    const FeedState::RunnerArea &runner = m_feed.state().runner;
    // Rows kept from an earlier connection count as content, so they rule out the loading look.
    const bool loading = runner.connection.state == RunnerConnection::State::connecting && !runner.showingKept;
    if (loading && trimSpacesAndTabs(m_query).isEmpty())
        return Empty::bones;
    // An empty archive says so even during a search; noMatch means there were tasks and the search
    // hid them.
    return m_archived.isEmpty() ? Empty::nothingYet : Empty::noMatch;
}

QString ArchiveList::emptyText() const
{
    switch (empty()) {
    case Empty::nothingYet:
        return tr("Nothing archived yet");
    case Empty::noMatch:
        return tr("Nothing archived matches “%1”").arg(trimSpacesAndTabs(m_query));
    case Empty::none:
    case Empty::bones:
        break;
    }
    return {};
}

void ArchiveList::rebuild()
{
    m_rebuild.stop();
    const SidebarSections::Window window{m_state.archiveAfter(), m_state.since(), m_state.seen(),
                                         m_defaults.boolValue(QString::fromLatin1(SidebarHome::everythingKey))};
    const QList<SidebarSections::Item> items = SidebarSections::rows(m_feed.state(), window, m_feed.now(), true);
    m_archived.clear();
    m_archived.reserve(items.size());
    for (const SidebarSections::Item &item : items)
        m_archived.append(Archived{item, archiveSearchText(item)});
    // The old places point into the list just replaced. An empty search matched by every place is
    // the state showMatching can narrow from.
    m_matching.clear();
    m_matched.clear();
    for (qsizetype at = 0; at < m_archived.size(); ++at)
        m_matching.append(at);
    showMatching();
}

void ArchiveList::showMatching()
{
    const QString search = trimSpacesAndTabs(m_query).toCaseFolded();
    // The rows that match a search also match any part of it.
    QList<qsizetype> candidates;
    // Going from "dep" to "depl" reads only the rows that matched "dep". Going back to "dep", or
    // on to "fix", starts again from every archived task, since rows dropped earlier may match
    // now. An empty previous search is contained in any text, and its matches are all the rows.
    if (search.contains(m_matched)) {
        candidates = std::move(m_matching);
    } else {
        candidates.reserve(m_archived.size());
        for (qsizetype at = 0; at < m_archived.size(); ++at)
            candidates.append(at);
    }
    m_matching.clear();
    for (const qsizetype at : std::as_const(candidates)) {
        if (m_archived.at(at).text.contains(search))
            m_matching.append(at);
    }
    // Set together with m_matching: the next narrowing relies on the two belonging to each other.
    m_matched = search;

    QList<ArchiveRow> rows;
    rows.reserve(m_matching.size());
    for (const qsizetype at : std::as_const(m_matching)) {
        const SidebarSections::Item &item = m_archived.at(at).item;
        rows.append(ArchiveRow{item.id, item.job.job, item.type});
    }
    m_model.setRows(rows);
    Q_EMIT rebuilt();
}

} // namespace talvo
