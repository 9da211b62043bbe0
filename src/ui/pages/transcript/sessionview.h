#pragma once

// The transcript of one job's session as it grows: a header with the Live badge, the
// filter tabs with their counts, a notice when older entries were dropped, the rows, and one
// state line. The tabs stay pinned above the list rather than scrolling with it, so they
// are always at hand. While the list is at its end (within 48 px), it follows new entries
// and growing text, once per model flush, after the relayout; scrolled away in a live
// session, "Jump to now" floats over the list.
//
// The view reads the store and its model and loads a step's detail on the user's unfolding;
// it changes nothing else. The session pane owns both and keeps the store loading.

#include "core/platform/leaks.h"
#include "core/records/transcript/transcript.h"
#include "ui/design/animationclock.h"

#include <QWidget>

#include <QPointer>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace talvo {

class CenteredFlow;
class LiveSession;
class SessionRowDelegate;
class TranscriptListView;
class TranscriptModel;
class TextBlock;

class SessionView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int endSlack = 48;

    SessionView(LiveSession &session, TranscriptModel &model, Leaks leaks, QWidget *parent = nullptr);
    ~SessionView() override;

    void setAgent(const QString &agent);
    void setMeta(const QString &meta);
    void setLive(bool live);

    TranscriptEntry::Filter filter() const;
    void setFilter(TranscriptEntry::Filter filter);
    bool atEnd() const { return m_atEnd; }

    TranscriptListView *list() const { return m_list; }
    SessionRowDelegate *delegate() const { return m_delegate; }
    QAbstractButton *jumpButton() const;
    // The titles of the tabs shown, in order ("Edits 12").
    QStringList tabTitles() const;
    QList<QAbstractButton *> tabs() const;
    QString stateText() const;
    QString noticeText() const;
    // The said text laid over its row for selection, after a press in it.
    TextBlock *selectionBlock() const;

    // Opens or folds the row (a thought, or a finished tool row once details are served).
    void toggle(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildTabs();
    void updateState();
    void updateAtEnd();
    void placeJump();
    // Moving rows on screen take the frame clock, running steps the second's.
    void updateClock();
    void repaintRows(bool runningStepsOnly);
    void copyRow(const QModelIndex &index);
    // A press in a said row: its text as a read-only TextBlock over the painted one.
    bool selectSaid(QMouseEvent *press);
    void dropSelection();

    LiveSession &m_session;
    TranscriptModel &m_model;
    SessionRowDelegate *m_delegate;
    QLabel *m_meta;
    QWidget *m_badge;
    QWidget *m_tabs;
    CenteredFlow *m_tabFlow;
    QLabel *m_notice;
    TranscriptListView *m_list;
    QLabel *m_state;
    QPushButton *m_jump;
    QPointer<TextBlock> m_selection;
    qint64 m_selectionN = -1;
    bool m_live = false;
    bool m_atEnd = true;
    int m_endMaximum = 0; // the range's end when atEnd was last worked out
    ClockSubscription m_frames;
    ClockSubscription m_seconds;
};

} // namespace talvo
