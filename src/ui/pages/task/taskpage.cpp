/*
 * Shows one job as a scrolling column with a note box beneath it, and turns what the user presses
 * into task actions. Changes come from the feed, the job watch and the page's own state object,
 * and they meet in refresh(), which works out the whole view again from the held job and the feed.
 * Presses mostly go through the state object, whose busy flag and problems refresh() hands to the
 * widgets. Notes and reports run as coroutines that may outlast the page, so they hold a guarded
 * pointer and look at it after waiting. Layout events keep the column's height and the move
 * panel's place right.
 */
#include "ui/pages/task/taskpage.h"

#include "core/app/taskpagerules.h"
#include "core/composer/tray.h"
#include "core/composer/usage.h"
#include "core/feed/drafts.h"
#include "core/models/jobwatch.h"
#include "core/platform/error.h"
#include "core/platform/settings.h"
#include "core/records/conversation/chatruns.h"
#include "core/records/jobrules.h"
#include "core/records/placename.h"
#include "core/records/taskfacts.h"
#include "ui/composer/draftkeeper.h"
#include "ui/composer/messagebox.h"
#include "ui/design/actionrunner.h"
#include "ui/design/activateonclick.h"
#include "ui/design/browseropen.h"
#include "ui/design/lineinview.h"
#include "ui/design/metrics.h"
#include "ui/design/overlayscrollbar.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/tabsbyposition.h"
#include "ui/pages/task/movepanel.h"
#include "ui/pages/task/reportview.h"
#include "ui/pages/task/selectonpointer.h"
#include "ui/pages/task/taskdecisionview.h"
#include "ui/pages/task/taskheader.h"
#include "ui/pages/task/taskpagestate.h"
#include "ui/pages/task/tasksections.h"
#include "ui/pages/task/timeline/jobtimeline.h"
#include "ui/pages/task/waitingactions.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <variant>

