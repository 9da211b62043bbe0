/*
 * Keeps one job's session on screen: a view over the transcript model, a problem line and a note
 * box. Control meets in refresh, which runs at construction, on activation and on each watched
 * change; it picks placeholder or session and, while the pane is active, starts the loading.
 * Loading runs detached under a cancellation token, so stopping it means cancelling that token.
 * Sending a note is a coroutine that can outlive the pane and so holds it weakly.
 */
#include "ui/pages/transcript/sessionpane.h"

#include "core/composer/tray.h"
#include "core/feed/drafts.h"
#include "core/feed/livesession.h"
#include "core/models/jobwatch.h"
#include "core/models/transcriptmodel.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "core/records/agentnames.h"
#include "core/records/conversation/chatruns.h"
#include "core/records/jobrules.h"
#include "core/records/modeldefaults.h"
#include "ui/composer/draftkeeper.h"
#include "ui/composer/messagebox.h"
#include "ui/design/actionrunner.h"
#include "ui/design/bones.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/pages/transcript/sessionview.h"

#include <QLabel>
#include <QVBoxLayout>

#include <variant>

namespace talvo {

namespace {

constexpr int columnWidth = 540;
constexpr int boxHeight = 240;
constexpr QMargins problemInsets{32, 8, 32, 0};
constexpr QMargins sessionBoxInsets{20, 8, 20, 20};

// A row holding `widget`, at most a column wide, in its middle.
QWidget *centredRow(QWidget *widget, const QMargins &insets)
{
    auto *frame = new QWidget;
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(insets);
    row->addStretch(1);
    widget->setMaximumWidth(columnWidth);
    // The stretch of 1000 against 1 gives the widget nearly all the width until it reaches its
    // maximum; the side stretches share what is left. In 636 of inner width the widget takes 540
    // and each side 48.
    row->addWidget(widget, 1000);
    row->addStretch(1);
    return frame;
}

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
    // Empty names are dropped before joining, so no separator stands beside a gap.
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
    , m_actions(std::move(parts.actions))
    , m_onBack(std::move(parts.onBack))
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
    // Without a session the view, box and watch stay null, which is why refresh and activate
    // return early on a missing session.
    if (!m_session)
        return;
    m_model = new TranscriptModel(*m_session, this);
    m_view = new SessionView(*m_session, *m_model, m_leaks, this);
    m_view->hide();
    column->addWidget(m_view, 1);

    m_problem = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::errorText);
    m_problem->setWordWrap(true);
    m_problemRow = centredRow(m_problem, problemInsets);
    m_problemRow->hide();
    column->addWidget(m_problemRow);
    // A tray made here is a child of the pane, and the box refers to it.
    Tray *tray = parts.composer.tray ? parts.composer.tray : new Tray(this);
    m_box = new MessageBox(*tray);
    m_box->setMaximumBoxHeight(boxHeight);
    m_box->setAttachments(false);
    m_box->setWorking(false);
    m_box->setOnEscape([this] {
        if (m_onBack)
            m_onBack();
    });
    connect(m_box, &MessageBox::sendRequested, this, &SessionPane::sendNote);
    m_boxRow = centredRow(m_box, sessionBoxInsets);
    m_boxRow->hide();
    column->addWidget(m_boxRow);
    if (parts.composer.drafts)
        m_box->keepDraft(Drafts::taskKey(m_jobID), *parts.composer.drafts, m_feed->clock());

    // Watching starts once the widgets exist, because refresh touches them. The pane is not active
    // yet, so the first refresh shows the job but loads nothing.
    m_watch = m_feed->models().watch;
    if (m_watch)
        m_watch->watch(this, m_jobID, [this](JobWatch::Changes) { refresh(); });
    refresh();
}

SessionPane::~SessionPane()
{
    // Loading is cancelled and the live session released while m_session still exists.
    deactivate();
    if (m_watch)
        m_watch->unwatch(this);
    // The view and its model read the session: they go first. The box goes before a tray
    // of the pane's own.
    delete m_view;
    delete m_model;
    delete m_box;
}

void SessionPane::activate()
{
    if (m_active || !m_session)
        return;
    // The flag is set first, since refresh loads only in an active pane, and the session becomes
    // the feed's live one before its loading starts.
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
    m_boxRow->setVisible(at.has_value());
    m_problemRow->setVisible(at && !m_problem->text().isEmpty());
    // The pane stays active while its job is absent, so loading starts again by itself when a
    // later refresh finds the job.
    if (!at) {
        stopLoading();
        return;
    }
    const Job &job = m_feed->store().jobs().at(*at);
    // The namespace is spelled out because the pane's own isActive would hide the function for
    // jobs.
    const bool live = talvo::isActive(job);
    m_view->setAgent(job.agent);
    m_view->setMeta(metaLine(job, m_feed->state()));
    m_view->setLive(live);
    m_box->setPlaceholder(tr("Tell %1…").arg(agentDisplayName(job.agent)));
    m_box->setLabel(tr("Tell Talvo about %1").arg(displayTitle(job)));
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
    // Each load has its own token, so cancelling the previous one does not touch it.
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

void SessionPane::sendNote()
{
    if (m_sending)
        return;
    const std::variant<QString, MessageRefusal> checked = messageToSend(m_box->text());
    // A message that is too long gets a sentence; another refusal leaves the box as it is, without
    // a word.
    if (const auto *refusal = std::get_if<MessageRefusal>(&checked)) {
        if (*refusal == MessageRefusal::tooLong)
            setProblem(tr("Keep your message under 2,000 characters."));
        return;
    }
    // Set before the action starts, so a second send request is dropped until the coroutine clears
    // it.
    m_sending = true;
    m_box->setEnabled(false);
    runAction(nullptr, nullptr,
              [pane = QPointer<SessionPane>(this), actions = m_actions, text = std::get<QString>(checked)] {
                  return sending(pane, actions, text);
              });
}

// Static, with its arguments by value: the coroutine's frame owns them across the wait, and the
// pane may be gone when it resumes.
QCoro::Task<> SessionPane::sending(QPointer<SessionPane> pane, TaskActions actions, QString text)
{
    std::optional<QString> failure;
    try {
        co_await actions.message(std::move(text));
    } catch (const Error &error) {
        // An Error becomes the sentence shown to the user. Another exception only unlocks the box
        // here and goes on to the caller.
        failure = error.sentence();
    } catch (...) {
        if (pane) {
            pane->m_sending = false;
            pane->m_box->setEnabled(true);
        }
        throw;
    }
    if (!pane)
        co_return;
    pane->m_sending = false;
    pane->m_box->setEnabled(true);
    if (failure) {
        // The note and its draft stay, to be sent again.
        pane->setProblem(failure);
        co_return;
    }
    // The text is cleared before the flush, so that what the keeper writes is the empty note.
    pane->m_box->setText(QString());
    // The sent note's draft goes now, not after the typing pause: it must not come back.
    if (DraftKeeper *keeper = pane->m_box->draftKeeper())
        keeper->flush();
    pane->setProblem(std::nullopt);
}

void SessionPane::setProblem(const std::optional<QString> &problem)
{
    showProblem(*m_problem, problem);
    // The view is asked relative to the pane, so this works while the pane itself is hidden. With
    // the job absent the row stays hidden, and refresh shows it later if the label still has text.
    m_problemRow->setVisible(problem.has_value() && m_view->isVisibleTo(this));
}

} // namespace talvo
