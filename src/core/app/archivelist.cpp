#include "core/app/archivelist.h"

#include "core/app/chatstate.h"
#include "core/app/sidebarhome.h"
#include "core/platform/settings.h"
#include "core/records/agentnames.h"
#include "core/records/characters.h"
#include "core/records/jobrules.h"

#include <QTimer>

namespace talvo {

QList<SidebarSections::Item> archiveMatching(const QList<SidebarSections::Item> &items, const QString &query)
{
    const QString trimmed = trimSpacesAndTabs(query);
    if (trimmed.isEmpty())
        return items;
    QList<SidebarSections::Item> kept;
    for (const SidebarSections::Item &item : items) {
        const Job &job = *item.job.job;
        const QString text = displayTitle(job) + u' ' + item.type.label() + u' ' + agentDisplayName(job.agent);
        if (text.contains(trimmed, Qt::CaseInsensitive))
            kept.append(item);
    }
    return kept;
}

ArchiveList::ArchiveList(FeedView feed, ChatState &state, Settings &defaults, QObject *parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_state(state)
    , m_defaults(defaults)
    , m_model(m_feed.clock(), this)
{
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
    const bool loading = runner.connection.state == RunnerConnection::State::connecting && !runner.showingKept;
    if (loading && trimSpacesAndTabs(m_query).isEmpty())
        return Empty::bones;
    return m_archivedItems.isEmpty() ? Empty::nothingYet : Empty::noMatch;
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
    m_archivedItems = SidebarSections::rows(m_feed.state(), window, m_feed.now(), true);
    showMatching();
}

void ArchiveList::showMatching()
{
    QList<ArchiveRow> rows;
    for (const SidebarSections::Item &item : archiveMatching(m_archivedItems, m_query))
        rows.append(ArchiveRow{item.id, item.job.job, item.type});
    m_model.setRows(rows);
    Q_EMIT rebuilt();
}

} // namespace talvo
