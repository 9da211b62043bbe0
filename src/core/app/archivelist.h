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

// What the search reads of an item: its title, group and agent, case-folded.
QString archiveSearchText(const SidebarSections::Item &item);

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
    struct Archived
    {
        SidebarSections::Item item;
        QString text; // archiveSearchText
    };

    // Narrows the archived tasks worked out last to the search: a typed character reads no job,
    // and a character added to the search reads only the tasks that matched without it.
    void showMatching();

    FeedView m_feed;
    ChatState &m_state;
    Settings &m_defaults;
    ArchiveListModel m_model;
    QString m_query;
    QList<Archived> m_archived;
    // The folded search the shown rows match, and the places in m_archived of those rows.
    QString m_matched;
    QList<qsizetype> m_matching;
    QTimer m_rebuild; // on the next turn, however many changes come in this one
};

} // namespace talvo
