#pragma once

// One turn of the conversation with all that hangs off it: the user's words in a bubble on
// the right (with the note of a failed send, "Try again" and "Edit"), or Talvo's words on the
// left with their details, tool steps, the answer still streaming, the turn's artifacts, the
// tasks it started with their artifacts and follow-ups, and at the end of a run the date.
// It holds nothing of its own and calls back for every action. While it shows, it fetches
// the tasks its turn names that the feed lacks, and its cards look up their artifacts.

#include "core/platform/cancellation.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/conversation/chatruns.h"
#include "core/records/conversation/conversationstate.h"
#include "core/records/job.h"
#include "ui/design/ownground.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QSpacerItem;
class QVBoxLayout;

namespace talvo {

class ArtifactCard;
class ShownTask;
class StreamingAnswer;
class ThreadTask;
class ToolSteps;

class MessageRow : public QWidget
{
    Q_OBJECT
public:
    struct Artifact
    {
        ArtifactRef ref;
        std::optional<RunnerArtifact> artifact;
        bool gone = false;
        std::optional<QString> agent;
        bool operator==(const Artifact &) const = default;
    };
    struct Task
    {
        Job job;
        QString account;
        std::optional<QString> on;
        QList<Artifact> artifacts; // none for a follow-up
        bool operator==(const Task &) const = default;
    };
    struct FollowUp
    {
        QString note;
        Task task;
        bool operator==(const FollowUp &) const = default;
    };
    struct TaskGroup
    {
        Task task;
        QList<FollowUp> followUps;
        bool operator==(const TaskGroup &) const = default;
    };
    // Everything the row shows.
    struct Content
    {
        ChatRuns::Row row;
        bool first = false;
        QString dateLine; // the date before `now`, for the line and the name
        std::optional<QString> echoProblem; // a user turn whose send failed
        QList<TurnStep> steps;
        std::optional<QDateTime> arrived;
        std::optional<ConversationState::Streamed> streamed;
        QList<Artifact> artifacts;
        QList<TaskGroup> tasks;
        bool operator==(const Content &) const = default;
    };
    struct Actions
    {
        std::function<void(const QString &job)> openJob;
        std::function<void(const QString &job)> stopJob;
        std::function<void()> retry;
        std::function<void()> edit;
        // Asks for an artifact a card shows that the conversation neither holds nor knows gone.
        std::function<QCoro::Task<>(QString id, CancellationToken cancel)> lookUpArtifact;
        // Fetches those of the turn's tasks that the feed lacks.
        std::function<QCoro::Task<>(QList<QString> jobs, CancellationToken cancel)> loadJobs;
    };

    MessageRow(Content content, Actions actions, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    // Shows other content; the steps keep their widget (and whether they are open).
    void setContent(Content content);
    // The space above the row, by its place in its run.
    static int topPadding(const ChatRuns::Row &row, bool first);
    // What the thread's row of a turn reads as: who, when, what. The row says it; the message
    // inside it says nothing again.
    static QString spokenWords(const Turn &turn, const QString &dateLine);

    // What tests reach.
    ToolSteps *steps() const { return m_steps; }
    StreamingAnswer *streaming() const { return m_streaming; }
    QList<ThreadTask *> chips() const { return m_chips; }
    QList<ArtifactCard *> artifactCards() const { return m_cards; }
    // Whether the row still fetches its tasks or one of its cards looks its artifact up: until
    // both have ended, a request of this showing may be still to come.
    bool isFetching() const;
    // The names of the elements from top to bottom ("bubble", "note", "retry", "edit", "date", …).
    QStringList elementNames() const;

    // The flat colour the row stands on, painted by its moving steps and task chips.
    void setGround(Ground ground);

    // The words streamed or the steps changed: only that part changes.
    void setSteps(const QList<TurnStep> &steps, bool words);
    void setStreamed(const std::optional<ConversationState::Streamed> &streamed);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    void build();
    // Adds an element `gap` below the one before it.
    void add(QWidget *element, int gap, Qt::Alignment alignment = {});
    void addTask(const Task &task, int gap);
    ArtifactCard *addCard(const Artifact &artifact, int gap);
    void showNow(QWidget *element) const;
    void followProgress();
    static QList<Artifact> cardArtifacts(const Content &content);
    static Content withoutArtifacts(Content content);

    Content m_content;
    Actions m_actions;
    QVBoxLayout *m_column;
    QSpacerItem *m_progressGap = nullptr;
    QWidget *m_progressBox = nullptr; // where the steps and the streaming answer stand
    QVBoxLayout *m_progress = nullptr;
    ToolSteps *m_steps = nullptr;
    StreamingAnswer *m_streaming = nullptr;
    QList<ThreadTask *> m_chips;
    QList<ArtifactCard *> m_cards;
    ShownTask *m_loadingJobs = nullptr;
    Ground m_ground;
};

} // namespace talvo