namespace talvo {

namespace {

constexpr QMargins columnInsets{20, 8, 20, 32};
constexpr QMargins exchangeInsets{32, 8, 32, 0};
constexpr QMargins taskBoxInsets{20, 8, 20, 20};
constexpr int reportWidth = 560;
constexpr int reportHeight = 520;

// A widget at most a column wide, centred in a row of its own.
QHBoxLayout *centred(QWidget *widget, const QMargins &insets)
{
    // The factors 1, 1000 and 1 give the widget about 998 of every 1000 pixels until it reaches
    // its maximum width. From there the two stretches share what is left, which centres it.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(insets);
    row->addStretch(1);
    widget->setMaximumWidth(TaskPage::columnWidth);
    row->addWidget(widget, 1000);
    row->addStretch(1);
    return row;
}

// The parameters are taken by value because a coroutine keeps its own copies across the wait,
// while a reference could outlive what it names.
QCoro::Task<> laterThen(TaskActions actions, std::function<void(bool)> then)
{
    const bool putOff = co_await actions.later();
    then(putOff);
}

QCoro::Task<> askSentence(TaskActions actions, QPointer<TaskPageState> state)
{
    // The page and its state may be destroyed while the sentence is being fetched, so the pointer
    // is looked at only after the wait.
    const QString sentence = co_await actions.publishAction();
    if (state)
        state->setAction(sentence);
}

QCoro::Task<> publishSentence(TaskActions actions, QPointer<TaskPageState> state, QString sentence)
{
    // If publishing throws, the line that clears the sentence is never reached, so the sentence
    // stays up with its controls.
    co_await actions.publish(std::move(sentence));
    if (state)
        state->setAction(std::nullopt);
}

} // namespace

// The tray is chosen through m_parts because the parameter has already been moved from, so m_parts
// must be declared before m_tray. A tray made here belongs to the page; one that was handed in is
// used as it is.
TaskPage::TaskPage(const Job &job, FeedView feed, TaskPageParts parts, QWidget *parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
    , m_parts(std::move(parts))
    , m_jobID(job.id)
    , m_job(job)
    , m_tray(m_parts.composer.tray ? m_parts.composer.tray : new Tray(this))
    , m_state(new TaskPageState(this))
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // No bar of its own comes and goes to lay the page out again at another width: while the
    // page overflows, a bar over its edge says there is more below.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new OverlayScrollBar(*m_scroll);
    // A changed scroll range means the content's height has moved, which gives a freshly opened
    // move panel another look at where it stands.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TaskPage::revealMovePanel);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget;
    contentColumn->addLayout(centred(m_column, columnInsets));
    contentColumn->addStretch(1);
    m_scroll->setWidget(content);
    page->addWidget(m_scroll, 1);
    // The content reports layout requests and the viewport reports resizes. eventFilter() needs
    // both, since the column's height depends on its text and on its width.
    content->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);

    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Metrics::gap);
    // The header, the timeline below and the draft keeper all take the feed's clock, so times on
    // the page are measured against one source.
    m_header = new TaskHeader;
    m_header->setClock(m_feed.clock());
    column->addWidget(m_header);
    column->addSpacing(Metrics::gap);
    m_decision = new TaskDecisionView(m_parts.leaks);
    column->addWidget(m_decision);
    m_sections = new TaskSections;
    m_sections->timeline()->setClock(m_feed.clock());
    column->addWidget(m_sections);
    m_waitingSlot = new QVBoxLayout;
    m_waitingSlot->setContentsMargins(0, Metrics::smallGap, 0, 0);
    m_waiting = new WaitingActions;
    m_waitingSlot->addWidget(m_waiting);
    column->addLayout(m_waitingSlot);
    m_problem = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::errorText);
    m_problem->setWordWrap(true);
    m_problem->hide();
    scrollsIntoViewWhenShown(*m_problem);
    column->addWidget(m_problem);

    // The last exchange and the note's problem are added to the page's own layout, not to the
    // scrolled column, so they stay beside the box wherever the column is scrolled.
    m_exchange = new QWidget;
    auto *exchange = new QVBoxLayout(m_exchange);
    exchange->setContentsMargins(0, 0, 0, 0);
    exchange->setSpacing(Metrics::tightGap);
    m_said = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::textSecondary);
    m_reply = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::textTertiary);
    for (QLabel *line : {m_said, m_reply}) {
        line->setWordWrap(true);
        selectOnPointer(line);
        exchange->addWidget(line);
    }
    m_exchange->hide();
    page->addLayout(centred(m_exchange, exchangeInsets));
    m_noteProblem = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::errorText);
    m_noteProblem->setWordWrap(true);
    m_noteProblem->hide();
    page->addLayout(centred(m_noteProblem, exchangeInsets));

    m_box = new MessageBox(*m_tray);
    m_box->setPlaceholder(tr("Tell Talvo about this task…"));
    m_box->setOnEscape([this] {
        if (m_parts.onBack)
            m_parts.onBack();
    });
    m_box->setVoice(m_parts.composer.voice);
    m_box->followUsage(m_feed);
    m_box->setOpenSettings(m_parts.composer.openAccounts);
    page->addLayout(centred(m_box, taskBoxInsets));
    // Drafts are kept under a key made from the job's id, which is why setJob() calls this again
    // when the page turns to another job.
    if (m_parts.composer.drafts)
        m_box->keepDraft(Drafts::taskKey(m_jobID), *m_parts.composer.drafts, m_feed.clock());
    followTalkKey(m_parts.composer, m_box, [box = m_box](bool listening) { box->setTalkKeyListening(listening); });

    // Busy, problem, moving and the publishing sentence all live in the state object. Handlers
    // change it and leave the drawing to refresh(), instead of touching the widgets themselves.
    connect(m_state, &TaskPageState::changed, this, &TaskPage::refresh);
    connect(m_header, &TaskHeader::modePicked, this, [this](RunnerMode mode) {
        m_state->run([actions = m_parts.actions, mode] { return actions.mode(mode); });
    });
    connect(m_decision, &TaskDecisionView::chosen, this, &TaskPage::answer);
    connect(m_decision, &TaskDecisionView::laterRequested, this, &TaskPage::later);
    connect(m_decision, &TaskDecisionView::hintRequested, m_box, &MessageBox::requestFocus);
    connect(m_sections, &TaskSections::sessionRequested, this, [this] {
        if (m_parts.onSession)
            m_parts.onSession();
    });
    connect(m_sections, &TaskSections::openJobRequested, this, [this](const QString &job) {
        if (m_parts.onOpenJob)
            m_parts.onOpenJob(job);
    });
    // The owner of the page may take over opening links; without such a handler the link goes to
    // the browser.
    connect(m_sections, &TaskSections::linkRequested, this, [this](const QUrl &url) {
        if (m_parts.openLink)
            m_parts.openLink(url);
        else
            openInBrowser(this, url);
    });
    connect(m_sections, &TaskSections::readReportRequested, this, &TaskPage::readReport);
    connect(m_sections, &TaskSections::publishRequested, this, &TaskPage::askToPublish);
    // The sentence sent is the one that came with the signal, and the state's copy is dropped only
    // once publishing has succeeded.
    connect(m_sections, &TaskSections::publishConfirmed, this, [this](const QString &sentence) {
        m_state->run([actions = m_parts.actions, state = QPointer<TaskPageState>(m_state), sentence] {
            return publishSentence(actions, state, sentence);
        });
    });
    // Declining also clears the problem, which would otherwise move from the publishing controls
    // to the page's problem line as soon as the sentence is gone.
    connect(m_sections, &TaskSections::publishDeclined, this, [this] {
        m_state->setAction(std::nullopt);
        m_state->setProblem(std::nullopt);
    });
    connect(m_waiting, &WaitingActions::startRequested, this,
            [this] { m_state->run([actions = m_parts.actions] { return actions.startNow(); }); });
    connect(m_waiting, &WaitingActions::useAnywayRequested, this, [this](const QString &account) {
        m_state->run([actions = m_parts.actions, account] { return actions.useAnyway(account); });
    });
    connect(m_waiting, &WaitingActions::dismissRequested, this,
            [this] { m_state->run([actions = m_parts.actions] { return actions.dismiss(); }); });
    // The panel is not made here: setting the flag leads to refresh(), which creates it. An
    // earlier problem is cleared first so that it does not linger beside the new choices.
    connect(m_waiting, &WaitingActions::moveRequested, this, [this] {
        m_state->setProblem(std::nullopt);
        m_state->setMoving(true);
    });
    connect(m_box, &MessageBox::sendRequested, this, &TaskPage::sendNote);

    // Follow-ups are other jobs: a row tells the page only when it is, or was, one of them.
    const FeedStore *store = &m_feed.store();
    connect(store, &FeedStore::jobInserted, this, [this](qsizetype, const JobRow &row) { rowArrived(row); });
    connect(store, &FeedStore::jobChanged, this, [this](qsizetype, const JobRow &row) { rowArrived(row); });
    // A removal or a reset does not go through rowArrived(), so the whole list is searched again,
    // and the page is drawn anew only if its follow-ups differ.
    const auto lookAgain = [this] {
        if (findFollowUps())
            refresh();
    };
    connect(store, &FeedStore::jobRemoved, this, lookAgain);
    connect(store, &FeedStore::jobsReset, this, lookAgain);

    // The follow-ups have to be found before the first refresh(), which reads the stored list and
    // does not search for it.
    watchJob();
    findFollowUps();
    refresh();
    // The decision card and the move panel are made after the note box: Tab still goes down
    // the column as it reads, then to the box.
    keepTabsByPosition(*m_column);
}

