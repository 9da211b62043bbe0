/*
 * Switches one pane between a task's page, an error sentence and a skeleton, as its controller
 * decides. Each change signal runs showFace(), which reads the face and job afresh and sets the
 * visibility of all three. The page is made at the first job and then kept, hidden when another
 * face shows. A request to publish can come before the page or after it, so both paths meet in
 * takeUpPublishing().
 */
#include "ui/window/jobpane.h"

#include "core/records/jobrules.h"
#include "ui/design/bones.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/pages/task/taskpage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr QMargins skeletonInsets{20, 24, 20, 0};

} // namespace

// The controller takes its store from the member, not from the parameter, which has been moved
// from by then; the feed must therefore stay declared before the controller.
JobPane::JobPane(FeedView feed, QString id, JobPaneController::Calls calls, PageParts parts, QWidget *parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
    , m_controller(m_feed.store(), std::move(id), std::move(calls))
    , m_parts(std::move(parts))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_problem = makePlainLabel(QString(), fontFor(FontRole::reading), Palette::errorText);
    m_problem->setWordWrap(true);
    m_problem->setAlignment(Qt::AlignCenter);
    m_problem->setContentsMargins(Metrics::pageInset, 0, Metrics::pageInset, 0);
    column->addWidget(m_problem, 1);

    // One card's bones at the top, centred, at most a page column wide.
    m_skeleton = new QWidget;
    auto *top = new QVBoxLayout(m_skeleton);
    top->setContentsMargins(skeletonInsets);
    auto *bones = new CardBones(1);
    bones->setMaximumWidth(skeletonWidest);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    // The large factor gives the bones nearly the full width until their maximum holds: a pane 900
    // px wide leaves 860 inside the insets, so 540 for the bones and 160 on either side.
    centred->addWidget(bones, 1000);
    centred->addStretch(1);
    top->addLayout(centred);
    top->addStretch(1);
    column->addWidget(m_skeleton, 1);

    connect(&m_controller, &JobPaneController::changed, this, &JobPane::showFace);
    // The feed may hold the job already, in which case no change signal need come first.
    showFace();
}

void JobPane::showFace()
{
    const JobPaneController::Face face = m_controller.face();
    const std::optional<Job> job = face == JobPaneController::Face::page ? m_controller.job() : std::optional<Job>();
    if (job) {
        if (!m_page) {
            m_page = new TaskPage(*job, m_feed, m_parts ? m_parts(job->id) : TaskPageParts{});
            static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_page, 1);
            // A request made before the page existed could not be taken up, so it is tried again
            // now.
            takeUpPublishing();
        } else {
            m_page->setJob(*job);
        }
    }
    if (m_page)
        m_page->setVisible(job.has_value());
    // The pane takes the keys as its page comes: named as its heading, the task's title, a
    // screen reader says which task opened.
    const QString name = job ? displayTitle(*job) : tr("Task");
    // Set only when it differs, so that a job update with the same title leaves the accessible
    // name alone.
    if (accessibleName() != name)
        setAccessibleName(name);
    m_problem->setText(m_controller.problem().value_or(QString()));
    m_problem->setVisible(face == JobPaneController::Face::problem);
    m_skeleton->setVisible(face == JobPaneController::Face::skeleton);
}

void JobPane::setTakePublishing(TakePublishing take)
{
    m_takePublishing = std::move(take);
    // The constructor may already have made the page, before there was a callback to ask.
    takeUpPublishing();
}

void JobPane::takeUpPublishing()
{
    // The page is tested first because a true answer from the callback ends the request; asked
    // without a page, it would be used up with nothing to publish.
    if (m_page && m_takePublishing && m_takePublishing(m_page->jobID()))
        m_page->publishNow();
}

void JobPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller.setShown(true);
}

void JobPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_controller.setShown(false);
}

} // namespace talvo
