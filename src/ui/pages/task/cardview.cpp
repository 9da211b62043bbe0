/*
 * Shows one task as a card and keeps it in step with the feed. A change of the job, the
 * half-minute clock or a newly handed task leads to refresh(), which builds a Face, the values the
 * card shows, and apply() lays out and repaints only when they differ from the last. placesAt()
 * works out the vertical positions for the height, the child widgets and the painting alike, so
 * that the three agree. A decision waiting on the user is shown in a child view; its answers go
 * through a TaskPageState, whose changes come back to the card.
 */
#include "ui/pages/task/cardview.h"

#include "core/app/chatstate.h"
#include "core/models/jobwatch.h"
#include "core/platform/error.h"
#include "core/platform/reducemotion.h"
#include "core/records/agentnames.h"
#include "core/records/characters.h"
#include "core/records/jobrules.h"
#include "core/records/taskfacts.h"
#include "core/records/transcript/jobfacts.h"
#include "ui/design/actionrunner.h"
#include "ui/design/agentmark.h"
#include "ui/design/arrivingsaid.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/focusinview.h"
#include "ui/design/fonts.h"
#include "ui/design/jobcardlines.h"
#include "ui/design/laidline.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/roundedfill.h"
#include "ui/design/spokensentences.h"
#include "ui/design/stagebar.h"
#include "ui/design/taskmenu.h"
#include "ui/design/textbutton.h"
#include "ui/design/workmarkview.h"
#include "ui/pages/task/stopbutton.h"
#include "ui/pages/task/taskdecisionview.h"
#include "ui/pages/task/taskpagestate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

