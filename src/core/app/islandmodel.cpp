/*
 * Runs the user's talks with the runner and holds the state that the views, the menu and the talk
 * pill read. Typed, repeated, spoken and answering words all pass through startTalk, which numbers
 * the talk in m_asking and leaves runTalk to send it in the background. An answer lands only while
 * its number is still the current one, so a later talk or a cancel silences it. cancelTalk leaves
 * a TaskDone behind that the next talk waits for before it sends. The menu's values are worked out
 * from the feed at each call, and the store's signals only say when to ask again.
 */
#include "core/app/islandmodel.h"

#include "core/app/chatstate.h"
#include "core/app/reachingline.h"
#include "core/app/taskdone.h"
#include "core/composer/tray.h"
#include "core/composer/voice.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedaction.h"
#include "core/feed/feedturns.h"
#include "core/feed/islandinbox.h"
#include "core/feed/macsharing.h"
#include "core/feed/runnerfeed.h"
#include "core/models/feedmodels.h"
#include "core/platform/assign.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "core/records/api/plannedturn.h"
#include "core/records/api/runnerphrases.h"
#include "core/records/jobrules.h"
#include "core/records/jobstatustext.h"
#include "core/records/turntext.h"
#include "core/records/worklist.h"
#include "core/runner/runnererror.h"

#include <QPointer>
#include <QSet>

