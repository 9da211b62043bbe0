#pragma once

// The archive page's list worked out from the feed and the window state: the tasks the
// archive policy moved out of the work lists, newest first, narrowed by the search. ArchiveList
// keeps an ArchiveListModel of it current, rebuilt at most once per turn of the event loop.

#include "core/app/sidebarsections.h"
#include "core/feed/feedview.h"
#include "core/models/archivelistmodel.h"

#include <QObject>
#include <QTimer>

namespace talvo {

class ChatState;
class Settings;

// The items whose title, group and agent hold the query, ignoring case; every item for a query
// of spaces and tabs.
QList<SidebarSections::Item> archiveMatching(const QList<SidebarSections::Item> &items, const QString &query);

class ArchiveList : public QObject
{
    Q_OBJECT
public:
    enum class Empty { none, bones, nothingYet, noMatch };

    ArchiveList(FeedView feed, ChatState &state, Settings &defaults, QObject *parent = nullptr);

    ArchiveListModel &model() { return m_model; }
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    // What shows in place of the rows: bones while connecting with nothing kept and no search.
    Empty empty() const;
    // "Nothing archived yet", "Nothing archived matches “deploy”".
    QString emptyText() const;

    // Rebuilds now, in place of the rebuild waiting for the next turn.
    void rebuild();

Q_SIGNALS:
    void rebuilt();

private:
    // Narrows the archived tasks worked out last to the search: a typed character reads no job
    // but the archived ones.
    void showMatching();

    FeedView m_feed;
    ChatState &m_state;
    Settings &m_defaults;
    ArchiveListModel m_model;
    QString m_query;
    QList<SidebarSections::Item> m_archivedItems;
    QTimer m_rebuild; // on the next turn, however many changes come in this one
};

} // namespace talvo