TaskPage::~TaskPage() = default;

MovePanel *TaskPage::movePanel() const { return m_movePanel; }

QDialog *TaskPage::reportDialog() const { return m_reportDialog; }

void TaskPage::watchJob()
{
    // The job's row, extras, account and shares are all the page shows: it hears of those
    // changes of its own job only.
    JobWatch *watch = m_feed.models().watch;
    // Without a watch the page still works, but news of its own job then has to come through
    // setJob(), as rowArrived() skips that job.
    if (!watch)
        return;
    // When the watch no longer holds the job, the page keeps its last copy and only redraws what
    // surrounds it.
    watch->watch(this, m_jobID, [this, watch](JobWatch::Changes) {
        if (const Job *held = watch->job(m_jobID))
            setJob(*held);
        else
            refresh();
    });
}

// Searches every job in the store and tells whether the result differs from the stored list. It
// does not redraw: the caller does, so that setJob() can search first and refresh once at the end.
bool TaskPage::findFollowUps()
{
    QList<Job> found;
    for (const Job &held : m_feed.store().jobs())
        if (held.followUpOf == m_jobID)
            found.append(held);
    found = ChatRuns::followUps(m_jobID, found); // oldest first
    // The jobs themselves are compared, not just their number, so a follow-up whose contents
    // changed counts as a difference. Sorting beforehand keeps the store's own order from looking
    // like one.
    if (found == m_followUps)
        return false;
    m_followUps = std::move(found);
    return true;
}