namespace talvo {

namespace {

const QString separator = QStringLiteral(" · ");

constexpr int cardMarkWidth = 16;
constexpr int cardHeaderGap = 10; // between the header's parts
constexpr int placeIndent = cardMarkWidth + cardHeaderGap; // under the title
constexpr int dotSide = 8;
constexpr int dotShift = 18; // into the padding, left of the header
constexpr int stopInset = 14;
constexpr int resultGap = 8;

QFont markFont() { return systemFont(13, QFont::DemiBold); }
QFont cardTitleFont() { return systemFont(15, QFont::DemiBold); }
QFont ageFont() { return systemFont(12); }
QFont placeFont() { return systemFont(13); }
QFont statusFont() { return systemFont(13); }
QFont smallFont() { return systemFont(12); }
QFont badgeFont() { return systemFont(12, QFont::Medium); }

int lineHeight(const QFont &font) { return QFontMetrics(font).height(); }

// Null when the feed holds nothing extra for the job. The pointer leads into the state's own
// table, so use it at once and do not keep it across a change of the feed.
const RunnerJobExtras *extrasOf(const FeedState &state, const QString &job)
{
    const auto held = state.permissions.extras.constFind(job);
    return held == state.permissions.extras.cend() ? nullptr : &*held;
}

// The card's "Later": its outcome shows on the card, which stays free meanwhile.
QCoro::Task<> puttingOff(QPointer<TaskPageState> state, TaskActions actions)
{
    std::optional<QString> failure;
    try {
        const bool putOff = co_await actions.later();
        Q_UNUSED(putOff);
    } catch (const Error &error) {
        failure = error.sentence();
    }
    // The card, and with it the state, may be gone by the time the call returns. After a success
    // `failure` is empty, so an earlier problem is cleared too.
    if (state)
        state->setProblem(std::move(failure));
}

// The width of a line of text in whole pixels, as QFontMetrics gives it. A running card's
// sheen repaints its status line on every frame: its lines are kept laid out.
int advanceOf(const QString &text, const QFont &font) { return qRound(LaidLine::of(text, font)->advance()); }

// One line of text from `left`, cut with the trailing fade where it would pass `right`.
void paintLine(QPainter &painter, const QFont &font, const QPen &pen, int left, int top, int right, const QString &text)
{
    const int height = lineHeight(font);
    // A right edge left of `left` gives an empty frame rather than a negative width.
    const QRect frame(left, top, std::max(0, right - left), height);
    const std::shared_ptr<const LaidLine> line = LaidLine::of(text, font);
    const int advance = qRound(line->advance());
    const auto draw = [&](QPainter &p) {
        p.setPen(pen);
        line->draw(p, QRect(left, top, advance + 1, height));
    };
    // The line is drawn at its full length either way. With 200 pixels of room, a line of 180 is
    // drawn as it is and one of 300 goes through the fade.
    if (advance <= frame.width())
        draw(painter);
    else
        paintEdgeFaded(painter, frame, draw);
}

} // namespace

QString TaskCardView::placeLine(const Job &job, const FeedState &state)
{
    QStringList parts{agentDisplayName(job.agent), accountName(state, job)};
    const auto extras = state.permissions.extras.constFind(job.id);
    if (extras != state.permissions.extras.cend() && extras->runsOn)
        parts.append(tr("on %1’s computer").arg(upperFirst(extras->runsOn->owner)));
    // Only the last part of the path is shown: "group/site" and "group/site/" both give "site",
    // and an empty repo adds nothing.
    const QStringList repo = job.repo.split(u'/', Qt::SkipEmptyParts);
    if (!repo.isEmpty())
        parts.append(repo.last());
    // An empty name would otherwise leave two separators side by side.
    parts.removeAll(QString());
    return parts.join(separator);
}

// The status decides which of the optional parts are filled. The rest keep their defaults, and
// layout and painting test for them.
TaskCardView::Face TaskCardView::faceOf(const GroupTask &task, const Job &job, const FeedState &state,
                                        const QDateTime &now)
{
    Face face;
    face.agent = job.agent;
    face.title = displayTitle(job);
    face.age = TaskFacts::ageText(job, now);
    // New work comes before a waiting decision: a task that is both gets the dot for new work.
    if (task.fresh)
        face.dot = WorkMark::newWork;
    else if (task.status == WorkStatus::needs)
        face.dot = WorkMark::needs;
    face.place = placeLine(job, state);
    face.status = task.status;
    face.statusText = statusLine(job);
    face.live = isActive(job);
    face.word = WorkList::statusWord(task);
    switch (task.status) {
    case WorkStatus::running:
        // A queued job counts as running work, but nothing moves on its card yet.
        face.sheen = job.status != Job::Status::queued;
        // A single round is not worth a count. With three rounds and no current one known, the
        // text is "Round 1 of 3".
        if (job.rounds && *job.rounds >= 2)
            face.round = tr("Round %1 of %2").arg(job.round.value_or(1)).arg(*job.rounds);
        break;
    case WorkStatus::needs:
        face.badge = statusBadge(job);
        face.decides = TaskDecision::isPending(job, extrasOf(state, job.id));
        break;
    case WorkStatus::done:
        // The link stands on the result's line, so without a result no pull request is offered
        // either.
        face.result = TaskFacts::resultLine(job);
        if (face.result)
            face.pullRequest = gitHubWebURL(job.published);
        break;
    }
    return face;
}

// Members initialise in the order they are declared. m_id has to come before m_task, which takes
// the task over by move, and m_stages after it, since it reads the job from m_task.
TaskCardView::TaskCardView(GroupTask task, FeedView feed, ChatState &state, Actions actions, std::function<void()> open,
                           QWidget *parent)
    : ControlButton(parent)
    , m_id(task.job.job ? task.job.job->id : QString())
    , m_task(std::move(task))
    , m_feed(std::move(feed))
    , m_state(state)
    , m_actions(std::move(actions))
    , m_open(std::move(open))
    , m_link(new TextButton(tr("Open PR"), badgeFont(), Palette::textSecondary, this))
    , m_problem(makeProblemLabel(this))
    , m_stages(new StageBar(m_task.job.job ? *m_task.job.job : Job(), false, this))
    , m_decisionState(new TaskPageState(this))
    , m_decision(nullptr)
    , m_ageTick(this, AnimationClock::Rate::halfMinute, [this] { refresh(); })
    , m_sheenTick(this, AnimationClock::Rate::frame, [this] {
        // Only the words under the band change: the round beside them stays as painted.
        if (m_face.sheen)
            update(m_sheenArea.isEmpty() ? QRect(0, placesAt(width()).status, width(), lineHeight(statusFont()))
                                         : m_sheenArea);
    })
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_open)
            m_open();
    });

    m_link->hide();
    connect(m_link, &TextButton::clicked, this, [this] {
        if (m_face.pullRequest)
            openWebLink(this, *m_face.pullRequest);
    });
    // An action can show or hide this label by itself, without going through relayout(); the
    // filter lets the card take its new height then.
    m_problem->installEventFilter(this);

    // Without a way to stop the job there is no button, so m_stop stays null and has to be tested
    // wherever it is used.
    if (m_actions.stopJob) {
        m_stop = new StopButton(this);
        m_stop->hide();
        // The button's focus events do not reach the card's own handlers, yet they decide whether
        // the button stays.
        m_stop->installEventFilter(this);
        // The inner function holds copies of the callback and the id, so it does not reach back
        // into the card when it runs.
        connect(m_stop, &StopButton::clicked, this,
                [this] { runAction(m_stop, m_problem, [stop = m_actions.stopJob, id = m_id] { return stop(id); }); });
    }
    // The setting can change while the card is on screen, and the sheen has to start or stop with
    // it.
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, &TaskCardView::followClocks);
    connect(m_decisionState, &TaskPageState::changed, this, [this] {
        if (m_decision)
            m_decision->update(m_decision->shown(), m_decisionState->busy());
        // An answer that failed was not given: nothing to confirm once the decision goes.
        if (!m_decisionState->busy() && m_decisionState->problem())
            m_picked.reset();
        // The line also tells a failed stop: only a change of the decision's sentence is told.
        if (m_decisionState->problem() != m_decisionProblem) {
            m_decisionProblem = m_decisionState->problem();
            m_problem->setText(m_decisionProblem.value_or(QString()));
            m_problem->setVisible(m_decisionProblem.has_value());
        }
        relayout();
    });

    // The card listens for its own job alone, by id.
    m_watch = m_feed.models().watch;
    if (m_watch)
        m_watch->watch(this, m_id, [this](JobWatch::Changes) { refresh(); });
    // Fills the face before the card is first measured or painted.
    refresh();
}