namespace talvo {

namespace {

// A result that is neither a question nor a reply gives the default DeskTalk, the same value
// cancelTalk sets.
DeskTalk deskTalk(const PlanResult &result)
{
    if (const PlanResult::Asking *asking = result.asking())
        return {DeskTalk::QuestionCase{asking->said, asking->question}};
    if (const PlanResult::Reply *reply = result.reply())
        return {DeskTalk::ReplyCase{reply->text}};
    return {};
}

// A job the user cleared from view: settled, and finished no later than the clearing.
bool isCleared(const Job &job, const std::optional<QDateTime> &clearedAt)
{
    // With a clearing at 12:00, a settled job finished at 12:00 is cleared and one finished at
    // 12:01 is not. Without a clearing or a finish time the job stays in view.
    return clearedAt && job.finished && isSettled(job, {}) && *job.finished <= *clearedAt;
}

} // namespace

// The item models and the tray are children of this object and go with it. A voice passed in is
// only borrowed, so its owner must keep it alive as long as the model.
IslandModel::IslandModel(RunnerFeed &feed, Updater &updater, MacAvailability &availability, Voice *voice,
                         QObject *parent)
    : QObject(parent)
    , m_feed(feed)
    , m_models(new FeedModels(feed.view(), this))
    , m_availability(availability)
    , m_updater(updater)
    , m_voice(voice ? voice : new Voice(this))
    , m_tray(new Tray(this))
{
    // From here on the feed may ask what is on screen. The window and pill questions have default
    // functions that answer false, so they can be asked before the application installs its own.
    m_feed.setScreen(this);
    // The sharing object keeps these callbacks and the destructor does not take them back, so they
    // hold a guarded pointer to the tray instead of this model.
    QPointer<Tray> tray(m_tray);
    m_feed.macSharing().setOnMacs([tray](const QList<RunnerMac> &macs) {
        if (tray)
            tray->setMacs(macs);
    });
    m_feed.macSharing().setOnShares([tray](const QList<RunnerShares::Share> &shares) {
        if (tray)
            tray->setShares(shares);
    });
    for (const auto change : {&FeedStore::workingChanged, &FeedStore::waitingChanged, &FeedStore::jobsChanged,
                              &FeedStore::inboxChanged, &FeedStore::noticesChanged, &FeedStore::runnerChanged})
        connect(&m_feed.store(), change, &m_menuLines, &PacedWork::ask);
}

IslandModel::~IslandModel()
{
    // The feed stops asking before the rest is torn down. runTalk holds its own copy of the
    // lifetime token, which it can still read once this object is gone.
    m_feed.setScreen(nullptr);
    m_lifetime.cancel();
    if (m_planning)
        m_planning->cancel();
}

const FeedView &IslandModel::view() const { return m_models->view(); }

// ---- Fields ----

void IslandModel::setListening(bool listening)
{
    // Emitting only on a difference lets a view set the value from its own change handler without
    // going round in a loop; most setters below do the same.
    if (assign(m_listening, listening))
        Q_EMIT listeningChanged();
}

void IslandModel::setTurn(std::optional<TalkStage> turn)
{
    if (assign(m_turn, turn))
        Q_EMIT turnChanged();
}

void IslandModel::setReply(std::optional<QString> reply)
{
    if (assign(m_reply, std::move(reply)))
        Q_EMIT replyChanged();
}

void IslandModel::setPublishing(std::optional<QString> job)
{
    if (assign(m_publishing, std::move(job)))
        Q_EMIT publishingChanged();
}

void IslandModel::setRemote(RemoteAccess *remote)
{
    // Neither owned nor guarded, so whoever deletes the object must set null here first. The same
    // holds for the vault.
    m_remote = remote;
    Q_EMIT remoteChanged();
}

void IslandModel::setVault(Vault *vault)
{
    m_vault = vault;
    Q_EMIT vaultChanged();
}

void IslandModel::setTalk(DeskTalk talk)
{
    if (assign(m_talk, std::move(talk)))
        Q_EMIT talkChanged();
}

void IslandModel::setChatWindowVisible(bool visible)
{
    if (assign(m_chatWindowVisible, visible))
        Q_EMIT chatWindowVisibleChanged();
}

void IslandModel::setReadReply(std::optional<QString> id)
{
    if (assign(m_readReply, std::move(id)))
        Q_EMIT readReplyChanged();
}

// ---- What is on screen ----

void IslandModel::setJobOnScreen(const QString &id, bool shown)
{
    if (shown)
        m_jobsOnScreen.insert(id);
    else
        m_jobsOnScreen.remove(id);
}

void IslandModel::followTalk(const QString &words)
{
    // Trimmed like the text that ask() sends, so both hold the same words. The former talk's
    // conversation and its answered mark go too, or takeTalkAnswer would judge the new talk by
    // them.
    m_talkWords = words.trimmed();
    m_talkConversation.reset();
    m_talkAnswered = false;
}

void IslandModel::forgetTalk()
{
    m_talkWords.reset();
    m_talkConversation.reset();
    m_talkAnswered = false;
}

void IslandModel::talkListed(const QString &conversation)
{
    // The words give way to the conversation, and both are settled before the callback runs, so it
    // can already read talkConversation().
    m_talkWords.reset();
    m_talkConversation = conversation;
    m_onTalkListed();
}

void IslandModel::tellArrival(const QString &key, const QString &sentence)
{
    if (m_arrivalsTold.insert(key))
        Q_EMIT arrived(sentence);
}

bool IslandModel::takeTalkAnswer(const QString &conversation)
{
    // Only the first call for the followed conversation gets true. Before the talk is listed
    // m_talkConversation is empty, which equals no string, so the answer is false then too.
    if (m_talkConversation != conversation || m_talkAnswered)
        return false;
    m_talkAnswered = true;
    return true;
}

// ---- Talks ----

void IslandModel::send(const QString &text)
{
    // Blank text leaves before the tray is touched, so its attachments and jobs stay for the next
    // try.
    if (text.trimmed().isEmpty())
        return;
    QString message = text;
    if (const std::optional<QString> note = m_tray->attachmentNote())
        message += QStringLiteral("\n\n") + *note;
    // Set before the talk starts, so that the choice stands when the turn goes out. Without a
    // place, nullopt replaces what an earlier send chose.
    m_feed.macSharing().setRunsOnNext(m_tray->place() ? std::optional<QString>(m_tray->place()->talvi) : std::nullopt);
    m_feed.turns().addEcho(message, m_tray->tasks());
    // Taken by value, because the talk may run on in the background after the tray is emptied
    // below.
    const QList<QString> paths = m_tray->attachmentPaths();
    const QList<QString> tasks = m_tray->tasks();
    startTalk(message.trimmed(), paths, tasks, false);
    m_tray->setItems({});
    m_tray->setTasks({});
    m_tray->setPlace(std::nullopt);
    m_tray->setProblem(std::nullopt);
}

void IslandModel::resend(const QString &turn, const QString &text)
{
    m_feed.turns().clearEchoProblem(turn);
    startTalk(text.trimmed(), {}, {}, false);
}

// Unlike send(), this adds no echo and leaves the tray alone. The last argument travels with the
// talk and reaches m_onReply with the answer.
void IslandModel::ask(const QString &text) { startTalk(text.trimmed(), {}, {}, true); }

void IslandModel::answer(const QString &option, const QString &said, const QString &question)
{
    // The answer is a talk of its own: the earlier words, the question and the chosen option go
    // out joined in one text.
    startTalk(answeredQuestionText(said, question, option).trimmed(), {}, {}, false);
}

// Expects trimmed text, which each caller passes, since only a truly empty string is turned away
// here. A cancel phrase becomes cancelTalk() and is not sent as a turn.
void IslandModel::startTalk(const QString &text, QList<QString> attachments, QList<QString> jobs, bool spoken)
{
    if (text.isEmpty())
        return;
    if (isCancelPhrase(text)) {
        cancelTalk();
        return;
    }
    // If talk 4 is still out when talk 5 starts, the answer to 4 finds m_asking at 5 and is
    // dropped.
    ++m_asking;
    setTalk({DeskTalk::ThinkingCase{text}});
    // The earlier talk goes on: its request still reaches the runner, only its answer is dropped.
    CancellationToken planning;
    // The former token is replaced, not cancelled. cancelTalk() can therefore stop only the newest
    // talk through its token; older ones are silenced by their number.
    m_planning = planning;
    runDetached(runTalk(text, std::move(attachments), std::move(jobs), m_asking, m_cancelling, spoken, planning),
                Logger::runner(), QStringLiteral("a talk failed: "));
}

QCoro::Task<> IslandModel::runTalk(QString text, QList<QString> attachments, QList<QString> jobs, qint64 generation,
                                   std::shared_ptr<TaskDone> cancelling, bool spoken, CancellationToken cancel)
{
    // The model may be gone after each wait, so these two are kept in the coroutine and tested
    // before a member is used.
    QPointer<IslandModel> self(this);
    const CancellationToken lifetime = m_lifetime;
    // The cancel sent before this talk reaches the runner first.
    co_await TaskDone::wait(std::move(cancelling));
    // The number is not tested here: a talk that was merely replaced still has to send its words,
    // and only a cancelled one stops.
    if (!self || cancel.isCancelled())
        co_return;

    DeskTalk result;
    try {
        QCoro::Task<PlanResult> sending = m_feed.turns().sendTurn(text, attachments, jobs, std::nullopt, std::nullopt);
        result = deskTalk(co_await std::move(sending));
    } catch (const Cancelled &) {
        co_return;
    } catch (const std::exception &error) {
        // The failure's sentence stands in for a reply, so it is shown and passed to m_onReply
        // like an answer from the runner.
        result = {DeskTalk::ReplyCase{problemSentence(error)}};
    }
    // The first two tests cover a model that is gone, the token a cancelled talk, and the number a
    // replaced one. m_asking is a member, so it may be read only after self has been tested.
    if (lifetime.isCancelled() || !self || cancel.isCancelled() || m_asking != generation)
        co_return;

    // The reply is placed before the talk shows it: a talk seen ending takes the pill down and
    // forgets where the talk went, which the reply needs to stay off its own conversation.
    if (const auto *reply = std::get_if<DeskTalk::ReplyCase>(&result.value))
        m_onReply(reply->text, spoken);
    else if (const auto *question = std::get_if<DeskTalk::QuestionCase>(&result.value))
        m_onReply(question->question.text, spoken);
    setTalk(result);
}

void IslandModel::cancelTalk()
{
    // Silences each talk still out, including older ones whose token is no longer held.
    ++m_asking;
    setTalk({});
    auto done = std::make_shared<TaskDone>();
    // Stored before the request starts, so a talk begun right after this one already waits for it.
    m_cancelling = done;
    QPointer<RunnerFeed> feed(&m_feed);
    // The feed and the signal go in as parameters because a coroutine copies those into its frame;
    // captures would vanish with the temporary lambda at the first wait.
    runDetached(
        [](QPointer<RunnerFeed> feed, std::shared_ptr<TaskDone> done) -> QCoro::Task<> {
            // With the feed gone there is nobody to ask, and finishing at once lets a waiting talk
            // go on.
            if (feed) {
                QCoro::Task<> cancelling = feed->turns().cancelPlan(std::nullopt);
                co_await std::move(cancelling);
            }
            done->finish();
        }(feed, done),
        Logger::runner(), QStringLiteral("cancelling a talk failed: "));
    // A talk still waiting for an earlier cancel has not sent its words yet, and its token stops
    // it before it does.
    if (m_planning) {
        m_planning->cancel();
        m_planning.reset();
    }
}

QCoro::Task<> IslandModel::stop(QString job)
{
    try {
        co_await stopJob(std::move(job));
    } catch (const Error &) {
        // The job's state arrives through the feed; a failed stop has nothing to show.
    }
}

QCoro::Task<> IslandModel::stopJob(QString job)
{
    // A local reference, so that nothing after the wait goes through this model; act.lands() is
    // asked before the feed is used.
    RunnerFeed &feed = m_feed;
    const FeedAction act(feed.followed(), feed, QStringLiteral("The runner isn't set up."), FeedAction::Kept::refused);
    // An answer lands only while the feed lives and follows the runner that was asked.
    try {
        QCoro::Task<Job> stopping = act.runner().stopJob(job);
        const Job stopped = co_await std::move(stopping);
        if (act.lands())
            feed.jobs().put(stopped);
    } catch (const RunnerError &error) {
        if (!act.lands())
            co_return; // a runner switched away from: its word is stale
        // The store gets the status to judge whether the job is gone, then the failure goes on:
        // stop() swallows it, and a view that awaits stopJob can show it.
        feed.jobs().dropGone(job, error.status());
        throw;
    }
}

// ---- A job's conversation ----

std::optional<QString> IslandModel::conversationID(const QString &job) const
{
    const auto extras = m_feed.state().permissions.extras.constFind(job);
    if (extras == m_feed.state().permissions.extras.cend() || !extras->conversation)
        return std::nullopt;
    const QList<RunnerConversation> &items = m_feed.conversations().items();
    // Extras may name a conversation that the list does not hold. That gives nullopt, so no view
    // offers one that cannot be opened.
    const bool listed = std::any_of(items.cbegin(), items.cend(),
                                    [&](const RunnerConversation &item) { return item.id == *extras->conversation; });
    return listed ? extras->conversation : std::nullopt;
}

bool IslandModel::hasConversation(const QString &job) const
{
    if (m_feed.conversations().served())
        return conversationID(job).has_value();
    // Pending turns are merged in, so a job listed only by a turn the runner has not returned yet
    // counts as well.
    return Turn::listsJob(job,
                          ConversationState::merge(m_feed.conversation().runnerTurns(), m_feed.turns().pendingTurns()));
}

void IslandModel::openConversation(const QString &job)
{
    if (!m_feed.conversations().served())
        return;
    const std::optional<QString> id = conversationID(job);
    if (!id)
        return;
    // The opening holds a guarded list and its own copy of the id, so it does not need this model
    // to stay alive.
    QPointer<ConversationList> list(&m_feed.conversations());
    runDetached(
        [](QPointer<ConversationList> list, QString id) -> QCoro::Task<> {
            if (list)
                co_await list->open(id);
        }(list, *id),
        Logger::runner(), QStringLiteral("opening a conversation failed: "));
}

// ---- Summary values ----

QList<SidebarSections::Item> IslandModel::sidebarRows(const ChatState &state, bool archived) const
{
    // The setting is read at each call; a change shows at the next call and is not signalled from
    // here.
    const SidebarSections::Window window{state.archiveAfter(), state.since(), state.seen(),
                                         Settings::shared().boolValue(QStringLiteral("showEverything"))};
    return SidebarSections::rows(m_feed.state(), window, m_time(), archived);
}

// The order is the priority: listening while a talk is out and two jobs run gives "listening", and
// "loading" comes before "working".
QString IslandModel::activity() const
{
    if (m_listening)
        return QStringLiteral("listening");
    if (std::holds_alternative<DeskTalk::ThinkingCase>(m_talk.value))
        return QStringLiteral("loading");
    if (m_feed.state().working != 0)
        return QStringLiteral("working");
    return QStringLiteral("idle");
}

QString IslandModel::menuStatus() const
{
    const std::optional<QDateTime> &clearedAt = m_feed.state().inbox.clearedAt;
    JobsSummary visible;
    for (const Job &job : m_feed.store().jobs()) {
        if (!isCleared(job, clearedAt))
            visible.add(job);
    }
    const FeedState &state = m_feed.state();
    const std::optional<QString> summary = visible.text();
    // While the runner does not answer nothing says that all is quiet.
    const bool quiet = state.working == 0 && state.waiting == 0 && !summary;
    return reachingLine(
        state.runner,
        quiet && isReaching(state.runner) ? QString() : WorkList::summaryLine(state.working, state.waiting, summary));
}

qint64 IslandModel::needsYouCount() const
{
    // Read once, so that inbox entries and postponed notices are judged against the same moment.
    const QDateTime now = m_time();
    const std::optional<QDateTime> &clearedAt = m_feed.state().inbox.clearedAt;
    // Three sources share one set. Job 7 that is asking, has an inbox entry and has a notice gives
    // "runner/7" three times and counts once.
    QSet<QString> keys;
    for (const Job &job : m_feed.store().jobs()) {
        if ((needsYou(job) || isAsking(job) || isAskingPermission(job)) && !isCleared(job, clearedAt))
            keys.insert(QStringLiteral("runner/") + job.id);
    }
    for (const IslandInbox::Entry &entry : IslandInbox::entries(m_feed.state(), now))
        keys.insert(QStringLiteral("runner/") + (entry.item.job.isEmpty() ? entry.item.id : entry.item.job));
    for (const WatchNotice &notice : m_feed.state().notices.open) {
        // A notice put off until exactly now counts again; one put off until a later time does
        // not.
        if (notice.kind == u"github" || notice.done || (notice.later && *notice.later > now))
            continue;
        // The separate prefix keeps a notice's own id from being taken for a job with the same id.
        keys.insert(notice.job.isEmpty() ? QStringLiteral("notice/") + notice.id
                                         : QStringLiteral("runner/") + notice.job);
    }
    return keys.size();
}

std::optional<QString> IslandModel::newestReplyID() const
{
    const QList<Turn> turns =
        ConversationState::merge(m_feed.conversation().runnerTurns(), m_feed.turns().pendingTurns());
    // Walked from the back, which relies on the merged turns standing oldest first. The user's
    // later turns are passed over.
    for (auto turn = turns.crbegin(); turn != turns.crend(); ++turn) {
        if (turn->who == Turn::Who::talvo)
            return turn->id;
    }
    return std::nullopt;
}

bool IslandModel::hasUnreadReply() const
{
    const std::optional<QString> newest = newestReplyID();
    // Before anything was read m_readReply is empty, so the first reply counts as unread. Without
    // a reply the result is false.
    return newest && newest != m_readReply;
}

void IslandModel::markReplyRead() { setReadReply(newestReplyID()); }

} // namespace talvo
