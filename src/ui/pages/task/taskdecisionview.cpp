/*
 * Turns a picked option into one action run through TaskPageState, and holds the AskCard the pick
 * is made on. The update method takes what to show and remakes the card only when its face
 * differs; the card's callbacks come out as signals. A host that receives chosen can hand the
 * option to answerShown, which answers with the decision kept in m_shown.
 */
#include "ui/pages/task/taskdecisionview.h"

#include "ui/design/actionrunner.h"
#include "ui/design/askcard.h"
#include "ui/design/palette.h"
#include "ui/pages/task/taskpagestate.h"

#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr qreal cardRadius = 18;
constexpr QMargins cardInsets{18, 16, 18, 18};

// The order matters: the retry message goes out only once runHere has finished, and an exception
// from it skips the message. The actions are taken by value so that they last through both waits.
QCoro::Task<> runHereThenRetry(TaskActions actions)
{
    co_await actions.runHere();
    co_await actions.message(TaskDecision::retryMessage());
}

QCoro::Task<> useShareThenRetry(TaskActions actions, RunnerShares::Share share)
{
    // Moves the coroutine's own copy; the share is not needed afterwards.
    co_await actions.useShare(std::move(share));
    co_await actions.message(TaskDecision::retryMessage());
}

QCoro::Task<> putOff(TaskActions actions) { co_await actions.later(); }

} // namespace

void TaskDecisionView::answer(TaskPageState &state, const TaskActions &actions, const TaskCard &card,
                              const CardOption &option)
{
    const TaskDecision::Answer picked = TaskDecision::answer(card, option);
    using Kind = TaskDecision::Answer::Kind;
    // The runner's refusal shows at the card that was answered, where the user looks.
    constexpr TaskPageState::Place atCard = TaskPageState::Place::card;
    switch (picked.kind) {
    case Kind::none:
        return;
    case Kind::permission:
        // The answer names the permission shown: a newer one is never answered by mistake.
        state.run([actions, decision = picked.decision,
                   expecting = card.permission] { return actions.permission(decision, std::nullopt, expecting); },
                  atCard);
        return;
    case Kind::message:
        state.run([actions, text = picked.text] { return actions.message(text); }, atCard);
        return;
    case Kind::runHereThenRetry:
        state.run([actions] { return runHereThenRetry(actions); }, atCard);
        return;
    // A card without a share runs nothing.
    case Kind::useShareThenRetry:
        if (card.share)
            state.run([actions, share = *card.share] { return useShareThenRetry(actions, share); }, atCard);
        return;
    case Kind::later:
        state.run([actions] { return putOff(actions); }, atCard);
        return;
    }
}

// True means that a decision was there to answer with, not that an action started: an option that
// maps to Kind::none also returns true. False leaves the answer to the host.
bool TaskDecisionView::answerShown(TaskPageState &state, const TaskActions &actions, const CardOption &option) const
{
    if (!m_shown || !m_shown->decision)
        return false;
    answer(state, actions, *m_shown->decision, option);
    return true;
}

TaskDecisionView::TaskDecisionView(Leaks leaks, QWidget *parent)
    : QWidget(parent)
    , m_leaks(std::move(leaks))
    , m_column(new QVBoxLayout(this))
    , m_problem(makeProblemLabel(this))
{
    m_column->setContentsMargins(cardInsets);
    m_column->addWidget(m_problem);
    hide();
}

void TaskDecisionView::setProblem(const std::optional<QString> &problem) { showProblem(*m_problem, problem); }

void TaskDecisionView::update(const std::optional<Shown> &shown, bool busy)
{
    // Kept only while it shows the same words for the same thing: an answer is then looked
    // up in what the user read.
    const bool remake = !m_shown || !shown || !m_shown->sameFace(*shown);
    // Taken over even when the card stays, because sameFace leaves the decision out of its
    // comparison and answerShown reads it from here.
    m_shown = shown;
    if (remake) {
        // Deleting the card empties the QPointer, so with nothing to show m_card is null at the
        // busy check below.
        delete m_card;
        if (shown) {
            AskContent content;
            const CardSpec &spec = shown->spec;
            content.kind = spec.kind;
            content.failed = spec.failed;
            content.title = spec.title;
            content.happened = spec.happened;
            content.behindDetails = spec.behindDetails;
            if (spec.detail)
                content.detail = m_leaks.redact(*spec.detail);
            content.plan = spec.plan;
            content.options = spec.options;
            content.keyboardEnabled = shown->keyboard;
            content.hint = spec.hint;
            content.explains = true;
            // The card only reports the pick; nothing is answered until a host acts on the signal.
            content.onChoose = [this](const CardOption &option) { Q_EMIT chosen(option); };
            if (spec.hint)
                content.onHint = [this] { Q_EMIT hintRequested(); };
            if (spec.later)
                content.onLater = [this] { Q_EMIT laterRequested(); };
            m_card = new AskCard(std::move(content));
            m_column->insertWidget(0, m_card); // over the problem line
        }
    }
    if (m_card)
        m_card->setBusy(busy);
    // With nothing shown the whole view hides, the problem line included.
    setVisible(shown.has_value());
}

void TaskDecisionView::setBare(bool bare)
{
    m_bare = bare;
    m_column->setContentsMargins(bare ? QMargins() : cardInsets);
    // Qualified because this class's own update hides the one that schedules a repaint.
    QWidget::update();
}

void TaskDecisionView::paintEvent(QPaintEvent *)
{
    // A bare view paints nothing, so its host's card shows through.
    if (m_bare)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::card);
    painter.drawRoundedRect(QRectF(rect()), cardRadius, cardRadius);
}

} // namespace talvo