TaskCardView::~TaskCardView()
{
    // The watch holds a function that captures this card, so it has to be dropped before the card
    // goes.
    if (m_watch)
        m_watch->unwatch(this);
}

TaskMenu *TaskCardView::menu() const { return m_menu; }

// m_id stays what the constructor made it, so the task handed in has to be about the same job.
void TaskCardView::setTask(const GroupTask &task)
{
    if (task == m_task)
        return;
    m_task = task;
    refresh();
}

void TaskCardView::refresh()
{
    JobRow row;
    // The feed's row is preferred to the one handed in with the task, which may be older.
    if (const std::optional<qsizetype> at = m_feed.store().rowOf(m_id))
        row = m_feed.store().jobs().row(*at);
    else
        row = m_task.job.job; // gone from the feed: the row as last handed
    // With no row from either place the card keeps the face it has.
    if (!row)
        return;
    // A finished task hides the stage bar, so there is nothing to bring up to date.
    if (m_task.status != WorkStatus::done)
        m_stages->setJob(*row, m_task.status == WorkStatus::needs);
    // The order counts: showDecision() reads the status and the pending flag from the new face,
    // and the spoken text below reads both the face and the decision.
    apply(faceOf(m_task, *row, m_feed.state(), m_feed.now()));
    showDecision(*row);
    // Read again while focused only when its words change: the age alone moves every minute.
    const QString said = spoken(false);
    if (said != m_said) {
        m_said = said;
        spokenNameChanged();
    }
}

QString TaskCardView::spokenName() const { return spoken(true); }

