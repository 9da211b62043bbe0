#pragma once

// The pane of one task in the window: the task's page once the feed holds the job, else the
// sentence of the load that failed for it, else a skeleton while it loads. While shown, its
// job is on screen (the feed keeps it through a reload of its list).

#include "core/app/jobpanecontroller.h"
#include "core/feed/feedview.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace talvo {

class CardBones;
class TaskPage;
struct TaskPageParts;

class JobPane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int skeletonWidest = 540;

    // What the job's page acts with, made for the job once it shows.
    using PageParts = std::function<TaskPageParts(const QString &job)>;
    // Takes up the window's request to publish `job` now: true, and the request ends, when
    // it was for that job.
    using TakePublishing = std::function<bool(const QString &job)>;

    JobPane(FeedView feed, QString id, JobPaneController::Calls calls, PageParts parts = {}, QWidget *parent = nullptr);

    JobPaneController &controller() { return m_controller; }
    const QString &id() const { return m_controller.id(); }
    void setId(QString id) { m_controller.setId(std::move(id)); }

    void setTakePublishing(TakePublishing take);
    // The window may have asked to publish the job: its page asks to publish it now, as soon
    // as the page stands.
    void takeUpPublishing();

    // What shows now; none of the others is visible.
    TaskPage *taskPage() const { return m_page; }
    QLabel *problemLabel() const { return m_problem; }
    QWidget *skeleton() const { return m_skeleton; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showFace();

    FeedView m_feed;
    JobPaneController m_controller;
    PageParts m_parts;
    TakePublishing m_takePublishing;
    TaskPage *m_page = nullptr;
    QLabel *m_problem;
    QWidget *m_skeleton;
};

} // namespace talvo
