#pragma once

// The user's conversation turns and the runner's answers: the echoes that show the user's
// words until the runner lists them, sending them to the planner, and the notifications of
// answers and questions.

#include "core/feed/feedstate.h"
#include "core/feed/runnersource.h"
#include "core/records/plan.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

namespace talvo {

class AlertCenter;
class ConversationList;
class ConversationModel;
class FeedJobs;
class FeedScreen;
class FeedStore;
class MacSharing;
class RecentIDs;
struct Alert;
struct PlanResult;

class FeedTurns : public QObject
{
    Q_OBJECT
public:
    struct AskedQuestion
    {
        QString said;
        Plan::Question question;
        QDateTime at;
    };
    struct AnsweredTurn
    {
        Turn turn;
        QDateTime at;
    };
    struct PillAnswer
    {
        QString conversation;
        Turn turn;
        QDateTime at;
    };
    // What the turns reach besides the store: a job the planner started goes into the jobs,
    // the computer chosen for a turn is unset once it is sent, and `center` shows the
    // notifications.
    struct Parts
    {
        FeedJobs &jobs;
        MacSharing &sharing;
        AlertCenter &center;
    };

    // `told` holds the ids already alerted in this run, shared with the inbox and notices.
    FeedTurns(FeedStore &store, const RunnerSource &source, ConversationList &conversations,
              ConversationModel &conversation, RecentIDs &told, FeedScreen &screen, Parts parts,
              QObject *parent = nullptr);

    // ---- Echoes ----
    void setEchoes(QList<Echo> echoes);
    // Shows the user's words at once, before they are sent.
    void addEcho(const QString &text, const QList<QString> &jobs);
    // The turns of the echoes the shown conversation still waits for, in echo order.
    QList<Turn> pendingTurns() const;
    void removeEchoes(const Turn &answeredBy);
    // The unconfirmed turns, by turn id.
    void clearEchoProblem(const QString &turn);
    void removeEcho(const QString &turn);
    std::optional<QString> echoProblem(const QString &turn) const;

    // ---- Sending ----
    // Sends the user's words to the runner's planner. Without `conversation` the words go
    // where the conversation list says, to the computer chosen in `runsOnNext`.
    QCoro::Task<PlanResult> sendTurn(QString said, QList<QString> attachments, QList<QString> jobs,
                                     std::optional<QString> conversation, std::optional<Runner> runner);
    // Never fails.
    QCoro::Task<> cancelPlan(std::optional<Runner> runner);

    // ---- The runner's turns ----
    void noteTurn(const Turn &turn, bool ended, bool routine);
    void noteQuestion(const Plan::Question &question, const QString &said, const QString &conversation);
    QString conversationTitle(const QString &conversation) const;
    // The first answer to the spoken talk, kept while the talk pill shows it.
    const std::optional<PillAnswer> &pillAnswer() const { return m_pillAnswer; }

    // An inbox question about the conversation was alerted at `at`: answers wait for it a
    // while. An answer alerted after `since` gives way to it: true when there was one.
    bool noteInboxQuestion(const QString &conversation, const QDateTime &at, const QDateTime &since);
    // Forgets the questions and answers waiting for each other, for another runner.
    void forget();

Q_SIGNALS:
    void echoesChanged();

private:
    void tellEchoes();

    FeedStore &m_store;
    const RunnerSource &m_source;
    ConversationList &m_conversations;
    ConversationModel &m_conversation;
    RecentIDs &m_told;
    FeedScreen &m_screen;
    Parts m_parts;

    QHash<QString, AskedQuestion> m_asked;
    QHash<QString, AnsweredTurn> m_answered;
    QHash<QString, QDateTime> m_askedAt; // conversation -> when the inbox asked in it
    std::optional<PillAnswer> m_pillAnswer;
};

} // namespace talvo