QString TaskCardView::spoken(bool withAge) const
{
    // The confirmation comes first, so that a card taking the keys from its decision says what was
    // answered before it says how the task stands.
    QStringList parts{m_confirmation.value_or(QString()),
                      tr("%1, %2", "a task's title, then its state").arg(m_face.title, m_face.word)};
    switch (m_face.status) {
    case WorkStatus::running:
        parts << m_face.statusText << m_face.round.value_or(QString());
        break;
    // A state line that is empty or repeats the badge is not read twice: "Blocked" with "Blocked"
    // gives "Blocked", while "Blocked" with "No access" gives "Blocked: No access".
    case WorkStatus::needs:
        // The decision in place reads what it asks and what it allows; else the badge and why.
        if (m_card && m_decision->card())
            parts << m_decision->card()->accessibleName();
        else if (m_face.statusText.isEmpty() || m_face.statusText == m_face.badge.label)
            parts << m_face.badge.label;
        else
            parts << tr("%1: %2", "a task's badge, then its state line").arg(m_face.badge.label, m_face.statusText);
        break;
    case WorkStatus::done:
        parts << m_face.result.value_or(QString());
        break;
    }
    if (withAge)
        parts << m_face.age;
    parts << m_face.place;
    return spokenSentences(parts);
}

void TaskCardView::showDecision(const Job &job)
{
    // The choice is made afresh on each refresh, so a decision that is no longer pending does not
    // linger.
    m_card.reset();
    if (m_face.status == WorkStatus::needs && m_face.decides) {
        const FeedState &state = m_feed.state();
        const TaskDecision::Inputs inputs{extrasOf(state, job.id),
                                          TaskDecision::usableShares(state.sharing.shares, job), false, QLocale(),
                                          QTimeZone::systemTimeZone()};
        m_card = TaskDecision::chooseCard(job, inputs);
    }
    // The decision view is built the first time one is needed. After that it is kept, and handed
    // an empty value when there is nothing to decide.
    if (!m_card && !m_decision)
        return;
    if (!m_decision) {
        m_decision = new TaskDecisionView(m_actions.leaks ? m_actions.leaks() : Leaks(), this);
        m_decision->setBare(true);
        connect(m_decision, &TaskDecisionView::chosen, this, &TaskCardView::answer);
        connect(m_decision, &TaskDecisionView::laterRequested, this, &TaskCardView::later);
    }
    std::optional<TaskDecisionView::Shown> shown;
    if (m_card)
        shown = TaskDecisionView::Shown::of(*m_card);
    // The decision answered from the keys goes: the card takes them before it does, in one
    // move, reading first what was answered and then the task as it stands now.
    if (!shown && m_decision->shown() && ControlButton::keysWithin(m_decision)) {
        // The confirmation has to be worked out here, while the view still holds the decision and
        // m_picked its answer: both are cleared further down.
        m_confirmation = confirmation(*m_decision->shown());
        // Stored before the focus moves, so that refresh() finds the same words afterwards and
        // does not have them read a second time.
        m_said = spoken(false);
        handFocusQuietly(*this);
    }
    // A label kept past its decision could be confirmed as the answer to the next one.
    if (!shown)
        m_picked.reset();
    // Compared before the update, which hands the view its new value.
    const bool changed = shown != m_decision->shown();
    m_decision->update(shown, m_decisionState->busy());
    if (changed)
        relayout();
}

// Made anew for each use; without a maker the actions are empty.
TaskActions TaskCardView::taskActions() const
{
    return m_actions.taskActions ? m_actions.taskActions(m_id) : TaskActions();
}

void TaskCardView::answer(const CardOption &option)
{
    if (!m_decision)
        return;
    // Kept before the answer is sent: a failure clears it through the state's change, and a label
    // stored after that would stay as if the answer had been given.
    m_picked = option.label;
    m_decision->answerShown(*m_decisionState, taskActions(), option);
}

// Without a finished record of the permission it falls back on the label picked here, and with
// neither there is nothing to confirm, as when the decision was settled elsewhere.
std::optional<QString> TaskCardView::confirmation(const TaskDecisionView::Shown &answered) const
{
    // A permission's receipt names what was allowed, as the feed recorded it, whoever answered.
    const std::optional<QString> permission = answered.decision ? answered.decision->permission : std::nullopt;
    if (permission) {
        // The job has to match as well as the permission's id, and a record not yet done does not
        // count.
        for (const PermissionRecord &record : m_feed.state().permissions.history) {
            if (record.job == m_id && record.permission.id == *permission && record.done)
                return record.receiptText();
        }
    }
    if (!m_picked)
        return std::nullopt;
    // Picking "Use the first plan" is read as "You chose: Use the first plan".
    return tr("You chose: %1", "what the user answered on a task's card").arg(*m_picked);
}