// Filters the store's row signals down to those that can alter the follow-ups. An empty row is
// passed over, and so is the page's own job, which watchJob() covers.
void TaskPage::rowArrived(const JobRow &row)
{
    if (!row || row->id == m_jobID)
        return;
    // Both questions are needed. A job that now names this one must be added, while one that is
    // listed but names another job, or none, must be dropped; for the second, follows is false and
    // followed is true.
    const bool follows = row->followUpOf == m_jobID;
    const bool followed =
        std::any_of(m_followUps.cbegin(), m_followUps.cend(), [&](const Job &follow) { return follow.id == row->id; });
    if ((follows || followed) && findFollowUps())
        refresh();
}

void TaskPage::setJob(const Job &job)
{
    if (job.id != m_jobID) {
        // The id changes first because watchJob() and findFollowUps() both read it. The move panel
        // and the publishing sentence belonged to the previous job, so they are put away, and the
        // note box turns to the new job's draft.
        m_jobID = job.id;
        watchJob();
        findFollowUps();
        m_state->setMoving(false);
        m_state->setAction(std::nullopt);
        if (m_parts.composer.drafts)
            m_box->keepDraft(Drafts::taskKey(m_jobID), *m_parts.composer.drafts, m_feed.clock());
    }
    m_job = job;
    refresh();
}

