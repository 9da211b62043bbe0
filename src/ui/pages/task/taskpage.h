#pragma once

// The page of one task: a scrolling column of at most 540 px with the header, whatever the
// job waits on the user for (or the failed job's own card), the sections, the waiting
// actions or the move panel and the page's problem line; under it the last note's exchange,
// the note's problem and the note box. The page follows its job's changes and applies them
// to its pieces in place: a piece is made again only when what it stands for changes, so
// focus, a half-written note and an open menu survive the runner's events. It reads through
// the feed's view and acts through the job's actions, one action at a time.

#include "core/app/taskactions.h"
#include "core/app/taskdecision.h"
#include "core/feed/feedview.h"
#include "core/feed/jobrows.h"
#include "core/platform/leaks.h"
#include "core/records/job.h"
#include "ui/composer/composerparts.h"

#include <QMap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace talvo {

class MessageBox;
class MovePanel;
class TaskDecisionView;
class TaskHeader;
class TaskPageState;
class TaskSections;
class Tray;
class WaitingActions;

// What the page is made with besides its job; the window's shell fills it.
struct TaskPageParts
{
    TaskActions actions; // the job's; none acts on nothing and says so
    // The note box's voice, talk key, draft and gauge; without a tray the page keeps its own.
    ComposerParts composer;
    Leaks leaks; // secrets masked in a permission's detail
    std::function<void()> onBack;
    std::function<void(const QString &job)> onOpenJob;
    std::function<void()> onSession; // none: no session to open
    // A note went to `job`; true when the host took the user elsewhere for it.
    std::function<bool(const Job &job)> onTold;
    std::function<void(const QUrl &url)> openLink;
    QMap<QString, QStringList> models; // offered per agent when moving
    std::optional<bool> signs; // whether this computer signs; none: the actions say
};

class TaskPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 540;

    TaskPage(const Job &job, FeedView feed, TaskPageParts parts = {}, QWidget *parent = nullptr);
    ~TaskPage() override;

    // The job the page shows, as the feed holds it now.
    void setJob(const Job &job);
    const QString &jobID() const { return m_jobID; }
    // The host asks to publish: the sentence to sign shows, and a click signs it.
    void publishNow();

    TaskPageState *state() const { return m_state; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *column() const { return m_column; }
    TaskHeader *header() const { return m_header; }
    TaskDecisionView *decision() const { return m_decision; }
    TaskSections *sections() const { return m_sections; }
    WaitingActions *waitingActions() const { return m_waiting; }
    MovePanel *movePanel() const;
    QLabel *problemLabel() const { return m_problem; }
    QLabel *exchangeSaid() const { return m_said; }
    QLabel *exchangeReply() const { return m_reply; }
    QLabel *noteProblemLabel() const { return m_noteProblem; }
    MessageBox *messageBox() const { return m_box; }
    QDialog *reportDialog() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchJob();
    // Keeps the scrolling column as tall as its width needs.
    void fitColumn();
    // Scrolls the move panel into view once it has its place; it opens at the column's foot.
    void revealMovePanel();
    // The store's jobs that follow up this one; true when they changed.
    bool findFollowUps();
    void rowArrived(const JobRow &row);
    void refresh();
    void answer(const CardOption &option);
    void sendNote();
    void later();
    void askToPublish();
    void readReport();
    void setExchange(const QString &said, const QString &reply);
    void setNoteProblem(const std::optional<QString> &problem);
    static QCoro::Task<> sending(QPointer<TaskPage> page, TaskActions actions, QString text, QList<QString> attachments,
                                 Job pageJob);
    static QCoro::Task<> reading(QPointer<TaskPage> page, TaskActions actions);

    FeedView m_feed;
    TaskPageParts m_parts;
    QString m_jobID;
    std::optional<Job> m_job;
    QList<Job> m_followUps; // oldest first
    std::optional<TaskCard> m_card; // the decision shown, when it is one
    bool m_failedShown = false;
    bool m_readingReport = false;
    Tray *m_tray;
    TaskPageState *m_state;
    QScrollArea *m_scroll;
    QWidget *m_column;
    TaskHeader *m_header;
    TaskDecisionView *m_decision;
    TaskSections *m_sections;
    WaitingActions *m_waiting;
    QVBoxLayout *m_waitingSlot;
    QPointer<MovePanel> m_movePanel;
    bool m_revealMove = false; // the panel just opened and is not yet scrolled to
    QRect m_moveAt; // where the panel stood at the last look, in the scrolled content
    int m_moveLooks = 0; // looks at its place since it opened
    QLabel *m_problem;
    QWidget *m_exchange;
    QLabel *m_said;
    QLabel *m_reply;
    QLabel *m_noteProblem;
    MessageBox *m_box;
    QPointer<QDialog> m_reportDialog;
};

} // namespace talvo
