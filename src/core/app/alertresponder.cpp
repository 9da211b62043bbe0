/*
 * Carries out the user's answer to a notification. respond hands opening, publishing and the talk
 * question straight to the shell's hooks and passes the other kinds to send, which picks the feed
 * call that fits. An exception from that call comes back to respond, which logs it and opens the
 * notification's place with the typed words as a draft. keptDraft shapes those words and keepDraft
 * stores them under the place's key. The feed is held by reference, so it must outlive the
 * responder.
 */
#include "core/app/alertresponder.h"

#include "core/feed/drafts.h"
#include "core/feed/feedaction.h"
#include "core/feed/feedactions.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedturns.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/logger.h"
#include "core/records/api/bodies.h"
#include "core/records/api/plannedturn.h"
#include "core/records/job.h"
#include "core/records/turntext.h"
#include "core/runner/runner.h"
#include "core/runner/runnererror.h"

#include <QPointer>

namespace talvo {

AlertResponder::AlertResponder(RunnerFeed &feed, Shell shell, QObject *parent)
    : QObject(parent)
    , m_feed(feed)
    , m_shell(std::move(shell))
{
}

std::optional<QString> AlertResponder::keptDraft(const std::optional<QString> &typed)
{
    if (!typed)
        return std::nullopt;
    // Trimmed before the cut, so leading blanks don't use up the limit: 10 spaces and 2,005
    // letters keep the first 2,000 letters. The cut can itself leave a blank at the end or nothing
    // at all, which is why the result goes through trimmedNonEmpty.
    return trimmedNonEmpty(typed->trimmed().left(draftLimit));
}

void AlertResponder::keepDraft(const AlertPlace &place, const std::optional<QString> &draft, Settings &settings,
                               const QDateTime &now)
{
    // No draft differs from a blank one: a blank one still reaches saveDraft, which removes what
    // was kept.
    if (!draft)
        return;
    QString key;
    switch (place.kind) {
    case AlertPlace::Kind::job:
        key = Drafts::taskKey(place.id);
        break;
    case AlertPlace::Kind::conversation:
        key = Drafts::conversationKey(place.id);
        break;
    case AlertPlace::Kind::window:
        key = Drafts::homeKey();
        break;
    }
    saveDraft(*draft, key, settings, now);
}

QCoro::Task<> AlertResponder::respond(AlertAnswer answer, std::optional<QString> typed, AlertPlace place)
{
    // An earlier publish is forgotten before the window opens, so it can't carry over to the new
    // place. clearPublishing may be left unset; the other hooks are called unchecked, and an empty
    // std::function throws.
    if (const auto *open = std::get_if<AlertAnswer::Open>(&answer.value)) {
        if (m_shell.clearPublishing)
            m_shell.clearPublishing();
        m_shell.open(open->place, open->draft);
        co_return;
    }
    if (const auto *publish = std::get_if<AlertAnswer::Publish>(&answer.value)) {
        m_shell.publish(publish->job); // the job's page sends it, after the user's approval there
        co_return;
    }
    // A pick without a conversation belongs to the talk pill. One with a conversation goes on to
    // send as an ordinary turn.
    if (const auto *pick = std::get_if<AlertAnswer::Pick>(&answer.value); pick && !pick->conversation) {
        m_shell.answerTalk(pick->option, pick->said, pick->question);
        co_return;
    }

    // The responder can be destroyed while the send is suspended, so its members are read
    // afterwards only through this pointer. The words and the place are parameters by value and
    // live in the coroutine's own frame.
    QPointer<AlertResponder> self(this);
    bool failed = false;
    try {
        // Tasks are made before they are awaited: temporaries inside a co_await are unsafe here.
        auto sending = send(std::move(answer.value));
        co_await sending;
    } catch (const std::exception &error) {
        // Not shown: the place opens with the words instead.
        Logger::runner().log(
            u"notice", QStringLiteral("a notification's answer wasn't sent: %1").arg(QString::fromUtf8(error.what())));
        failed = true;
    }
    if (failed && self)
        m_shell.open(place, keptDraft(typed));
}

QCoro::Task<> AlertResponder::send(AlertAnswer::Value value)
{
    // Each branch awaits one call and lets its exception pass to respond. Open, Publish and a pick
    // without a conversation were handled there, so they have no branch here.
    if (auto *permission = std::get_if<AlertAnswer::Permission>(&value)) {
        auto answering =
            m_feed.permissions().answer(permission->job, permission->decision, permission->message, permission->ask);
        co_await answering;
    } else if (auto *tell = std::get_if<AlertAnswer::Tell>(&value)) {
        auto replying = replyToJob(m_feed, tell->job, tell->words, tell->said);
        co_await replying;
    } else if (auto *settle = std::get_if<AlertAnswer::Settle>(&value)) {
        auto settling = m_feed.actions().answerInbox(settle->item, settle->answer);
        co_await settling;
    } else if (auto *say = std::get_if<AlertAnswer::Say>(&value)) {
        auto saying = m_feed.turns().sendTurn(say->words, {}, {}, say->conversation, std::nullopt);
        co_await saying;
    } else if (auto *pick = std::get_if<AlertAnswer::Pick>(&value)) {
        auto picking = m_feed.turns().sendTurn(answeredQuestionText(pick->said, pick->question, pick->option), {}, {},
                                               pick->conversation, std::nullopt);
        co_await picking;
    }
}

// Static, so it works without a responder. The strings are taken by value because the coroutine
// may outlive the caller's copies; the feed is a reference and must last until the reply ends.
QCoro::Task<> AlertResponder::replyToJob(RunnerFeed &feed, QString job, QString words, std::optional<QString> said)
{
    // Words written for a question the job no longer asks must not answer the next one.
    if (feed.jobAlerts().currentNoticeKey(job) != said)
        throw RunnerError(QStringLiteral("It needs something else now."));
    // The answer lands only while the feed follows the runner the words went to.
    const FeedAction act(feed.followed(), feed, QStringLiteral("Set the runner's URL in Settings first."),
                         FeedAction::Kept::refused);
    std::optional<RunnerError> refused;
    const JobMessageBody body{words, std::nullopt, std::nullopt};
    try {
        auto sending = act.runner().messageJob(job, body);
        const Job answer = co_await sending;
        // The runner has accepted the message by now. If the feed has moved to another runner
        // meanwhile, the returned job is left out of it, and the reply still counts as sent.
        if (act.lands())
            feed.jobs().put(answer);
        co_return;
    } catch (const RunnerError &error) {
        // Kept past the handler so that the feed can be tidied first and the caller still gets the
        // refusal.
        refused = error;
    }
    if (act.lands())
        feed.jobs().dropGone(job, refused->status()); // a 404: the job is gone, and its notices with it
    throw *refused;
}

} // namespace talvo