void TaskCardView::later()
{
    // No button or label is handed over, since the outcome travels through the state. puttingOff()
    // takes its arguments by value, so they live as long as the call does, even if the card goes
    // first.
    runAction(nullptr, nullptr, [state = QPointer<TaskPageState>(m_decisionState), actions = taskActions()] {
        return puttingOff(state, actions);
    });
}

bool TaskCardView::decisionShown() const { return m_decision && m_decision->shown().has_value(); }

// Needs the decision view to exist, which callers make sure of by way of decisionShown(). A view
// whose height does not depend on its width, or that answers with a negative height, gives its
// size hint instead.
int TaskCardView::decisionHeight(int width) const
{
    const int height = m_decision->hasHeightForWidth() ? m_decision->heightForWidth(width) : -1;
    return height >= 0 ? height : m_decision->sizeHint().height();
}

void TaskCardView::relayout()
{
    // Asking for new geometry makes the layout around the card run again, so it is done only when
    // the height really differs. The children are placed regardless, as parts can move within the
    // same height.
    if (heightForWidth(width()) != height())
        updateGeometry();
    placeChildren();
    update();
}

void TaskCardView::apply(Face face)
{
    // The clock and the feed call this again and again; an equal face costs neither a layout nor a
    // repaint.
    if (face == m_face)
        return;
    ++m_faceChanges;
    m_face = std::move(face);
    m_stages->setVisible(m_face.status != WorkStatus::done);
    m_link->setVisible(m_face.pullRequest.has_value());
    if (m_face.pullRequest)
        m_link->setToolTip(m_face.pullRequest->toString());
    // The new face may have ended the job or its sheen, so the button and the clocks are settled
    // here, before the children are placed.
    showStop();
    followClocks();
    const int height = heightForWidth(width());
    if (height != this->height())
        updateGeometry();
    placeChildren();
    update();
}

// Walks down the card, adding each part's height and gap to y. A part the card does not have keeps
// a value below zero, and the callers take that to mean there is nothing to place.
TaskCardView::Places TaskCardView::placesAt(int width) const
{
    Places at;
    int y = insets.top();
    at.header = y;
    y += std::max(lineHeight(cardTitleFont()), cardMarkWidth) + Metrics::tightGap;
    at.place = y;
    y += lineHeight(placeFont());
    // Asks whether the label itself was hidden, not whether it is visible: inside a card not yet
    // on screen nothing is visible, and the height would come out too small.
    const bool problem = !m_problem->isHidden() && !m_problem->text().isEmpty();
    // At least one pixel, so that a card narrower than its insets does not ask its children for
    // the height at a negative width.
    const int inner = std::max(1, width - insets.left() - insets.right());
    const int problemHeight = problem ? m_problem->heightForWidth(inner) : 0;
    switch (m_face.status) {
    case WorkStatus::running:
        y += 14;
        at.status = y;
        y += lineHeight(statusFont());
        y += 16;
        at.stages = y;
        y += StageBar::thickness;
        break;
    case WorkStatus::needs:
        y += 16;
        at.hairline = y;
        // One pixel for the hairline and 14 below it: with the hairline at 60, what follows starts
        // at 75.
        y += 1 + 14;
        if (decisionShown()) {
            at.decision = y;
            y += decisionHeight(inner);
        } else {
            at.status = y;
            y += lineHeight(badgeFont()) + Metrics::tightGap;
            at.statusLine = y;
            y += lineHeight(statusFont());
        }
        // Here the problem stands between the decision and the stage bar, next to what it is
        // about. The other states get theirs at the foot, after the switch.
        if (problem) {
            y += resultGap;
            at.problem = y;
            y += problemHeight;
        }
        y += 16;
        at.stages = y;
        y += StageBar::thickness;
        break;
    case WorkStatus::done:
        // Without a result the card ends under the place line.
        if (m_face.result) {
            y += 12;
            at.status = y;
            // The link can be taller than the text beside it; the taller of the two sets the row.
            y += std::max(lineHeight(smallFont()), m_face.pullRequest ? m_link->sizeHint().height() : 0);
        }
        break;
    }
    // Still below zero means the switch has not placed the problem, so its height is counted once.
    if (problem && at.problem < 0) {
        y += resultGap;
        at.problem = y;
        y += problemHeight;
    }
    at.height = y + insets.bottom();
    return at;
}