// Rebuilds the whole view from the current job, feed and page state, whatever the cause of the
// call. It runs often, so long-lived widgets are updated in place and only the move panel is made
// or removed here.
void TaskPage::refresh()
{
    if (!m_job)
        return;
    const Job &job = *m_job;
    const FeedState &state = m_feed.store().state();
    // The extras are copied into a local optional, and extrasOf points into that copy, so the
    // pointer is good only until this call returns.
    const auto held = state.permissions.extras.constFind(job.id);
    const std::optional<RunnerJobExtras> extras =
        held == state.permissions.extras.cend() ? std::nullopt : std::optional<RunnerJobExtras>(*held);
    const RunnerJobExtras *extrasOf = extras ? &*extras : nullptr;
    const bool busy = m_state->busy();
    // A job that reviews another cannot be moved. This one flag both keeps the panel shut and
    // tells the waiting actions not to offer a move.
    const bool canMove = !job.reviewOf;

    // A local runner wins over a named host, and the place given by the actions is used only when
    // the runner is neither.
    QString place = m_parts.actions.place();
    if (state.runner.local)
        place = thisComputerName();
    else if (state.runner.host)
        place = *state.runner.host;
    // The age function captures the job by copy, because the header keeps it for later ticks, long
    // after the reference here may have gone stale.
    m_header->update(
        TaskPageRules::header(job, extras, place, accountName(state, job), true), job.agent,
        [job](const QDateTime &now) { return TaskFacts::ageText(job, now); }, busy);

    // The decision slot: what the job waits on, else the failed job's own card.
    TaskDecision::Inputs inputs{extrasOf, TaskDecision::usableShares(state.sharing.shares, job), true, QLocale(),
                                QTimeZone::systemTimeZone()};
    m_card = TaskDecision::chooseCard(job, inputs);
    // A card for something the job waits on comes first; the failure card fills the slot only when
    // there is none. answer() reads this flag to know whose options were pressed.
    m_failedShown = !m_card && TaskPageRules::isOpenFailure(job);
    std::optional<TaskDecisionView::Shown> shown;
    if (m_card)
        shown = TaskDecisionView::Shown::of(*m_card);
    else if (m_failedShown)
        shown = TaskDecisionView::Shown{job.id + QStringLiteral("-failed"),
                                        TaskPageRules::failedCard(job, extras, bool(m_parts.onSession)), false,
                                        std::nullopt};
    m_decision->update(shown, busy);
    m_decision->setProblem(m_state->problemAt(TaskPageState::Place::card));

    TaskSections::View view;
    view.job = job;
    view.extras = extras;
    view.plan =
        TaskPageRules::sections(job, extras, m_card.has_value(), TaskFacts::hasResult(job), !m_followUps.isEmpty());
    for (const Job &follow : std::as_const(m_followUps))
        view.followUps.append({follow, accountName(state, follow)});
    view.needs = m_card.has_value() && isActive(job);
    view.resultLine = TaskFacts::resultLine(job);
    view.details = TaskFacts::details(job, extras ? extras->mode : std::nullopt);
    // The first account with the job's id is used. If none matches, the view's account is left as
    // it was made.
    for (const AccountState &account : state.settings.accounts)
        if (account.account.id == job.account) {
            view.account = Usage::Snapshot(account);
            break;
        }
    // An explicit setting wins over what the actions report, even when it is false; canPublish()
    // decides only when the setting is absent.
    const bool signs = m_parts.signs.value_or(m_parts.actions.canPublish());
    view.publish = TaskPageRules::publish(job, signs, m_state->action(), busy);
    view.action = m_state->action();
    // While the publishing sentence waits for the user, its controls show the page's problem.
    view.problem = m_state->action() ? m_state->problemAt(TaskPageState::Place::page) : std::nullopt;
    view.busy = busy;
    view.hasSession = bool(m_parts.onSession);
    m_sections->update(view);

    const bool moving = m_state->moving() && canMove;
    // The panel is made once for each opening. Later refreshes find the pointer set and only
    // update it, so choices already made in it are not lost to a new widget.
    if (moving && !m_movePanel) {
        m_movePanel = new MovePanel(job, m_parts.models,
                                    [actions = m_parts.actions](MoveTarget target) { return actions.move(target); });
        connect(m_movePanel, &MovePanel::closed, m_state, [state = m_state] { state->setMoving(false); });
        m_waitingSlot->addWidget(m_movePanel);
        // These three start a new search for the panel's place. The empty rectangle cannot match a
        // laid-out panel, so the first look never counts as settled, and the looks left over from
        // an earlier opening are forgotten.
        m_revealMove = true;
        m_moveAt = QRect();
        m_moveLooks = 0;
        QTimer::singleShot(0, this, &TaskPage::revealMovePanel);
    } else if (!moving && m_movePanel) {
        // The panel may be closing itself from its own task.
        m_movePanel->hide();
        m_movePanel->deleteLater();
        // Deletion waits for the event loop, so the pointer is cleared by hand. A refresh in
        // between then sees no panel, and opening it again makes a new one.
        m_movePanel.clear();
    }
    if (m_movePanel)
        m_movePanel->update(job, state.settings.accounts);
    const TaskFacts::WaitingFlags flags = TaskFacts::waitingFlags(job);
    const TaskPageRules::Waiting waiting =
        TaskPageRules::waiting(job, flags.scheduled, flags.needsUser, state.settings.accounts, canMove, m_feed.now());
    m_waiting->update(waiting, busy);
    // The open panel takes the place of the waiting actions, so the two are not shown together.
    m_waiting->setVisible(!moving && waiting.shown());

    const std::optional<QString> pageProblem = m_state->problemAt(TaskPageState::Place::page);
    // While the publishing sentence waits for the user, its controls show the problem instead.
    showProblem(*m_problem, m_state->action() ? std::nullopt : pageProblem);

    m_box->setLabel(tr("Tell Talvo about %1").arg(displayTitle(job)));
    // Attachments are offered only for a local runner and a job that is not active. sendNote()
    // tests the same condition before it sends them, and the two must stay alike.
    m_box->setAttachments(state.runner.local && !isActive(job));
    m_box->setWorking(isActive(job));
    // An empty action is how the box learns that there is no turn to stop, so it has to be set
    // again once the job is no longer active.
    m_box->setStopTurn(isActive(job) ? MessageBox::Action([actions = m_parts.actions] { return actions.stop(); })
                                     : MessageBox::Action());
    m_box->setEnabled(!busy);
}

