#pragma once

// The board card of one task on a work group's page: who works on it and where, what it does
// now or what it needs, its stages, and once done its result. A job that waits on the user
// shows the decision itself, to be answered in place. The card is painted; its only children
// are the controls that take their own clicks (the decision, the stop button of a live job,
// the pull request's link) and the line of a failed action. A click elsewhere, Return or
// Space opens the task; the context menu (or the Menu key) is the sidebar's task menu.
//
// The card follows its job through JobWatch and the row the page hands it through setTask,
// changing in place; its age moves on the clock's half-minute tick while it is on screen.

#include "core/app/taskactions.h"
#include "core/app/taskdecision.h"
#include "core/feed/feedview.h"
#include "core/models/grouppanemodel.h"
#include "core/platform/leaks.h"
#include "core/records/jobstatustext.h"
#include "core/records/workmark.h"
#include "ui/design/animationclock.h"
#include "ui/design/controlbutton.h"
#include "ui/design/hoverfade.h"
#include "ui/design/onscreen.h"
#include "ui/design/taskmenuactions.h"
#include "ui/pages/task/taskdecisionview.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;

namespace talvo {

class ChatState;
class JobWatch;
class StageBar;
class StopButton;
class TaskMenu;
class TaskPageState;
class TextButton;

class TaskCardView : public ControlButton
{
    Q_OBJECT
public:
    static constexpr QMargins insets{20, 18, 20, 20};
    static constexpr qreal radius = 22;

    // What the card shows, worked out from its row, the feed and the time.
    struct Face
    {
        QString agent; // the id, for its mark
        QString title;
        QString age;
        std::optional<WorkMark> dot;
        QString place;
        WorkStatus status = WorkStatus::running;
        QString statusText;
        bool sheen = false; // the status of a job at work shimmers
        std::optional<QString> round;
        JobBadge badge; // of a job that needs the user
        bool decides = false; // it needs a decision, shown in place of the badge
        std::optional<QString> result;
        std::optional<QUrl> pullRequest;
        QString word; // what the card is read as after its title
        bool live = false; // queued or running: it may be stopped

        bool operator==(const Face &) const = default;
    };

    static Face faceOf(const GroupTask &task, const Job &job, const FeedState &state, const QDateTime &now);
    // "Ana’s" place words: on a teammate's computer.
    static QString placeLine(const Job &job, const FeedState &state);

    // What the card does besides reading the feed: its menu's acts, whose stop is the stop
    // button's (without one there is no button), what a decision in place does to the job, and
    // the secrets masked in its words.
    struct Actions : TaskMenuActions
    {
        std::function<TaskActions(const QString &job)> taskActions;
        std::function<Leaks()> leaks;
    };

    // `open` opens the task's page.
    TaskCardView(GroupTask task, FeedView feed, ChatState &state, Actions actions, std::function<void()> open,
                 QWidget *parent = nullptr);
    ~TaskCardView() override;

    const QString &jobID() const { return m_id; }
    const Face &face() const { return m_face; }
    // The page's row changed: status, freshness, queueing or the job.
    void setTask(const GroupTask &task);

    bool isHovering() const { return m_hover.isHovering(); }
    StopButton *stopButton() const { return m_stop; }
    TextButton *pullRequestLink() const { return m_link; }
    QLabel *problemLabel() const { return m_problem; }
    StageBar *stageBar() const { return m_stages; }
    TaskDecisionView *decision() const { return m_decision; }
    TaskPageState *decisionState() const { return m_decisionState; }
    // The menu on show, if any.
    TaskMenu *menu() const;
    // Times the face was worked out again and found changed.
    qint64 faceChanges() const { return m_faceChanges; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Its title and state, what it asks or why it stopped, its age, and who works on it where.
    QString spokenName() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    bool event(QEvent *event) override;

private:
    // Where each part goes at `width`, and the card's height there.
    struct Places
    {
        int header = 0; // the top of the header row
        int place = 0;
        int status = -1; // the status row, the badge, or the result row; -1 when there is none
        int statusLine = 0; // the status under a badge
        int hairline = -1;
        int decision = -1;
        int stages = -1;
        int problem = -1;
        int height = 0;
    };
    Places placesAt(int width) const;
    // The mark, age, title and place lines, above the status.
    void paintHeader(QPainter &painter, const Places &at);
    void refresh();
    void apply(Face face);
    QString spoken(bool withAge) const;
    // The decision of a job that needs one, made again only when what it stands for changes.
    void showDecision(const Job &job);
    void answer(const CardOption &option);
    // What the card says was answered as the decision `answered` goes; none when it was not.
    std::optional<QString> confirmation(const TaskDecisionView::Shown &answered) const;
    void later();
    TaskActions taskActions() const;
    bool decisionShown() const;
    int decisionHeight(int width) const;
    void relayout();
    void placeChildren();
    void showStop();
    void followClocks();
    void openMenu(const QPoint &globalPos);

    QString m_id;
    GroupTask m_task;
    FeedView m_feed;
    ChatState &m_state;
    Actions m_actions;
    std::function<void()> m_open;
    std::optional<Job> m_job; // the last copy held
    Face m_face;
    QString m_said; // the spoken name without the age, as last told
    std::optional<QString> m_picked; // the label of the answer sent from the decision in place
    std::optional<QString> m_confirmation; // read first while the card holds the keys it took
    qint64 m_faceChanges = 0;

    HoverFade m_hover{this};
    StopButton *m_stop = nullptr;
    TextButton *m_link;
    QLabel *m_problem;
    StageBar *m_stages;
    TaskPageState *m_decisionState;
    TaskDecisionView *m_decision;
    std::optional<TaskCard> m_card; // the decision shown
    std::optional<QString> m_decisionProblem; // the decision's sentence on the problem line
    QPointer<TaskMenu> m_menu;
    QPointer<JobWatch> m_watch; // the feed's models may go first
    ClockSubscription m_ageTick;
    ClockSubscription m_sheenTick;
    QRect m_sheenArea; // where the status line's words were last painted
    OnScreenWatch m_onScreen{this, [this] { followClocks(); }};
};

} // namespace talvo
