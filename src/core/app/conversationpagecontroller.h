#pragma once

// What the conversation page does when the user acts, without a widget: sending (a message,
// an answer to Talvo's question, or a reply to a waiting decision), stopping, Escape,
// retrying and taking back a message that did not go, stopping a task, fetching the tasks a
// turn names that the feed lacks, and the follow-up tasks of a row. The page and the home
// page bind their composer to its ReplyComposer.

#include "core/app/replycomposer.h"
#include "core/platform/cancellation.h"
#include "core/records/api/runnerpermission.h"
#include "core/records/desktalk.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/job.h"
#include "core/records/turn.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace talvo {

class IslandModel;
class RunnerFeed;

class JobRows;

// The follow-up tree of `job` among `jobs`: its direct follow-ups in their order, each followed
// by its own, depth first, without the jobs in `shown`.
QList<Job> followUpTree(const QString &job, const JobRows &jobs, const QSet<QString> &shown);

class ConversationPageController : public QObject
{
    Q_OBJECT
public:
    // What the controller calls; `wire` fills them from the application's models.
    struct Calls
    {
        std::function<DeskTalk()> talk;
        std::function<bool()> stepRunning; // the conversation has a running step
        std::function<void(const QString &text)> send;
        std::function<void(const QString &option, const QString &said, const QString &question)> answer;
        std::function<void()> cancelTalk;
        // A talk is being heard: the talk key ends it on its own Escape.
        std::function<bool()> listening;
        // Asks again with a turn that did not reach the runner, without recording it again.
        std::function<void(const QString &turn, const QString &text)> resend;
        std::function<void(const QString &turn)> clearEchoProblem;
        std::function<void(const QString &turn)> removeEcho;
        std::function<void()> back;
        std::function<QCoro::Task<>()> stopTurn; // never throws
        std::function<QCoro::Task<>(QString job)> stopJob; // never throws
        std::function<bool(const QString &job)> holdsJob;
        std::function<QCoro::Task<>(QString job)> loadJob;
        std::function<QCoro::Task<>(QString item, QString answer)> answerInbox;
        // The id of the request the job waits on now, if any.
        std::function<std::optional<QString>(const QString &job)> pendingPermission;
        std::function<QCoro::Task<>(QString job, RunnerPermission::Decision decision, QString message)>
            answerPermission;
        // The follow-up tree of a job, depth first, without the jobs in `shown`.
        std::function<QList<Job>(const QString &job, const QSet<QString> &shown)> followUps;
        std::function<bool(const QString &turn)> turnEnded;

        static Calls wire(IslandModel &island, RunnerFeed &feed, std::function<void()> back);
    };

    explicit ConversationPageController(Calls calls, QObject *parent = nullptr);

    ReplyComposer &composer() { return m_composer; }
    const ReplyComposer &composer() const { return m_composer; }
    // A counter the decision cards watch: each change gives the first waiting card the keys.
    int decisionFocus() const { return m_decisionFocus; }
    // A counter the composer watches: each change gives it the keyboard.
    int composerFocus() const { return m_composerFocus; }

    // Sends the composer's text: to the reply target, else as the answer to Talvo's
    // question, else as a new message.
    QCoro::Task<> send();
    // Makes the composer answer an inbox item in words. For a permission item the words
    // deny the request the card showed (`permission`), carrying them as the message.
    void replyTo(const InboxItem &item, const std::optional<QString> &permission = std::nullopt);
    // Makes the composer answer a permission request in words: a denial carrying them.
    void replyTo(const QString &job, const RunnerPermission &permission);
    void cancelReply() { m_composer.cancelReply(); }
    void stop();
    // Stops only when something runs; whether it did.
    bool stopIfBusy();
    // Cancels Talvo's thinking; while a talk is heard does nothing (the talk key ends it); else
    // leaves the page when it may (not from a waiting card).
    void escape(bool mayLeave = true);
    // The keyboard goes from the composer to the first waiting card.
    void focusDecision();
    void retry(const Turn &turn);
    void edit(const Turn &turn);
    void stopJob(const QString &job);
    // Fetches, one after the other, the turn's jobs that the feed lacks; a failure goes on.
    // Cancelled, it asks for no further job.
    QCoro::Task<> loadMissingJobs(QList<QString> jobs, CancellationToken cancel = {});
    // The follow-up tasks a turn's task lists: none under a turn marked ended, else its
    // follow-up tree without the thread's jobs, which stand under their own turns.
    QList<Job> followUps(const QString &job, const QString &turn, const QSet<QString> &threadJobs) const;

Q_SIGNALS:
    void decisionFocusChanged();
    void composerFocusChanged();

private:
    void focusComposer();

    Calls m_calls;
    ReplyComposer m_composer;
    int m_decisionFocus = 0;
    int m_composerFocus = 0;
};

// The sentence of a reply to a request that is no longer the one waiting.
QString answeredElsewhereSentence();

} // namespace talvo