void TaskPage::answer(const CardOption &option)
{
    const TaskActions actions = m_parts.actions;
    // The decision view gets the first chance to answer. Only an option it did not take, pressed
    // while the failure card is up, goes on to the string matches below.
    if (m_decision->answerShown(*m_state, actions, option) || !m_failedShown)
        return;
    // The failed job's own card.
    constexpr TaskPageState::Place atCard = TaskPageState::Place::card;
    // Actions started from the card report to the card's place, so a failure appears there and not
    // on the page's problem line.
    if (option.answer == QLatin1StringView("round"))
        m_state->run([actions] { return actions.message(TaskDecision::retryMessage()); }, atCard);
    else if (option.answer == QLatin1StringView("session") && m_parts.onSession)
        m_parts.onSession();
    else if (option.answer == QLatin1StringView("dismiss"))
        m_state->run([actions] { return actions.dismiss(); }, atCard);
}

void TaskPage::later()
{
    // The reply is shown only if the job really was put off, and only if the page still exists by
    // then. A refusal leaves the previous exchange as it is.
    m_state->run(
        [actions = m_parts.actions, page = QPointer<TaskPage>(this)] {
            return laterThen(actions, [page](bool putOff) {
                if (page && putOff)
                    page->setExchange(tr("Later"), tr("Okay, it’ll wait. I’ll bring it back up in an hour."));
            });
        },
        TaskPageState::Place::card);
}

void TaskPage::askToPublish()
{
    m_state->run(
        [actions = m_parts.actions, state = QPointer<TaskPageState>(m_state)] { return askSentence(actions, state); });
}

// Lets the page's owner start publishing as if the button had been pressed. It does nothing unless
// the job is ready, and it also holds back while an action runs or a sentence already waits, so
// that no second request replaces it.
void TaskPage::publishNow()
{
    const bool signs = m_parts.signs.value_or(m_parts.actions.canPublish());
    if (m_job && signs && readyToPublish(*m_job) && !m_state->busy() && !m_state->action())
        askToPublish();
}

void TaskPage::sendNote()
{
    if (m_state->busy() || !m_job)
        return;
    const std::variant<QString, MessageRefusal> checked = messageToSend(m_box->text());
    // Only a message that is too long gets an explanation. Any other refusal ends here without a
    // word, and the text stays in the box.
    if (const auto *refusal = std::get_if<MessageRefusal>(&checked)) {
        if (*refusal == MessageRefusal::tooLong)
            setNoteProblem(tr("Keep your message under 2,000 characters."));
        return;
    }
    const QString text = std::get<QString>(checked);
    // The job may have become active since the files were added. They are then left out of the
    // note and stay in the tray, while the text is still sent.
    const bool attaches = m_feed.store().state().runner.local && !isActive(*m_job);
    const QList<QString> attachments = attaches ? m_tray->attachmentPaths() : QList<QString>();
    // Set before the coroutine starts, so that a second press returns at the top of this function.
    // From here sending() has to clear it on every way out.
    m_state->setBusy(true);
    // The text, the paths and the job are copied now. The reply is later worded against the job as
    // it was when the note left, even if the page has changed since.
    runAction(nullptr, nullptr,
              [page = QPointer<TaskPage>(this), actions = m_parts.actions, text, attachments, job = *m_job] {
                  return sending(page, actions, text, attachments, job);
              });
}