int TaskCardView::heightForWidth(int width) const { return placesAt(width).height; }

QSize TaskCardView::sizeHint() const { return {360, heightForWidth(360)}; }

void TaskCardView::placeChildren()
{
    const Places at = placesAt(width());
    const int inner = std::max(1, width() - insets.left() - insets.right());
    if (at.stages >= 0)
        m_stages->setGeometry(insets.left(), at.stages, inner, StageBar::thickness);
    // The link follows the text but stays inside the card. If the insets were 16, a card 300 wide
    // and a link 60 wide would give a limit of 224: a result of 100 puts the link at 124 (16 + 100
    // + 8), and one of 250 leaves it at 224, with the text faded before it.
    if (m_face.pullRequest && m_face.result) {
        const int textWidth = QFontMetrics(smallFont()).horizontalAdvance(*m_face.result);
        const QSize link = m_link->sizeHint();
        const int left = std::min(insets.left() + textWidth + resultGap, width() - insets.right() - link.width());
        m_link->setGeometry(left, at.status + (lineHeight(smallFont()) - link.height()) / 2, link.width(),
                            link.height());
    }
    if (at.decision >= 0)
        m_decision->setGeometry(insets.left(), at.decision, inner, decisionHeight(inner));
    if (at.problem >= 0)
        m_problem->setGeometry(insets.left(), at.problem, inner, m_problem->heightForWidth(inner));
    // Placed even while hidden, so that it is in its corner the moment it is shown.
    if (m_stop)
        m_stop->move(width() - stopInset - StopButton::side, stopInset);
}

void TaskCardView::showStop()
{
    if (!m_stop)
        return;
    const QWidget *focused = QApplication::focusWidget();
    // Focus on a child counts too. Otherwise moving from the card to the stop button by keyboard
    // would hide the button just reached.
    const bool focus = focused && (focused == this || isAncestorOf(focused));
    const bool shown = m_face.live && (m_hover.isHovering() || focus);
    // Compared with the button's own hidden flag, which holds even while the card is off screen.
    if (shown == !m_stop->isHidden())
        return;
    m_stop->setVisible(shown);
    update(); // the age gives the button its place
}

void TaskCardView::followClocks()
{
    // Off screen neither clock runs. The frame clock also needs a sheen to move and motion not to
    // be reduced, since it asks for a repaint on each frame.
    const bool onScreen = isOnScreen(this);
    m_ageTick.setActive(onScreen);
    m_sheenTick.setActive(onScreen && m_face.sheen && !ReduceMotion::shared().isOn());
}

void TaskCardView::paintHeader(QPainter &painter, const Places &at)
{
    const int left = insets.left();
    const int right = width() - insets.right();
    const int headerHeight = std::max(lineHeight(cardTitleFont()), cardMarkWidth);
    if (m_face.dot) {
        const QRectF dot(left - dotShift, at.header + (headerHeight - WorkMarkView::side) / 2.0, WorkMarkView::side,
                         WorkMarkView::side);
        // The shift puts the centre of the rectangle 4 pixels right of left - 18, whatever the
        // mark's full side, so that a dot of 8 centred there starts exactly at left - 18.
        paintWorkMark(painter, dot.translated(-(WorkMarkView::side - dotSide) / 2.0, 0), *m_face.dot, dotSide);
    }
    // The mark is centred in a column of fixed width, so the title starts at the same place
    // however large the mark is.
    const qreal markSide = std::min<qreal>(cardMarkWidth, agentMarkSide(markFont()));
    paintAgentMark(
        painter,
        QRectF(left + (cardMarkWidth - markSide) / 2, at.header + (headerHeight - markSide) / 2, markSide, markSide),
        m_face.agent, Palette::textTertiary);

    // The age gives way to the stop button over the same corner.
    int titleRight = right;
    if (!m_stop || m_stop->isHidden()) {
        const QFontMetrics age(ageFont());
        const int ageWidth = age.horizontalAdvance(m_face.age);
        painter.setFont(ageFont());
        painter.setPen(Palette::textTertiary);
        painter.drawText(QRect(right - ageWidth, at.header, ageWidth, headerHeight),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_face.age);
        titleRight = right - ageWidth - cardHeaderGap;
    } else {
        // The title ends before the button instead, so it can fade a little earlier while the
        // button is shown.
        titleRight = m_stop->x() - cardHeaderGap;
    }
    const int titleTop = at.header + (headerHeight - lineHeight(cardTitleFont())) / 2;
    paintLine(painter, cardTitleFont(), QPen(Palette::text), left + placeIndent, titleTop, titleRight, m_face.title);
    paintLine(painter, placeFont(), QPen(Palette::textTertiary), left + placeIndent, at.place, right, m_face.place);
}

