/*
 * Turns what the user does on a conversation into calls on the talk model and the runner's feed,
 * through a table of callbacks that `wire` fills. Replying to a decision takes two steps:
 * `replyTo` hands the composer a target with its own copy of that table, and `send` later runs the
 * target, or without one answers the open question or starts a new message. Stopping a turn or a
 * task is started detached, so the caller doesn't wait for the runner. Two counters carry focus
 * requests to whoever listens to their signals.
 */
#include "core/app/conversationpagecontroller.h"

#include "core/app/islandmodel.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedactions.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedstore.h"
#include "core/feed/feedturns.h"
#include "core/feed/jobrows.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/records/conversation/chatruns.h"
#include "core/records/turntext.h"
#include "core/runner/runnererror.h"

#include <QPointer>

namespace talvo {

QString answeredElsewhereSentence() { return QStringLiteral("This request has already been answered."); }

ConversationPageController::Calls ConversationPageController::Calls::wire(IslandModel &island, RunnerFeed &feed,
                                                                          std::function<void()> back)
{
    // The table is copied into reply targets and coroutines that can outlive both models, so the
    // callbacks hold guarded pointers. Once a model is gone they do nothing or return an empty
    // value.
    QPointer<IslandModel> model(&island);
    QPointer<RunnerFeed> runner(&feed);
    Calls calls;
    calls.talk = [model] { return model ? model->talk() : DeskTalk(); };
    calls.stepRunning = [runner] { return runner && runner->conversation().anyStepRunning(); };
    calls.send = [model](const QString &text) {
        if (model)
            model->send(text);
    };
    calls.answer = [model](const QString &option, const QString &said, const QString &question) {
        if (model)
            model->answer(option, said, question);
    };
    calls.cancelTalk = [model] {
        if (model)
            model->cancelTalk();
    };
    calls.listening = [model] { return model && model->listening(); };
    calls.resend = [model](const QString &turn, const QString &text) {
        if (model)
            model->resend(turn, text);
    };
    calls.clearEchoProblem = [runner](const QString &turn) {
        if (runner)
            runner->turns().clearEchoProblem(turn);
    };
    calls.removeEcho = [runner](const QString &turn) {
        if (runner)
            runner->turns().removeEcho(turn);
    };
    calls.back = std::move(back);
    // A coroutine lambda keeps its captures in the closure, not in its own frame. `runner` is
    // therefore read only before the first suspension, here and in the coroutines below; arguments
    // needed later must be taken by value.
    calls.stopTurn = [runner]() -> QCoro::Task<> {
        if (runner)
            co_await runner->actions().stopTurn();
    };
    calls.stopJob = [model](QString job) -> QCoro::Task<> {
        if (model)
            co_await model->stop(std::move(job));
    };
    calls.holdsJob = [runner](const QString &job) { return runner && runner->store().rowOf(job).has_value(); };
    calls.loadJob = [runner](QString job) -> QCoro::Task<> {
        if (runner)
            co_await runner->actions().loadJob(std::move(job));
    };
    calls.answerInbox = [runner](QString item, QString answer) -> QCoro::Task<> {
        if (runner)
            co_await runner->actions().answerInbox(std::move(item), std::move(answer));
    };
    calls.pendingPermission = [runner](const QString &job) -> std::optional<QString> {
        if (!runner)
            return std::nullopt;
        const auto &extras = runner->store().state().permissions.extras;
        const auto found = extras.constFind(job);
        if (found == extras.constEnd() || !found->permission)
            return std::nullopt;
        return found->permission->id;
    };
    calls.answerPermission = [runner](QString job, RunnerPermission::Decision decision,
                                      QString message) -> QCoro::Task<> {
        if (runner)
            co_await runner->permissions().answer(std::move(job), decision, std::move(message), std::nullopt);
    };
    calls.followUps = [runner](const QString &job, const QSet<QString> &shown) {
        return runner ? followUpTree(job, runner->store().state().jobs, shown) : QList<Job>();
    };
    calls.turnEnded = [runner](const QString &turn) { return runner && runner->conversation().ended().contains(turn); };
    return calls;
}

ConversationPageController::ConversationPageController(Calls calls, QObject *parent)
    : QObject(parent)
    , m_calls(std::move(calls))
{
}

QCoro::Task<> ConversationPageController::send()
{
    ReplyComposer &box = m_composer;
    // Blank text such as "  " sends nothing, and a second send is dropped while a reply is still
    // on its way.
    if (box.sending() || box.text().trimmed().isEmpty())
        co_return;
    if (box.target()) {
        co_await box.sendReply();
        co_return;
    }
    const DeskTalk talk = m_calls.talk();
    // `question` points into the local `talk`, so it stays valid below even if the model moves on
    // to another talk while it takes the answer.
    const auto *question = std::get_if<DeskTalk::QuestionCase>(&talk.value);
    if (!question) {
        // A new message has no limit of its own: the runner takes long messages.
        m_calls.send(box.text());
        box.setText(QString());
        co_return;
    }
    const std::variant<QString, MessageRefusal> message = messageToSend(box.text());
    if (std::holds_alternative<MessageRefusal>(message)) {
        // A refused answer stays in the box, so the user can shorten it and send again.
        box.setProblem(tooLongSentence());
        co_return;
    }
    m_calls.answer(box.text(), question->said, question->question.text);
    box.setText(QString());
}

void ConversationPageController::replyTo(const InboxItem &item, const std::optional<QString> &permission)
{
    ReplyComposer::Target target;
    // The two overloads build different keys: item "7" gives "runner/7" here, while job "a" with
    // request "p" gives "a/p" below.
    target.key = QStringLiteral("runner/") + item.id;
    target.title = item.title;
    if (item.kind == InboxItem::Kind::permission) {
        // Words are never read as "allow": they deny the request the card showed.
        target.send = [calls = m_calls, job = item.job, permission](QString text) -> QCoro::Task<> {
            const std::optional<QString> pending = calls.pendingPermission(job);
            // Two empty optionals compare equal, so without the first test a card with no known
            // request would pass when the job waits on nothing. With "p1" shown and "p2" now
            // pending, the reply is refused rather than denying a request the user did not see.
            if (!permission || pending != permission)
                throw RunnerError(answeredElsewhereSentence());
            co_await calls.answerPermission(job, RunnerPermission::Decision::deny, std::move(text));
        };
    } else {
        target.send = [calls = m_calls, id = item.id](QString text) -> QCoro::Task<> {
            co_await calls.answerInbox(id, std::move(text));
        };
    }
    if (m_composer.replyTo(std::move(target)))
        focusComposer();
}

void ConversationPageController::replyTo(const QString &job, const RunnerPermission &permission)
{
    ReplyComposer::Target target;
    target.key = job + u'/' + permission.id;
    target.title = permission.title;
    target.send = [calls = m_calls, job, id = permission.id](QString text) -> QCoro::Task<> {
        // An empty optional differs from any id, so a request that has gone is refused just like
        // one that was replaced.
        if (calls.pendingPermission(job) != id)
            throw RunnerError(answeredElsewhereSentence());
        co_await calls.answerPermission(job, RunnerPermission::Decision::deny, std::move(text));
    };
    if (m_composer.replyTo(std::move(target)))
        focusComposer();
}

void ConversationPageController::stop()
{
    // The two checks are independent: if a talk is thinking while a step runs, both are stopped.
    if (std::holds_alternative<DeskTalk::ThinkingCase>(m_calls.talk().value))
        m_calls.cancelTalk();
    if (m_calls.stepRunning() && m_calls.stopTurn)
        runDetached(m_calls.stopTurn(), Logger::runner(), QStringLiteral("stopping the turn failed: "));
}

bool ConversationPageController::stopIfBusy()
{
    // These are the conditions `stop` acts on; a new kind of work must be added to both, or this
    // returns false while something runs.
    if (!std::holds_alternative<DeskTalk::ThinkingCase>(m_calls.talk().value) && !m_calls.stepRunning())
        return false;
    stop();
    return true;
}

void ConversationPageController::escape(bool mayLeave)
{
    // Escape does one thing: it ends a talk under way, or else leaves the page. A talk being
    // heard is the talk key's to end on this same Escape.
    if (std::holds_alternative<DeskTalk::ThinkingCase>(m_calls.talk().value)) {
        // Unlike `stop`, this leaves a running step alone.
        m_calls.cancelTalk();
        return;
    }
    if (m_calls.listening && m_calls.listening())
        return;
    if (mayLeave && m_calls.back)
        m_calls.back();
}

void ConversationPageController::focusDecision()
{
    // Counting up makes each request a change, even two in a row; a flag already set would not
    // tell the second one apart.
    ++m_decisionFocus;
    Q_EMIT decisionFocusChanged();
}

void ConversationPageController::focusComposer()
{
    ++m_composerFocus;
    Q_EMIT composerFocusChanged();
}

// There are three outcomes: real text is asked again, a cancel phrase clears the turn's problem
// and cancels the talk, and blank text only clears the problem.
void ConversationPageController::retry(const Turn &turn)
{
    const QString text = turn.text.trimmed();
    if (!text.isEmpty() && !isCancelPhrase(text)) {
        m_calls.resend(turn.id, text);
        return;
    }
    m_calls.clearEchoProblem(turn.id);
    if (!text.isEmpty())
        m_calls.cancelTalk();
}

void ConversationPageController::edit(const Turn &turn)
{
    m_calls.removeEcho(turn.id);
    m_composer.takeBack(turn.text);
    focusComposer();
}

void ConversationPageController::stopJob(const QString &job)
{
    runDetached(m_calls.stopJob(job), Logger::runner(), QStringLiteral("stopping a task failed: "));
}

QCoro::Task<> ConversationPageController::loadMissingJobs(QList<QString> jobs, CancellationToken cancel)
{
    QPointer<ConversationPageController> self(this);
    // The loop may resume after the controller is destroyed, so it works on its own copy of the
    // table and uses `self` only to notice that.
    const Calls calls = m_calls;
    for (const QString &job : jobs) {
        // Checked before each job, so a cancel does not break off a load under way but prevents
        // the next.
        if (!self || cancel.isCancelled())
            co_return;
        // Asked just before each load: a job that arrived during an earlier one, or that is listed
        // twice, is not fetched again once the feed holds it.
        if (calls.holdsJob(job))
            continue;
        try {
            co_await calls.loadJob(job);
        } catch (const std::exception &) {
            // The row shows what the feed has; the next job is still asked for.
        }
    }
}

QList<Job> followUpTree(const QString &job, const JobRows &jobs, const QSet<QString> &shown)
{
    QList<Job> following; // only the jobs that follow another up, not a copy of every job
    for (const Job &held : jobs) {
        if (held.followUpOf)
            following.append(held);
    }
    return ChatRuns::followUpChain(job, following, shown);
}

QList<Job> ConversationPageController::followUps(const QString &job, const QString &turn,
                                                 const QSet<QString> &threadJobs) const
{
    // An unset `turnEnded` counts as not ended, and an unset `followUps` as no tasks.
    if (m_calls.turnEnded && m_calls.turnEnded(turn))
        return {};
    return m_calls.followUps ? m_calls.followUps(job, threadJobs) : QList<Job>();
}

} // namespace talvo