QCoro::Task<> TaskPage::sending(QPointer<TaskPage> page, TaskActions actions, QString text, QList<QString> attachments,
                                Job pageJob)
{
    std::optional<Job> told;
    std::optional<QString> failure;
    try {
        told = co_await actions.tell(text, attachments);
    } catch (const Error &error) {
        // The failure is only noted here and dealt with after the page has been checked, in the
        // same place where success goes on.
        failure = error.sentence();
    } catch (...) {
        // An unexpected exception is passed on, but busy is cleared first, or the box would stay
        // disabled for good.
        if (page)
            page->m_state->setBusy(false);
        throw;
    }
    if (!page)
        co_return;
    page->m_state->setBusy(false);
    if (failure) {
        // The note and the tray stay, to be sent again.
        page->setNoteProblem(failure);
        co_return;
    }
    // The tray is emptied only when files went with the note. After a note of text alone, whatever
    // it holds is left for the next one.
    if (!attachments.isEmpty()) {
        page->m_tray->setItems({});
        page->m_tray->setTasks({});
        page->m_tray->setPlace(std::nullopt);
        page->m_tray->setProblem(std::nullopt);
    }
    page->m_box->setText(QString());
    // The sent note's draft goes now, not after the typing pause: it must not come back.
    if (DraftKeeper *keeper = page->m_box->draftKeeper())
        keeper->flush();
    page->setNoteProblem(std::nullopt);
    // The owner returns true when it shows the outcome somewhere else. Its handler may also close
    // this page, which is why the pointer is tested again before anything more is touched.
    const bool elsewhere = page->m_parts.onTold && page->m_parts.onTold(*told);
    if (!page || elsewhere)
        co_return;
    // Starts as the account's id and becomes its name if the settings know it, so the reply can
    // name something even for an unknown account.
    QString account = told->account;
    for (const AccountState &state : page->m_feed.store().state().settings.accounts)
        if (state.account.id == told->account) {
            account = state.account.name;
            break;
        }
    page->setExchange(text, TaskFacts::noteReply(pageJob, *told, account));
}

void TaskPage::readReport()
{
    // One fetch and one window at a time: a second press brings the open report forward.
    if (m_reportDialog) {
        m_reportDialog->raise();
        m_reportDialog->activateWindow();
        return;
    }
    if (m_readingReport)
        return;
    // Covers the time between the press and the window's opening, when there is no dialog yet to
    // bring forward. reading() clears it once the fetch has ended.
    m_readingReport = true;
    // The last try's failure gives way to this one's outcome, told anew even in the same words.
    m_state->setProblem(std::nullopt);
    runAction(nullptr, nullptr,
              [page = QPointer<TaskPage>(this), actions = m_parts.actions] { return reading(page, actions); });
}

QCoro::Task<> TaskPage::reading(QPointer<TaskPage> page, TaskActions actions)
{
    std::optional<ResearchDocument> report;
    std::optional<QString> failure;
    try {
        report = co_await actions.readReport();
    } catch (const Error &error) {
        failure = error.sentence();
    }
    // The page is to be the dialog's parent, so a report that arrives after the page has gone is
    // dropped.
    if (!page)
        co_return;
    page->m_readingReport = false;
    if (failure) {
        page->m_state->setProblem(failure);
        co_return;
    }
    // A report read clears the failure of an earlier try.
    page->m_state->setProblem(std::nullopt);
    // The page owns the window, and closing it destroys it, so a later press fetches the report
    // afresh. Being window-modal, it blocks the page's window but not the application's other
    // windows.
    auto *dialog = new QDialog(page);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    new ActivateOnClick(dialog);
    dialog->setWindowTitle(tr("Report"));
    dialog->setMinimumSize(reportWidth, reportHeight);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new ReportView(*report, [actions](qint64 index, bool start) { return actions.fileProposal(index, start); }));
    // Kept so that readReport() can find the open window. open() returns at once, so the coroutine
    // ends while the report is still up; that is why the view's callback holds its own copy of the
    // actions.
    page->m_reportDialog = dialog;
    dialog->open();
}