void TaskCardView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect());
    // A sheen's or a stage bar's frame repaints a strip well inside the card.
    fillRounded(painter, box, radius, m_hover.mix(Palette::card, Palette::raised), event->region().boundingRect());

    const Places at = placesAt(width());
    const int left = insets.left();
    const int right = width() - insets.right();
    // A sheen's tick repaints only the status line: the header's lines are not laid out again
    // unless the region reaches them.
    if (event->region().intersects(QRect(0, 0, width(), at.place + lineHeight(placeFont()))))
        paintHeader(painter, at);

    switch (m_face.status) {
    case WorkStatus::running: {
        int statusRight = right;
        const int statusWidth = advanceOf(m_face.statusText, statusFont());
        if (m_face.round) {
            const int roundWidth = advanceOf(*m_face.round, smallFont()) + 1;
            // The round follows the status text, but never passes the right edge. Between 16 and
            // 344, with a round 70 wide, a status of 120 puts it at 146 (16 + 120 + 10); one of
            // 300 leaves it at 274, and the status then fades out by 264.
            const int roundLeft = std::min(left + statusWidth + cardHeaderGap, right - roundWidth);
            const QRect round(roundLeft, at.status, roundWidth, lineHeight(statusFont()));
            if (event->region().intersects(round)) {
                painter.setPen(Palette::textTertiary);
                LaidLine::of(*m_face.round, smallFont())->draw(painter, round);
            }
            statusRight = roundLeft - cardHeaderGap;
        }
        // Kept for the frame clock, which repaints just this area. Until the first paint has set
        // it, the clock repaints the full width of the line.
        m_sheenArea = QRect(left, at.status, std::max(0, statusRight - left), lineHeight(statusFont()));
        QPen pen(Palette::textSecondary);
        // The band spans the visible text alone and takes its position from the current time, so
        // no phase is stored between frames. With motion reduced the line is drawn in the plain
        // text colour, still apart from a queued job's secondary one.
        if (m_face.sheen && !ReduceMotion::shared().isOn()) {
            const int textWidth = std::min(statusRight - left, statusWidth);
            pen = QPen(QBrush(Sheen::band(left, textWidth, QDateTime::currentDateTimeUtc())), 1);
        } else if (m_face.sheen) {
            pen = QPen(Palette::text);
        }
        // The stage bar's pulse repaints the card under it: the line is drawn only where asked.
        if (event->region().intersects(m_sheenArea))
            paintLine(painter, statusFont(), pen, left, at.status, statusRight, m_face.statusText);
        break;
    }
    case WorkStatus::needs: {
        painter.fillRect(QRect(left, at.hairline, right - left, 1), Palette::white05);
        if (at.decision >= 0)
            break; // the decision draws itself
        const QColor badge = m_face.badge.tone == JobBadgeTone::bad ? Palette::errorText : Palette::orange;
        paintLine(painter, badgeFont(), QPen(badge), left, at.status, right, m_face.badge.label);
        paintLine(painter, statusFont(), QPen(Palette::textSecondary), left, at.statusLine, right, m_face.statusText);
        break;
    }
    case WorkStatus::done:
        if (m_face.result) {
            // Reads where placeChildren() put the link, so the children have to be placed before
            // the card is painted. The text ends 4 pixels short of it.
            const int resultRight = m_face.pullRequest ? m_link->x() - resultGap / 2 : right;
            paintLine(painter, smallFont(), QPen(Palette::textTertiary), left, at.status, resultRight, *m_face.result);
        }
        break;
    }
    // Painted last, so that it lies over the card's fill and text.
    paintFocusRing(painter, box, radius);
}

