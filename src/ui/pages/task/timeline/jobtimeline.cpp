/*
 * Turns a job and its facts into stage rows and keeps them current. update stores the inputs and
 * tick builds a model from them at the clock's moment; an equal model only moves the rows' time,
 * while a different one goes through apply, which reuses row views by stage id. A tick ends by
 * deciding whether the second clock goes on, and the same decision is made when the widget is
 * shown or its on-screen watch reports.
 */
#include "ui/pages/task/timeline/jobtimeline.h"

#include "ui/design/browseropen.h"

#include "ui/pages/task/timeline/stagerowview.h"
#include "ui/pages/task/timeline/timelineblocks.h"

#include <QVBoxLayout>

namespace talvo {

JobTimeline::JobTimeline(QWidget *parent)
    : QWidget(parent)
    , m_open([this](const QUrl &url) { openInBrowser(this, url); })
    , m_section(new PageSection(QString(), false, this))
    , m_track(new TimeTrack(m_section))
    , m_basis(new BasisLine(m_section))
    , m_stageList(new QWidget(m_section))
    , m_stageColumn(new QVBoxLayout(m_stageList))
    , m_seconds(this, AnimationClock::Rate::second, [this] { tick(); })
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_section);
    m_track->hide();
    m_basis->hide();
    m_stageColumn->setContentsMargins(0, 0, 0, 0);
    m_stageColumn->setSpacing(0);
    m_section->content()->addWidget(m_track);
    m_section->content()->addWidget(m_basis);
    m_section->content()->addWidget(m_stageList);
}

JobTimeline::~JobTimeline() = default;

void JobTimeline::update(const Job &job, const std::optional<JobFacts> &facts, const std::optional<QString> &mode,
                         bool needs)
{
    m_job = job;
    m_facts = facts;
    m_mode = mode;
    m_needs = needs;
    tick();
}

void JobTimeline::setFirst(bool first) { m_section->setFirst(first); }

void JobTimeline::setOnSession(std::function<void()> onSession)
{
    m_onSession = std::move(onSession);
    // Rows made later get the stored callback in apply; those already there need it handed to them
    // here.
    for (StageRowView *view : std::as_const(m_stages))
        view->setActions({m_onSession, m_open});
}

void JobTimeline::tick()
{
    const TimelineModel next = TimelineModel::build(m_job, m_facts, m_mode, m_needs, m_now());
    // A tick that moves nothing but the running tools' times changes no row.
    const bool same = next == m_model && !m_stages.isEmpty();
    // With no stage views yet the model counts as changed, so the first build reaches apply even
    // if it equals the default model.
    m_model = next;
    if (same) {
        for (StageRowView *view : std::as_const(m_stages))
            view->setNow(m_now());
    } else {
        apply();
    }
    // The new model may have turned inactive, in which case this stops the ticks.
    followClock();
}

void JobTimeline::apply()
{
    const QDateTime now = m_now();
    m_section->setTitle(m_model.title);
    m_section->setAside(m_model.aside);
    m_track->setVisible(m_model.track.has_value());
    if (m_model.track)
        m_track->setTrack(*m_model.track);
    m_basis->setVisible(m_model.basis.has_value());
    if (m_model.basis)
        m_basis->setText(*m_model.basis);
    m_basis->setContentsMargins(0, m_model.track ? 8 : 0, 0, 0);
    m_stageList->setContentsMargins(0, m_model.track || m_model.basis ? 18 : 0, 0, 0);

    // Rows by stage id: kept while their id stays, made for a new id, dropped for a gone one.
    QList<StageRowView *> next;
    next.reserve(m_model.rows.size());
    // A matched view is taken out of this copy, so no view serves two rows and what remains at the
    // end has lost its stage. From A, B, C to A, C, D, the views of A and C are kept, D's is made
    // and B's is deleted.
    QList<StageRowView *> old = m_stages;
    for (const StageRow &row : std::as_const(m_model.rows)) {
        StageRowView *view = nullptr;
        for (qsizetype i = 0; i < old.size(); ++i) {
            if (old.at(i)->row().id == row.id) {
                view = old.takeAt(i);
                break;
            }
        }
        if (view) {
            view->setRow(row, now);
            view->setNow(now);
        } else {
            view = new StageRowView(row, now, {m_onSession, m_open}, m_stageList);
        }
        next.append(view);
    }
    qDeleteAll(old);
    // Only pointers are compared, so the deleted views still listed in m_stages are not touched;
    // any deletion makes the lists differ, and m_stages is then replaced.
    if (next != m_stages) {
        for (qsizetype i = 0; i < next.size(); ++i) {
            m_stageColumn->removeWidget(next.at(i));
            m_stageColumn->insertWidget(int(i), next.at(i));
        }
        m_stages = next;
    }
}

StageRowView *JobTimeline::stageView(JobStage::ID id) const
{
    for (StageRowView *view : m_stages) {
        if (view->row().id == id)
            return view;
    }
    return nullptr;
}

void JobTimeline::followClock() { m_seconds.setActive(m_model.active && isOnScreen(this)); }

void JobTimeline::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_onScreen.follow();
    followClock();
}

void JobTimeline::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_seconds.setActive(false);
}

} // namespace talvo