void TaskPage::setExchange(const QString &said, const QString &reply)
{
    m_said->setText(tr("You: %1").arg(said));
    m_reply->setText(tr("Talvo: %1").arg(reply));
    m_exchange->show();
}

void TaskPage::setNoteProblem(const std::optional<QString> &problem) { showProblem(*m_noteProblem, problem); }

// Only listens: the event is passed on to the base class, so the scroll area still does its own
// work with it.
bool TaskPage::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest)
        || (watched == m_scroll->viewport() && event->type() == QEvent::Resize))
        fitColumn();
    return QWidget::eventFilter(watched, event);
}

void TaskPage::fitColumn()
{
    // The scroll area sizes its widget by its minimum size alone, not by the height its width
    // needs: wrapped text would make the column taller than that minimum, and the column
    // would be squeezed into the view, its rows drawn over each other. Its minimum height is
    // kept at the height it needs, which the area then honours and scrolls.
    QWidget *content = m_scroll->widget();
    // Measured at the viewport's width, which is the width the content is about to get, since its
    // present width may still be the one from before a resize.
    const int needed = content->heightForWidth(m_scroll->viewport()->width());
    // A layout without height-for-width answers -1, which must not become a minimum. Setting the
    // height asks for another layout and so leads back here; the comparison ends that round once
    // the value holds.
    if (needed > 0 && needed != content->minimumHeight())
        content->setMinimumHeight(needed);
}

void TaskPage::revealMovePanel()
{
    // Queued looks and range changes can arrive after the panel has closed or been scrolled to.
    // They end here, so later changes of height do not pull the view away from where the user has
    // scrolled.
    if (!m_revealMove || !m_movePanel || !m_movePanel->isVisible())
        return;
    const QWidget *content = m_scroll->widget();
    // The panel's rows of chips take their height from their width, over several layout
    // passes: it is scrolled to once it stands in the same place two looks in a row, whole
    // inside the content the area scrolls over.
    const QRect at(m_movePanel->mapTo(content, QPoint(0, 0)), m_movePanel->size());
    // The rectangle's bottom is its last row of pixels: a panel at 300 with height 200 ends at 499
    // and just fits content 500 high. Until the content has grown around the panel, scrolling
    // could not reach its end.
    const bool settled = at == m_moveAt && at.height() > 0 && at.bottom() < content->height();
    m_moveAt = at;
    // A place that never settles (a width that goes back and forth) is not waited on for ever:
    // after a few looks the panel is scrolled to where it stands.
    constexpr int mostLooks = 16;
    // Counts only looks that did not settle. The first 15 queue another through the event loop,
    // which lets pending layouts run in between, and the 16th goes on and scrolls.
    if (!settled && ++m_moveLooks < mostLooks) {
        QTimer::singleShot(0, this, &TaskPage::revealMovePanel);
        return;
    }
    m_revealMove = false;
    // A panel taller than the view shows from its top, where its choices begin; Qt would
    // centre it.
    if (at.height() + 2 * Metrics::gap > m_scroll->viewport()->height())
        m_scroll->verticalScrollBar()->setValue(at.top() - Metrics::gap);
    else
        m_scroll->ensureWidgetVisible(m_movePanel, 0, Metrics::gap);
}

// Qt calls this when Tab or Shift+Tab is pressed, so the order is renewed just before the focus
// moves and need not be kept up on every refresh.
bool TaskPage::focusNextPrevChild(bool next)
{
    // Cards and panels come and go as the job changes, after the note box was made.
    orderTabsByPosition(*m_column);
    return QWidget::focusNextPrevChild(next);
}

void TaskPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The box may grow to half the page, so a page 900 high allows 450. The floor of 1 matters for
    // a page under 2 pixels high, where the halving gives 0.
    m_box->setMaximumBoxHeight(std::max(1, event->size().height() / 2));
}

} // namespace talvo
