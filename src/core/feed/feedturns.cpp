/*
 * Follows the user's words from sending until the runner has them, and decides how the runner's
 * answers are told. Echoes live in the store's conversations area: sendTurn claims or makes one,
 * asks the runner for a plan under its id, then removes it or leaves it with a problem sentence.
 * The runner's turns pass through noteTurn and its questions through noteQuestion. The two share
 * what they remember by conversation, so when an answer and a question come within a minute of
 * each other, the alert for the later one can carry both.
 */
#include "core/feed/feedturns.h"

#include "core/feed/alert.h"
#include "core/feed/alertcenter.h"
#include "core/feed/alertplace.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/echoes.h"
#include "core/feed/feedjobs.h"
#include "core/feed/feedscreen.h"
#include "core/feed/feedstore.h"
#include "core/feed/macsharing.h"
#include "core/feed/recentids.h"
#include "core/platform/error.h"
#include "core/records/api/bodies.h"
#include "core/records/api/plannedturn.h"
#include "core/records/turntext.h"
#include "core/runner/runnererror.h"

#include <QUuid>

#include <algorithm>

namespace talvo {

namespace {

constexpr qint64 questionWait = 60; // seconds a question and an answer wait for each other
constexpr qint64 answerMaxAge = 600; // seconds after which an answer is old news

// Whether the runner turn is the runner's record of the echo. `bothWithout`: a match by
// text also needs the echo to have no conversation.
// The user's words as the conversation shows them until the runner lists them.
Echo echoOf(const QString &text, const QList<QString> &jobs, std::optional<QString> conversation, const QDateTime &now)
{
    Echo echo;
    echo.turn.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    echo.turn.date = now;
    echo.turn.who = Turn::Who::user;
    echo.turn.text = text;
    if (!jobs.isEmpty())
        echo.turn.jobs = jobs;
    echo.conversation = std::move(conversation);
    return echo;
}

} // namespace

FeedTurns::FeedTurns(FeedStore &store, const RunnerSource &source, ConversationList &conversations,
                     ConversationModel &conversation, RecentIDs &told, FeedScreen &screen, Parts parts, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_source(source)
    , m_conversations(conversations)
    , m_conversation(conversation)
    , m_told(told)
    , m_screen(screen)
    , m_parts(parts)
{
}

// Inside an outer edit the store holds this signal until the areas have been told and emits it
// once; outside an edit it goes out at once.
void FeedTurns::tellEchoes() { m_store.tell(this, QMetaMethod::fromSignal(&FeedTurns::echoesChanged)); }

// ---- Echoes ----

void FeedTurns::setEchoes(QList<Echo> echoes)
{
    // An equal list is neither stored nor told, so callers can pass a filtered copy without
    // checking whether the filter removed anything.
    if (m_store.state().conversations.echoes == echoes)
        return;
    m_store.edit(FeedArea::conversations, [&](FeedState &held) { held.conversations.echoes = std::move(echoes); });
    tellEchoes();
}

void FeedTurns::addEcho(const QString &text, const QList<QString> &jobs)
{
    // The echo holds the trimmed words, and sendTurn finds it by exact comparison, so the words
    // sent must be trimmed the same way to claim it.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || isCancelPhrase(trimmed))
        return;
    m_store.edit(FeedArea::conversations, [&](FeedState &held) {
        held.conversations.echoes.append(echoOf(trimmed, jobs, m_conversations.shown(), m_source.now()));
    });
    tellEchoes();
}

QList<Turn> FeedTurns::pendingTurns() const
{
    return talvo::pendingTurns(m_store.state(), m_conversations.shown(), m_conversations.creating(),
                               m_conversation.runnerTurns());
}

void FeedTurns::removeEchoes(const Turn &answeredBy)
{
    QList<Echo> kept;
    kept.reserve(m_store.state().conversations.echoes.size());
    for (const Echo &echo : std::as_const(m_store.state().conversations.echoes)) {
        if (!confirmsEcho(answeredBy, echo, true))
            kept.append(echo);
    }
    setEchoes(std::move(kept));
}

void FeedTurns::clearEchoProblem(const QString &turn)
{
    const QList<Echo> &echoes = m_store.state().conversations.echoes;
    const auto echo =
        std::find_if(echoes.cbegin(), echoes.cend(), [&](const Echo &held) { return held.turn.id == turn; });
    if (echo == echoes.cend())
        return;
    // The edits get a position instead of the iterator: writing to the shared list may detach it,
    // and the iterator would still point into the old data.
    const qsizetype at = echo - echoes.cbegin();
    // Two changes, told one by one: the problem goes, then the turn may be sent again.
    m_store.edit(FeedArea::conversations, [&](FeedState &held) { held.conversations.echoes[at].problem.reset(); });
    tellEchoes();
    m_store.edit(FeedArea::conversations, [&](FeedState &held) { held.conversations.echoes[at].sending = false; });
    tellEchoes();
}

void FeedTurns::removeEcho(const QString &turn)
{
    m_store.edit(FeedArea::conversations, [&](FeedState &held) {
        held.conversations.echoes.removeIf([&](const Echo &echo) { return echo.turn.id == turn; });
    });
    tellEchoes();
}

std::optional<QString> FeedTurns::echoProblem(const QString &turn) const
{
    return talvo::echoProblem(m_store.state(), turn);
}

// ---- Sending ----

QCoro::Task<PlanResult> FeedTurns::sendTurn(QString said, QList<QString> attachments, QList<QString> jobs,
                                            std::optional<QString> conversation, std::optional<Runner> runner)
{
    // A runner passed in wins over the source's. With neither, the throw comes before an echo is
    // claimed or made, so this call leaves the state as it was.
    if (!runner)
        runner = m_source.runner();
    if (!runner)
        throw RunnerError(QStringLiteral("The runner on this computer isn't running yet."));

    // The echo that addEcho showed for these words, else a new one. It is marked sending
    // before the request, so a second send of the same words makes an echo of its own.
    QString id;
    m_store.edit(FeedArea::conversations, [&](FeedState &held) {
        QList<Echo> &echoes = held.conversations.echoes;
        // An echo with a problem is passed over until clearEchoProblem has reset it. A retry of
        // the same words then claims it again, with its old id, jobs and place in the list.
        const auto waiting = std::find_if(echoes.begin(), echoes.end(), [&](const Echo &echo) {
            return !echo.sending && !echo.problem && echo.turn.text == said;
        });
        if (waiting != echoes.end()) {
            waiting->sending = true;
            id = waiting->turn.id;
        } else {
            Echo echo = echoOf(said, jobs, conversation ? conversation : m_conversations.shown(), m_source.now());
            echo.sending = true;
            id = echo.turn.id;
            echoes.append(std::move(echo));
        }
    });
    tellEchoes();

    PlanBody body;
    body.said = said;
    body.attachments = attachments;
    body.id = id;
    // The jobs come from the echo, not from the parameter, since a claimed echo keeps those it was
    // shown with. It is looked up again by id because slots told of the edit may have changed the
    // list.
    for (const Echo &echo : std::as_const(m_store.state().conversations.echoes)) {
        if (echo.turn.id == id) {
            body.jobs = echo.turn.jobs.value_or(QList<QString>());
            break;
        }
    }
    if (conversation) {
        body.setConversationTarget(ConversationList::Target(std::in_place, conversation));
    } else {
        // The choice of computer serves one send without a conversation: it is copied into the
        // request before it is cleared. A send into a given conversation neither uses nor clears
        // it.
        body.runsOn = m_store.state().sharing.runsOnNext;
        m_parts.sharing.setRunsOnNext(std::nullopt);
        body.setConversationTarget(m_conversations.beginCreating(said));
    }

    // This object may be destroyed while the request is under way. The outcome is therefore kept
    // in locals, and members are used again only after the pointer is checked.
    QPointer<FeedTurns> self(this);
    std::optional<PlannedTurn> planned;
    std::exception_ptr failure;
    std::optional<QString> problem;
    try {
        QCoro::Task<PlannedTurn> planning = runner->startPlan(std::move(body));
        planned = co_await std::move(planning);
    } catch (const Cancelled &) {
        // The problem stays empty here, which is how the code below tells a request called off
        // from one that failed.
        failure = std::current_exception();
    } catch (const std::exception &error) {
        failure = std::current_exception();
        problem = problemSentence(error);
    }
    if (!self)
        throw Cancelled();

    // The echo may be gone already, for instance when removeEchoes matched it to a listed turn
    // during the request. The list is then equal and setEchoes tells nothing.
    const auto withoutEcho = [this](const QString &id) {
        QList<Echo> kept = m_store.state().conversations.echoes;
        kept.removeIf([&](const Echo &echo) { return echo.turn.id == id; });
        setEchoes(std::move(kept));
    };
    if (!planned) {
        // Only a send without a conversation went through beginCreating, so only that one ends the
        // creating state here.
        if (!conversation)
            m_conversations.setCreating(false);
        if (!problem) {
            withoutEcho(id); // called off: nothing to send again
        } else {
            // The echo stays with the user's words and the sentence, to be sent again.
            const QList<Echo> &echoes = m_store.state().conversations.echoes;
            const auto failed =
                std::find_if(echoes.cbegin(), echoes.cend(), [&](const Echo &echo) { return echo.turn.id == id; });
            if (failed != echoes.cend()) {
                const qsizetype at = failed - echoes.cbegin();
                // The echo stays marked as sending beside its problem; clearEchoProblem resets
                // both before the words can be claimed again.
                m_store.edit(FeedArea::conversations,
                             [&](FeedState &held) { held.conversations.echoes[at].problem = problem; });
                tellEchoes();
            }
        }
        std::rethrow_exception(failure);
    }

    withoutEcho(id);
    if (!conversation) {
        QCoro::Task<> adopting = m_conversations.created(planned->conversation);
        co_await std::move(adopting);
        // Adopting the conversation suspends as well, hence a second check. The caller still gets
        // the result, as the runner did answer, but its question or jobs are not noted.
        if (!self)
            co_return std::move(planned->result);
    }
    if (const PlanResult::Asking *asking = planned->result.asking()) {
        // Questions are remembered by conversation, so one without a conversation is only returned
        // to the caller.
        if (planned->conversation)
            noteQuestion(asking->question, asking->said, *planned->conversation);
    } else if (const PlanResult::Reply *reply = planned->result.reply()) {
        for (const Job &job : reply->started)
            m_parts.jobs.put(job);
    }
    co_return std::move(planned->result);
}

QCoro::Task<> FeedTurns::cancelPlan(std::optional<Runner> runner)
{
    if (!runner)
        runner = m_source.runner();
    // Without a runner there is no plan to call off, so this returns quietly where sendTurn
    // throws.
    if (!runner)
        co_return;
    try {
        QCoro::Task<> cancelling = runner->cancelPlan(m_conversations.shown());
        // No member is used after this wait, so no check that the object still exists is needed.
        co_await std::move(cancelling);
    } catch (...) {
        // Nothing to tell: the plan ends on its own or the next message supersedes it.
    }
}

// ---- The runner's turns ----

QString FeedTurns::conversationTitle(const QString &conversation) const
{
    for (const RunnerConversation &item : m_conversations.items()) {
        if (item.id == conversation)
            return item.title;
    }
    return QStringLiteral("New conversation");
}

void FeedTurns::noteTurn(const Turn &turn, bool ended, bool routine)
{
    if (!turn.conversation)
        return;
    const QString &conversation = *turn.conversation;
    const QDateTime now = m_source.now();

    if (turn.who == Turn::Who::user) {
        // The screen's words come trimmed, so the turn's text must be trimmed too for the two to
        // match.
        if (const std::optional<QString> words = m_screen.talkWords(); words && turn.text.trimmed() == *words)
            m_screen.talkListed(conversation);
        // The user spoke in the conversation: an answer alert about it is out of date.
        m_asked.remove(conversation);
        m_answered.remove(conversation);
        if (m_pillAnswer && m_pillAnswer->conversation == conversation)
            m_pillAnswer.reset();
        if (const std::optional<QString> alert = Alert::turnID(turn))
            m_parts.center.withdraw({*alert});
        return;
    }

    const QList<RunnerConversation> &items = m_conversations.items();
    const bool listed = std::any_of(items.cbegin(), items.cend(),
                                    [&](const RunnerConversation &item) { return item.id == conversation; });
    // At 12:10:00 a turn dated 12:00:00 is too old, while one of 12:00:01 still counts. An inbox
    // question of 12:09:30 holds the turn back; one of 12:09:00 no longer does.
    const auto askedAt = m_askedAt.constFind(conversation);
    if (!listed || ended || routine || m_told.contains(turn.id) || turn.text.trimmed().isEmpty()
        || turn.date <= now.addSecs(-answerMaxAge)
        || (askedAt != m_askedAt.cend() && *askedAt > now.addSecs(-questionWait)))
        return;
    // Marked only after the tests above, so a turn refused there can still be told on a later
    // pass. Marked before the window is asked, so a reply already seen on screen raises no alert
    // once the window shows something else.
    m_told.insert(turn.id);

    std::optional<Alert::Asked> asked;
    if (const auto waiting = m_asked.constFind(conversation); waiting != m_asked.cend()) {
        // A question noted at 12:00:00 joins an answer at 12:00:59 but not one at 12:01:00. It is
        // erased either way, so it joins one answer at most.
        if (waiting->at > now.addSecs(-questionWait))
            asked = Alert::Asked{waiting->said, waiting->question};
        m_asked.erase(waiting);
    }
    // The talk counts as answered even when the answer follows a question.
    const bool first = m_screen.takeTalkAnswer(conversation) && !asked;

    // The conversation on screen says its own reply as it comes whole.
    if (m_screen.windowShows(AlertPlace::conversation(conversation)))
        return;
    // The talk's controller reads out the answer the pill shows.
    if (first && m_screen.pillShowsTalk()) {
        // No alert is posted for this answer, but it is kept so that noteQuestion can join a
        // question that soon follows.
        m_pillAnswer = PillAnswer{conversation, turn, now};
        return;
    }
    const Alert alert = Alert::forTurn(turn.text, conversation, conversationTitle(conversation), asked);
    m_screen.tellArrival(QStringLiteral("turn/") + turn.id, alert.spoken());
    // Kept for noteQuestion and noteInboxQuestion. A newer answer in the same conversation
    // replaces the older one.
    m_answered.insert(conversation, AnsweredTurn{turn, now});
    m_parts.center.post(alert);
}

void FeedTurns::noteQuestion(const Plan::Question &question, const QString &said, const QString &conversation)
{
    // A question the window shows is not remembered either, so a later answer is told without it.
    if (m_screen.windowShows(AlertPlace::conversation(conversation)))
        return;
    const QDateTime now = m_source.now();
    std::optional<AnsweredTurn> prior;
    if (const auto answered = m_answered.constFind(conversation); answered != m_answered.cend()) {
        prior = *answered;
        m_answered.erase(answered);
    }
    // The pill's answer is used only when no posted answer was held, but it is dropped in both
    // cases, so it cannot join a second question.
    if (m_pillAnswer && m_pillAnswer->conversation == conversation) {
        if (!prior)
            prior = AnsweredTurn{m_pillAnswer->turn, m_pillAnswer->at};
        m_pillAnswer.reset();
    }
    // The wait runs from when the answer was noted, not from the turn's date. For an answer noted
    // at 12:00:20, a question at 12:01:10 is posted with it; one at 12:01:20 is stored instead.
    if (prior && prior->at > now.addSecs(-questionWait)) {
        m_parts.center.post(Alert::forTurn(prior->turn.text, conversation, conversationTitle(conversation),
                                           Alert::Asked{said, question}));
        return;
    }
    // Nothing is posted yet: the question waits for noteTurn to take it along with the next
    // answer. A second question in the conversation replaces the first.
    m_asked.insert(conversation, AskedQuestion{said, question, now});
}

bool FeedTurns::noteInboxQuestion(const QString &conversation, const QDateTime &at, const QDateTime &since)
{
    // Recorded whatever this returns, because noteTurn reads it to hold back the conversation's
    // turns for a minute.
    m_askedAt.insert(conversation, at);
    const auto answer = m_answered.constFind(conversation);
    // Only an answer noted later than `since` counts; one at exactly that time does not, and stays
    // held. A true result takes the answer out, so it is reported once.
    if (answer == m_answered.cend() || answer->at <= since)
        return false;
    m_answered.erase(answer);
    return true;
}

void FeedTurns::forget()
{
    // An entry left in one of these tables could still join or hold back a later turn of its
    // conversation.
    m_asked.clear();
    m_answered.clear();
    m_askedAt.clear();
}

} // namespace talvo
