#pragma once

// The page of one work group: its title, the tabs, and the rows of the tab shown, in one list
// over GroupPaneModel. The rows the user works with (tabs, filters, cards, the archive link)
// are widgets made only for the rows in view; headings, notes and empty texts are painted.
// A GitHub card's busy flag and problem are kept here by item id, so they outlive the card's
// widget and every new snapshot. A press on bare background, or Escape, closes the page.

#include "core/feed/feedview.h"
#include "core/models/grouppanemodel.h"
#include "core/records/inbox/cardoption.h"
#include "ui/design/browseropen.h"
#include "ui/design/widgetrows.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace talvo {

class CardStates;
class GitHubCard;
class GroupPaneDelegate;
class LineTabs;
class Settings;
class WorkFilters;

// Makers of the rows that other parts of the window own; a maker left out is stood in for by
// a plain row of this page.
struct GroupPaneMakers
{
    // `open` opens the task's page.
    std::function<QWidget *(const GroupTask &task, std::function<void()> open)> task;
    // Shows a changed task on the widget `task` made; false: the row is made again.
    std::function<bool(QWidget *row, const GroupTask &task)> updateTask;
};

class GroupPane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 540;
    static constexpr int tickMs = 30'000;
    static constexpr int footPadding = 32; // below the last row

    // What the page does; any may be left out.
    struct Actions
    {
        std::function<QCoro::Task<>(QString id)> start; // a GitHub item's job
        std::function<void(const QString &id)> putOff;
        std::function<QCoro::Task<>()> refresh; // the GitHub work, once each time the page shows
        std::function<void(const QString &job)> openJob;
        std::function<void()> openArchive;
        std::function<void()> connectGitHub;
        std::function<void()> close;
        BrowserOpener openUrl; // the default browser when left out
        // A watch notice's answer; without it the notice cards show but answer nothing.
        std::function<QCoro::Task<>(QString notice, std::optional<QString> answer, std::optional<QDateTime> later)>
            answerNotice;
    };

    struct CardState
    {
        bool busy = false;
        std::optional<QString> problem;
    };

    GroupPane(FeedView feed, Settings &defaults, WorkType kind, GroupPaneModel::Tasks tasks, Actions actions,
              GroupPaneMakers makers = {}, QWidget *parent = nullptr);
    ~GroupPane() override;

    const WorkType &kind() const { return m_model->kind(); }
    GroupPaneModel &model() const { return *m_model; }
    QListView *list() const { return m_list; }
    // The widget of a row now, none while it is out of view.
    QWidget *rowWidget(const QString &id) const;
    GitHubCard *card(const QString &itemID) const;
    LineTabs *tabs() const;
    WorkFilters *filters() const;
    CardState cardState(const QString &itemID) const { return m_cards.value(itemID); }

    // The row's height at the list's width: its widget's, or measured once and kept.
    int rowHeight(int row, int width) const;
    // The room under a row that ends the page.
    int footBelow(int row) const { return row == m_model->rowCount() - 1 ? footPadding : 0; }
    // Makes the widgets of the rows in view and lets go of those far from it.
    void placeWidgets();

    // A card's pick: open its link, or start its job unless one is starting.
    void choose(const QString &itemID, const CardOption &option);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeContent(const GroupPaneRow &row);
    QWidget *makeFrame(const GroupPaneRow &row);
    void orderFocus();
    void rowsChanged(const QModelIndex &first, const QModelIndex &last);
    void followModel();
    void setCardState(const QString &itemID, CardState state);
    void forget(const QString &id);
    void tick();
    QCoro::Task<> start(QString itemID);

    FeedView m_feed;
    Settings &m_defaults;
    Actions m_actions;
    GroupPaneMakers m_makers;
    GroupPaneModel *m_model;
    WidgetRowsView *m_list;
    GroupPaneDelegate *m_delegate;
    QHash<QString, QPointer<QWidget>> m_frames; // by row id
    QHash<QString, CardState> m_cards; // by item id
    CardStates *m_noticeStates; // the notice cards' own, by card key
    mutable QHash<QString, QPair<int, int>> m_heights; // by row id: the width and the height there
    GitHubCard *m_measure = nullptr; // measures the cards without a widget
    QTimer m_place;
    QTimer m_tick;
    bool m_placing = false;
};

} // namespace talvo