void TaskCardView::resizeEvent(QResizeEvent *event)
{
    ControlButton::resizeEvent(event);
    placeChildren();
}

void TaskCardView::enterEvent(QEnterEvent *event)
{
    ControlButton::enterEvent(event);
    // Set before showStop(), which reads it.
    m_hover.setHovering(true);
    showStop();
}

void TaskCardView::leaveEvent(QEvent *event)
{
    ControlButton::leaveEvent(event);
    m_hover.setHovering(false);
    showStop();
}

void TaskCardView::focusInEvent(QFocusEvent *event)
{
    ControlButton::focusInEvent(event);
    showStop();
}

void TaskCardView::focusOutEvent(QFocusEvent *event)
{
    ControlButton::focusOutEvent(event);
    // Qt has already moved the focus when this event comes, so focus that went to a child of the
    // card keeps the button in view.
    showStop();
    // What was answered is read once, as the card takes the keys; off the focus the change is silent.
    if (m_confirmation) {
        // Cleared before the words are built again, or they would still begin with the
        // confirmation.
        m_confirmation.reset();
        m_said = spoken(false);
        spokenNameChanged();
    }
}

void TaskCardView::keyPressEvent(QKeyEvent *event)
{
    // The key has no pointer position to go with it, so the menu opens at the card's middle.
    if (event->key() == Qt::Key_Menu) {
        openMenu(mapToGlobal(rect().center()));
        event->accept();
        return;
    }
    ControlButton::keyPressEvent(event);
}

void TaskCardView::contextMenuEvent(QContextMenuEvent *event)
{
    openMenu(event->globalPos());
    // Accepted, so that the widget around the card does not open a menu of its own as well.
    event->accept();
}

void TaskCardView::openMenu(const QPoint &globalPos)
{
    // A menu still open is closed first, so the card has one at a time.
    if (m_menu)
        m_menu->close();
    const auto openChat = [this] { m_state.go(WindowStep::talk()); };
    // The task is opened first, and then the window's state is told which task is being renamed.
    const auto rename = [this] {
        if (m_open)
            m_open();
        m_state.setRenaming(ChatState::Renaming{m_task.id, true});
    };
    auto *menu = new TaskMenu(m_id, m_feed, m_state, m_actions, m_open, openChat, rename, this);
    // The menu is the card's child, but goes as soon as it closes, so that repeated openings do
    // not pile up until the card is deleted.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    // Returns at once, so the card goes on following the feed while the menu is open.
    menu->popup(globalPos);
}

void TaskCardView::showEvent(QShowEvent *event)
{
    ControlButton::showEvent(event);
    m_onScreen.follow();
    refresh(); // the age may have moved while hidden
    followClocks();
}

void TaskCardView::hideEvent(QHideEvent *event)
{
    ControlButton::hideEvent(event);
    // Stops the clocks; showEvent() starts them again.
    followClocks();
}

bool TaskCardView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stop && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        showStop();
    } else if (watched == m_problem && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // The label adds to the card's height or gives it back, so the layout is asked again and
        // the parts are moved.
        updateGeometry();
        placeChildren();
        update();
    }
    // The events are only looked at here and still reach the button and the label.
    return ControlButton::eventFilter(watched, event);
}

// The card has no layout of its own, so Qt sends it this event when a child asks for new geometry.
bool TaskCardView::event(QEvent *event)
{
    // The decision grew or shrank (its details opened, its answer went): the card follows.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return ControlButton::event(event);
}

// The clickable area is the rounded shape that is painted: the point (0, 0) lies in the cut corner
// and does not press the card.
bool TaskCardView::hitButton(const QPoint &pos) const
{
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius, radius);
    return card.contains(QPointF(pos));
}

} // namespace talvo
