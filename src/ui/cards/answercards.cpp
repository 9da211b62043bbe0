#include "ui/cards/answercards.h"

#include "core/feed/feedaction.h"
#include "core/feed/feedstore.h"
#include "core/models/threadbuilder.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/reducemotion.h"
#include "ui/design/askcard.h"
#include "ui/design/browseropen.h"
#include "ui/design/controlbutton.h"
#include "ui/design/focusinview.h"
#include "ui/design/motion.h"

#include <QLabel>
#include <QMetaMethod>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <utility>

namespace talvo {

namespace {

AskContent askContent(const CardSpec &spec, const CardState &state, bool keyboard)
{
    AskContent content;
    content.kind = spec.kind;
    content.failed = spec.failed;
    content.source = spec.source;
    content.brand = spec.brand;
    content.shown = spec.shown;
    content.title = spec.title;
    content.happened = spec.happened;
    content.behindDetails = spec.behindDetails;
    content.detail = spec.detail;
    content.plan = spec.plan;
    content.options = spec.options;
    content.busy = state.busy || spec.answered;
    content.answered = spec.answered;
    content.keyboardEnabled = keyboard && !spec.answered;
    content.hint = spec.hint;
    content.explains = true;
    return content;
}

} // namespace

AnswerCard::AnswerCard(const QString &key, CardStates *states, QWidget *parent)
    : InlineCardFrame(parent)
    , m_key(key)
    , m_states(states ? states : new CardStates(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setObjectName(key);
    connect(m_states, &CardStates::changed, this, [this](const QString &changed) {
        if (changed == m_key)
            refresh();
    });
    Motion::change().applyTo(m_folding);
    connect(&m_folding, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &progress) { foldStep(progress.toReal()); });
    connect(&m_folding, &QVariantAnimation::finished, this, [this] {
        m_body->setMaximumHeight(QWIDGETSIZE_MAX);
        // Folded, the answered card goes.
        if (!m_shownState.expanded)
            build();
        Q_EMIT shapeChanged();
    });
}

CardState AnswerCard::state() const { return m_states ? m_states->state(m_key) : CardState(); }

void AnswerCard::changeState(const std::function<void(CardState &)> &change)
{
    if (!m_states)
        return;
    CardState state = m_states->state(m_key);
    change(state);
    m_states->set(m_key, state);
}

void AnswerCard::setKeyboardEnabled(bool enabled)
{
    if (m_keyboard == enabled)
        return;
    m_keyboard = enabled;
    if (m_ask)
        m_ask->setKeyboardEnabled(enabled && !m_spec.answered);
}

void AnswerCard::requestFocus()
{
    if (m_ask)
        m_ask->requestFocus();
}

void AnswerCard::setHead(QWidget *head, const QString &spoken)
{
    Q_ASSERT(!m_headView);
    m_headView = new CardHead(head, this);
    column()->insertWidget(0, m_headView);
    m_headView->setVisible(!m_presented || !m_spec.hidden());
    // A card already built reads the head too, whether or not the head changes what it shows.
    setHeadSpoken(spoken);
    if (m_presented)
        refresh();
}

void AnswerCard::setHeadSpoken(const QString &spoken)
{
    m_headSpoken = spoken;
    if (m_ask)
        m_ask->setContext(context());
}

QString AnswerCard::context() const
{
    // A head says what the card belongs to in its own words (the deck's place too).
    return m_headView ? m_headSpoken : m_spec.task.value_or(QString());
}

void AnswerCard::present(const CardSpec &spec)
{
    // The task is only read, never shown: a new title renames the card where it stands,
    // without making it again under the keys.
    if (m_presented && spec.task != m_spec.task) {
        m_spec.task = spec.task;
        if (m_ask)
            m_ask->setContext(context());
    }
    const CardState now = state();
    if (m_presented && spec == m_spec && now == m_shownState)
        return;
    // Only the busy flag changed: the pills hold without a rebuild.
    const bool onlyBusy = m_presented && spec == m_spec && m_ask && now.problem == m_shownState.problem
        && now.expanded == m_shownState.expanded;
    // The receipt opened or closed the answered card: it folds in one motion.
    const bool folds = m_presented && spec == m_spec && spec.answered && spec.receipt && !spec.hidden()
        && now.expanded != m_shownState.expanded && now.problem == m_shownState.problem && isVisible()
        && !ReduceMotion::shared().isOn();
    m_spec = spec;
    m_shownState = now;
    m_presented = true;
    ++m_updates;
    if (onlyBusy) {
        m_ask->setBusy(now.busy || spec.answered);
        return;
    }
    // A fold turned back half-way starts where it stands.
    const qreal from = m_folding.state() == QAbstractAnimation::Running ? m_folding.currentValue().toReal()
                                                                        : (now.expanded ? 0.0 : 1.0);
    if (folds && !now.expanded && m_ask) {
        // The answered card stays while it closes; it goes when the fold ends.
        fold(false, from);
        return;
    }
    build();
    if (folds && now.expanded)
        fold(true, from);
    Q_EMIT shapeChanged();
}

void AnswerCard::fold(bool open, qreal from)
{
    m_folding.stop();
    m_bodyHeight = m_body->layout()->totalHeightForWidth(column()->contentsRect().width());
    m_folding.setStartValue(from);
    m_folding.setEndValue(open ? 1.0 : 0.0);
    foldStep(from);
    m_folding.start();
}

void AnswerCard::foldStep(qreal progress)
{
    m_receipt->setTurn(Receipt::openTurn * progress);
    m_body->setMaximumHeight(std::max(0, int(std::lround(m_bodyHeight * progress))));
    Q_EMIT shapeChanged();
}

void AnswerCard::build()
{
    QVBoxLayout *layout = column();
    if (!m_receipt) {
        // The head, the receipt and the gap stay; only the decision card is made again.
        m_receipt = new Receipt(QString(), this);
        m_receipt->hide();
        connect(m_receipt, &QAbstractButton::toggled, this,
                [this](bool open) { changeState([open](CardState &state) { state.expanded = open; }); });
        m_body = new QWidget(this);
        auto *body = new QVBoxLayout(m_body);
        body->setContentsMargins(0, 0, 0, 0);
        body->setSpacing(0);
        m_gap = new QWidget(m_body);
        m_gap->setFixedHeight(answeredGap);
        m_gap->hide();
        body->addWidget(m_gap);
        layout->addWidget(m_receipt);
        layout->addWidget(m_body);
        m_body->show();
    }
    // A fold under way ends here: what the card shows now is its end.
    m_folding.stop();
    m_body->setMaximumHeight(QWIDGETSIZE_MAX);

    // The keys on the card or on one of its answers stay with what replaces it.
    const bool hadKeys = m_ask && ControlButton::keysWithin(m_ask);
    // The old card goes once the new one holds the keys it had: hidden first, it would hand
    // them to the next control on the page, and the page would scroll there. A pill's click
    // may have brought us here: it is deleted once its signal returns.
    const std::unique_ptr<AskCard, void (*)(AskCard *)> old(std::exchange(m_ask, nullptr), [](AskCard *card) {
        if (!card)
            return;
        card->hide();
        card->deleteLater();
    });
    if (old)
        m_body->layout()->removeWidget(old.get());
    // A card with nothing to report keeps its place in the layout but draws nothing: hiding
    // the widget itself would outlast a move to another parent.
    if (m_headView)
        m_headView->setVisible(!m_spec.hidden());
    setProblem(m_spec.hidden() ? std::nullopt : m_shownState.problem);
    if (m_spec.hidden()) {
        m_receipt->hide();
        m_gap->hide();
        update();
        return;
    }

    const bool folded = m_spec.receipt && m_spec.answered;
    m_receipt->setVisible(folded);
    if (folded) {
        m_receipt->setLine(*m_spec.receipt);
        const QSignalBlocker quiet(m_receipt);
        m_receipt->setChecked(m_shownState.expanded);
        m_receipt->setExpanded(m_shownState.expanded);
        m_receipt->setTurn(m_shownState.expanded ? Receipt::openTurn : 0);
        m_receipt->setAccessibleDescription(m_shownState.expanded ? tr("Expanded") : tr("Collapsed"));
    }
    m_gap->setVisible(folded && m_shownState.expanded);
    if (!m_spec.answered || m_shownState.expanded) {
        AskContent content = askContent(m_spec, m_shownState, m_keyboard);
        content.context = context();
        content.onChoose = [this](const CardOption &option) { choose(option); };
        if (m_spec.hint)
            content.onHint = [this] { hint(); };
        if (m_spec.later)
            content.onLater = [this] { later(); };
        if (m_spec.openJob)
            content.onOpen = [this, job = *m_spec.openJob] { Q_EMIT openJob(job); };
        m_ask = new AskCard(std::move(content), m_body);
        m_body->layout()->addWidget(m_ask);
        // Shown now rather than on the next turn, so the card measures with it.
        m_ask->show();
    }
    // Answered, the receipt takes the keys and says in words what was answered; made again by
    // a refresh, the card keeps them, the page where the user left it. One move, which a screen
    // reader reads once.
    if (hadKeys && folded)
        handFocusQuietly(*m_receipt);
    else if (hadKeys && m_ask && m_ask->focusPolicy() != Qt::NoFocus)
        handFocusQuietly(*m_ask);
    // The host measures the card at once: the layout takes the shown parts now.
    QWidget::layout()->invalidate();
    QWidget::layout()->activate();
    updateGeometry();
}

void AnswerCard::hint() { Q_EMIT tell(); }

void AnswerCard::paintEvent(QPaintEvent *event)
{
    if (!m_spec.hidden())
        InlineCardFrame::paintEvent(event);
}

int AnswerCard::heightForWidth(int width) const { return m_spec.hidden() ? 0 : InlineCardFrame::heightForWidth(width); }

QSize AnswerCard::sizeHint() const { return m_spec.hidden() ? QSize(0, 0) : InlineCardFrame::sizeHint(); }

void AnswerCard::answer(std::function<QCoro::Task<>()> call)
{
    const CardState now = state();
    if (now.busy || m_spec.answered || !m_states)
        return;
    changeState([](CardState &state) {
        state.busy = true;
        state.problem.reset();
        state.problemOffline = false;
    });
    // The state outlives the widget: the task writes into the host's states, by key.
    runDetached(
        [](QPointer<CardStates> states, QString key, std::function<QCoro::Task<>()> call) -> QCoro::Task<> {
            std::optional<QString> problem;
            bool offline = false;
            try {
                co_await call();
            } catch (const std::exception &error) {
                problem = problemSentence(error);
                offline = isOutOfReach(error);
            }
            if (!states)
                co_return;
            CardState state = states->state(key);
            state.busy = false;
            state.problem = problem;
            state.problemOffline = offline;
            states->set(key, state);
        }(m_states, m_key, std::move(call)),
        Logger::runner(), QStringLiteral("an answer failed: "));
}

// ---- InlineDecision ----

InlineDecision::InlineDecision(const InboxItem &item, FeedView feed, CardActions actions, bool canTell,
                               CardStates *states, QWidget *parent)
    : AnswerCard(ThreadBuilder::decisionKey(item.id), states, parent)
    , m_item(item)
    , m_feed(std::move(feed))
    , m_actions(std::move(actions))
    , m_canTell(canTell)
{
    refresh();
}

void InlineDecision::setItem(const InboxItem &item)
{
    if (m_item == item)
        return;
    m_item = item;
    refresh();
}

std::optional<QString> InlineDecision::livePermission() const
{
    const FeedState &state = m_feed.state();
    const auto extras = state.permissions.extras.constFind(m_item.job);
    const ShownPermission shown = shownPermission(
        m_item, extras == state.permissions.extras.constEnd() ? nullptr : &*extras, this->state().permissionSnapshot);
    if (!shown.live || !shown.shown)
        return std::nullopt;
    return shown.shown->id;
}

void InlineDecision::refresh()
{
    const FeedState &feed = m_feed.state();
    const auto extrasAt = feed.permissions.extras.constFind(m_item.job);
    const RunnerJobExtras *extras = extrasAt == feed.permissions.extras.constEnd() ? nullptr : &*extrasAt;

    // The first request seen while open stays the one shown; the last question seen too.
    CardState held = state();
    if (m_item.isOpen() && extras) {
        if (m_item.kind == InboxItem::Kind::permission && extras->permission && !held.permissionSnapshot)
            held.permissionSnapshot = extras->permission;
        if (extras->question) {
            const Plan::Question asked = *extras->question;
            if (held.questionSnapshot != asked)
                held.questionSnapshot = asked;
        }
        if (!(held == state())) {
            changeState([&](CardState &state) {
                state.permissionSnapshot = held.permissionSnapshot;
                state.questionSnapshot = held.questionSnapshot;
            });
            return; // told again through the states
        }
    }

    DecisionInputs inputs;
    const auto words = feed.inbox.words.constFind(m_item.id);
    if (words != feed.inbox.words.constEnd())
        inputs.words = *words;
    inputs.extras = extras;
    const std::optional<qsizetype> row = m_feed.store().rowOf(m_item.job);
    if (row)
        inputs.job = &feed.jobs.at(*row);
    inputs.permissionSnapshot = held.permissionSnapshot;
    inputs.questionSnapshot = held.questionSnapshot;
    inputs.canTell = m_canTell;
    inputs.hasHead = head() != nullptr;
    present(decisionCard(m_item, inputs));
}

void InlineDecision::choose(const CardOption &option)
{
    answer([actions = m_actions, id = m_item.id, answer = option.answer] {
        return actions.answerInbox(id, answer, std::nullopt);
    });
}

void InlineDecision::later()
{
    answer([actions = m_actions, id = m_item.id, until = m_actions.now().addSecs(laterSeconds)] {
        return actions.answerInbox(id, std::nullopt, until);
    });
}

// ---- InlinePermission ----

InlinePermission::InlinePermission(const PermissionRecord &record, FeedView feed, CardActions actions, bool canTell,
                                   CardStates *states, QWidget *parent)
    : AnswerCard(record.id(), states, parent)
    , m_record(record)
    , m_feed(std::move(feed))
    , m_actions(std::move(actions))
    , m_canTell(canTell)
{
    refresh();
}

void InlinePermission::setRecord(const PermissionRecord &record)
{
    if (m_record == record)
        return;
    m_record = record;
    refresh();
}

void InlinePermission::refresh()
{
    const FeedState &feed = m_feed.state();
    const std::optional<qsizetype> row = m_feed.store().rowOf(m_record.job);
    present(permissionCard(m_record, row ? &feed.jobs.at(*row) : nullptr, m_canTell));
}

void InlinePermission::send(RunnerPermission::Decision decision, std::optional<QString> message)
{
    if (state().busy || m_record.done)
        return;
    // Only the request the job waits on now is answered; anything else is left to the feed.
    const auto &extras = m_feed.state().permissions.extras;
    const auto found = extras.constFind(m_record.job);
    if (found == extras.constEnd() || !found->permission || found->permission->id != m_record.permission.id)
        return;
    answer([actions = m_actions, job = m_record.job, decision, message] {
        return actions.answerPermission(job, decision, message);
    });
}

void InlinePermission::choose(const CardOption &option)
{
    const std::optional<RunnerPermission::Decision> decision = enumFromRaw<RunnerPermission::Decision>(option.answer);
    if (decision)
        send(*decision);
}

void InlinePermission::later()
{
    if (m_actions.snoozePermission && !m_record.done)
        m_actions.snoozePermission(m_record.id());
}

// ---- InlineNotice ----

InlineNotice::InlineNotice(const WatchNotice &notice, Answer answer, CardStates *states, QWidget *parent)
    : AnswerCard(QStringLiteral("notice/") + notice.id, states, parent)
    , m_notice(notice)
    , m_answer(std::move(answer))
{
    refresh();
}

void InlineNotice::setNotice(const WatchNotice &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    refresh();
}

void InlineNotice::refresh()
{
    present(noticeCard(m_notice));
    // The link button tells where it goes.
    if (!m_notice.url || !askCard() || !spec().hint)
        return;
    for (ControlButton *button : askCard()->findChildren<ControlButton *>()) {
        if (button->text() == *spec().hint)
            button->setToolTip(m_notice.url->host().toHtmlEscaped());
    }
}

void InlineNotice::choose(const CardOption &option)
{
    answer([call = m_answer, id = m_notice.id, word = option.answer] { return call(id, word, std::nullopt); });
}

void InlineNotice::later()
{
    answer([call = m_answer, id = m_notice.id] {
        return call(id, std::nullopt, QDateTime::currentDateTimeUtc().addSecs(laterSeconds));
    });
}

void InlineNotice::hint()
{
    if (!m_notice.url)
        return;
    Q_EMIT linkOpened(*m_notice.url);
    if (isSignalConnected(QMetaMethod::fromSignal(&InlineNotice::linkOpened)))
        return;
    openInBrowser(this, *m_notice.url);
}

} // namespace talvo
