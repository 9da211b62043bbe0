#pragma once

// The transcript of one job's session as it grows: a header with the Live badge, the
// filter tabs with their counts, a notice when older entries were dropped, the rows, and one
// state line. The tabs stay pinned above the list rather than scrolling with it, so they
// are always at hand. While the list is at its end (within 48 px), it follows new entries
// and growing text, once per model flush, after the relayout; scrolled away in a live
// session, "Jump to now" floats over the list.

#include "core/platform/leaks.h"
#include "core/records/transcript/transcript.h"
#include "ui/design/animationclock.h"

#include <QListView>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace talvo {

class LiveSession;
class TranscriptModel;
class SessionRowDelegate;
class CenteredFlow;

class SessionListView : public QListView
{
    Q_OBJECT
public:
    using QListView::QListView;

Q_SIGNALS:
    void toggled(const QModelIndex &index);
    void copyAsked(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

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

    SessionListView *list() const { return m_list; }
    QAbstractButton *jumpButton() const;
    // The titles of the tabs shown, in order ("Edits 12").
    QStringList tabTitles() const;
    QString stateText() const;
    QString noticeText() const;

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
    void updateClock();
    void copyRow(const QModelIndex &index);

    LiveSession &m_session;
    TranscriptModel &m_model;
    SessionRowDelegate *m_delegate;
    QLabel *m_meta;
    QWidget *m_badge;
    QWidget *m_tabs;
    CenteredFlow *m_tabFlow;
    QLabel *m_notice;
    SessionListView *m_list;
    QLabel *m_state;
    QPushButton *m_jump;
    bool m_live = false;
    bool m_atEnd = true;
    std::unique_ptr<ClockSubscription> m_clock;
};

} // namespace talvo
