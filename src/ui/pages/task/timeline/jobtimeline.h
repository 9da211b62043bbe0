#pragma once

// The job's stages on a rail, with the job's clock above them: per stage its mark, title,
// time, live step, detail or merge link, note, failure reason, and under work, check and
// publish a box of what the agent did, the check commands, or the secret scan and what went
// out. Everything comes from one TimelineModel; rows are keyed by stage id and change in
// place. While the job is active and the view on screen, the shared clock's second builds
// the model again; a finished job's view holds no timer.

#include "core/records/job.h"
#include "core/records/transcript/jobfacts.h"
#include "core/records/transcript/timelinemodel.h"
#include "ui/design/animationclock.h"
#include "ui/design/onscreen.h"

#include <QDateTime>
#include <QUrl>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace talvo {

class BasisLine;
class StageRowView;
class PageSection;
class TimeTrack;

class JobTimeline : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using Opener = std::function<void(const QUrl &)>;

    explicit JobTimeline(QWidget *parent = nullptr);
    ~JobTimeline() override;

    using QWidget::update;
    void update(const Job &job, const std::optional<JobFacts> &facts, const std::optional<QString> &mode, bool needs);
    void setFirst(bool first);
    // Behind the finished work's tool counts; none leaves them as plain text.
    void setOnSession(std::function<void()> onSession);
    // Tests move time and catch opened links.
    void setClock(Clock clock) { m_now = std::move(clock); }
    void setOpener(Opener opener) { m_open = std::move(opener); }

    // One tick: the model again at the clock's moment.
    void tick();
    bool isTicking() const { return m_seconds.isActive(); }

    const TimelineModel &model() const { return m_model; }
    PageSection *section() const { return m_section; }
    TimeTrack *track() const { return m_track; }
    StageRowView *stageView(JobStage::ID id) const;
    QList<StageRowView *> stageViews() const { return m_stages; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void apply();
    void followClock();

    Job m_job;
    std::optional<JobFacts> m_facts;
    std::optional<QString> m_mode;
    bool m_needs = false;
    std::function<void()> m_onSession;
    Clock m_now = [] { return QDateTime::currentDateTimeUtc(); };
    Opener m_open;
    TimelineModel m_model;

    PageSection *m_section;
    TimeTrack *m_track;
    BasisLine *m_basis;
    QWidget *m_stageList;
    QVBoxLayout *m_stageColumn;
    QList<StageRowView *> m_stages;
    ClockSubscription m_seconds;
    OnScreenWatch m_onScreen{this, [this] { followClock(); }};
};

} // namespace talvo
