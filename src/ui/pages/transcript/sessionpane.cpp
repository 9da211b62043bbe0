#include "ui/pages/transcript/sessionpane.h"

#include "core/feed/livesession.h"
#include "core/models/jobwatch.h"
#include "core/models/transcriptmodel.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/records/agentnames.h"
#include "core/records/jobrules.h"
#include "core/records/modeldefaults.h"
#include "ui/design/bones.h"
#include "ui/design/palette.h"
#include "ui/pages/transcript/sessionview.h"

#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int columnWidth = 540;

QWidget *makePlaceholder(QWidget *parent)
{
    auto *frame = new QWidget(parent);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(20, 24, 20, 0);
    auto *bones = new CardBones(2);
    bones->setMaximumWidth(columnWidth);
    row->addWidget(bones, 1, Qt::AlignTop);
    return frame;
}

} // namespace

QString SessionPane::metaLine(const Job &job, const FeedState &state)
{
    QStringList parts{agentDisplayName(job.agent)};
    if (job.model)
        parts.append(modelDisplayName(*job.model));
    parts.append(accountName(state, job));
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

SessionPane::SessionPane(QString jobID, QWidget *parent)
    : QWidget(parent)
    , m_jobID(std::move(jobID))
    , m_placeholder(makePlaceholder(this))
{
    setAccessibleName(tr("Session"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_placeholder, 1);
}

SessionPane::SessionPane(FeedView feed, QString jobID, Parts parts, QWidget *parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
    , m_jobID(std::move(jobID))
    , m_session(std::move(parts.session))
    , m_setLive(std::move(parts.setLive))
    , m_live(std::move(parts.live))
    , m_leaks(std::move(parts.leaks))
    , m_placeholder(makePlaceholder(this))
{
    setAccessibleName(tr("Session"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::window);
    setPalette(colours);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_placeholder, 1);
    if (!m_session)
        return;
    m_model = new TranscriptModel(*m_session, this);
    m_view = new SessionView(*m_session, *m_model, m_leaks, this);
    m_view->hide();
    column->addWidget(m_view, 1);
    m_watch = m_feed->models().watch;
    if (m_watch)
        m_watch->watch(this, m_jobID, [this](JobWatch::Changes) { refresh(); });
    refresh();
}

SessionPane::~SessionPane()
{
    deactivate();
    if (m_watch)
        m_watch->unwatch(this);
    // The view and its model read the session: they go first.
    delete m_view;
    delete m_model;
}

void SessionPane::activate()
{
    if (m_active || !m_session)
        return;
    m_active = true;
    if (m_setLive)
        m_setLive(m_session.get());
    refresh();
}

void SessionPane::deactivate()
{
    if (!m_active)
        return;
    m_active = false;
    stopLoading();
    // Another pane may have taken the feed's live session meanwhile: it stays.
    if (m_setLive && (!m_live || !m_live() || m_live() == m_session.get()))
        m_setLive(nullptr);
}

void SessionPane::refresh()
{
    if (!m_session)
        return;
    const std::optional<qsizetype> at = m_feed->store().rowOf(m_jobID);
    m_placeholder->setVisible(!at);
    m_view->setVisible(at.has_value());
    if (!at) {
        stopLoading();
        return;
    }
    const Job &job = m_feed->store().jobs().at(*at);
    const bool live = talvo::isActive(job);
    m_view->setAgent(job.agent);
    m_view->setMeta(metaLine(job, m_feed->state()));
    m_view->setLive(live);
    if (!m_active)
        return;
    // A change of the live flag starts loading afresh: one last pass once the job ends,
    // following again once it is started anew.
    if (!m_loading || m_following != live)
        load(live);
}

void SessionPane::load(bool following)
{
    stopLoading();
    m_loading = CancellationToken();
    m_following = following;
    ++m_loadsStarted;
    runDetached(m_session->run(following, *m_loading), Logger::jobs(), QStringLiteral("loading a session failed: "));
}

void SessionPane::stopLoading()
{
    if (!m_loading)
        return;
    m_loading->cancel();
    m_loading.reset();
}

} // namespace talvo
