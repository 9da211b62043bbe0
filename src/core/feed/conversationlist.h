#pragma once

// The runner's conversations with the assistant, in display order, and the one the window
// shows. It renames, pins, deletes and searches conversations on the runner, chooses the
// conversation each message goes into, and recognises the conversation the runner makes for
// a first message. Whenever it shows another conversation it clears the thread model and
// has it load again.

#include "core/records/api/bodies.h"
#include "core/records/api/conversation.h"
#include "core/runner/runner.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace talvo {

class ConversationModel;

class ConversationList : public QObject
{
    Q_OBJECT
public:
    // Where a message goes: no target starts a new conversation; an empty target leaves
    // the choice to the runner; an id sends it into that conversation.
    using Target = std::optional<std::optional<QString>>;
    using RunnerSource = std::function<std::optional<Runner>()>;

    explicit ConversationList(ConversationModel &thread, QObject *parent = nullptr);
    ~ConversationList() override;

    // The runner of the moment of each call; without one, nothing reaches a runner.
    void setRunner(RunnerSource runner);

    bool served() const { return m_served; }
    const QList<RunnerConversation> &items() const { return m_items; }
    const std::optional<QString> &shown() const { return m_shown; }
    bool starting() const { return m_starting; }
    bool creating() const { return m_creating; }
    const std::optional<QString> &problem() const { return m_problem; }
    const QSet<QString> &known() const { return m_known; }
    ConversationModel &thread() const { return m_thread; }

    void setItems(QList<RunnerConversation> items);
    void setShown(std::optional<QString> shown);
    void setCreating(bool creating); // the feed ends creating after a failed send
    // The next message goes without a target, whichever conversation is shown.
    void setNextToLatest(bool next) { m_nextToLatest = next; }

    // The title of the shown conversation, or "New conversation".
    QString title() const;

    // Replaces the list with the runner's; none returns it to its unserved state. The caller
    // has the thread refresh afterwards.
    void apply(const std::optional<QList<RunnerConversation>> &conversations);
    void reset();
    // One conversation as the runner reported it.
    void merge(const RunnerConversation &conversation);

    // Shows the conversation and waits until its newest page has loaded (or failed).
    QCoro::Task<> open(QString id);
    // Shows nothing: the next message starts a new conversation.
    void startNew();
    // Failures of these three become `problem`; nothing changes before the runner answers.
    QCoro::Task<> rename(QString id, QString title);
    QCoro::Task<> setPinned(QString id, bool pinned);
    QCoro::Task<> deleteConversation(QString id);
    // The runner's matches for the query, as it sent them; none when there is nothing to
    // show (a blank query, no runner, a failure, a cancel). Never throws.
    QCoro::Task<std::optional<QList<RunnerConversation>>> search(QString query, CancellationToken cancel = {});

    // The target of a message about to be sent with these words.
    Target beginCreating(const QString &words);
    // The send came back, naming the conversation it went into.
    QCoro::Task<> created(std::optional<QString> conversation);
    // Whether a turn of this conversation belongs in the shown thread.
    bool isShowing(const std::optional<QString> &conversation) const;

    // The conversation active last; on a tie, the id that sorts first. Pins play no part.
    static std::optional<RunnerConversation> latest(const QList<RunnerConversation> &conversations);
    static void sortConversations(QList<RunnerConversation> &conversations);
    // The conversations whose title holds the query (ignoring case; all for a blank query),
    // split into pinned and the others, each in list order.
    static PinnedAndRecent filter(const QList<RunnerConversation> &conversations, const QString &query);

Q_SIGNALS:
    void servedChanged();
    void itemsChanged();
    void shownChanged();
    void startingChanged();
    void creatingChanged();
    void problemChanged();

private:
    struct Observed;
    template<class Edit>
    void change(Edit &&edit);
    Observed observed() const;
    void report(const Observed &before);

    QCoro::Task<> show(QString id);
    QCoro::Task<> patch(QString id, ConversationPatchBody body);

    ConversationModel &m_thread;
    bool m_served = false;
    QList<RunnerConversation> m_items;
    std::optional<QString> m_shown;
    bool m_starting = false;
    bool m_creating = false;
    std::optional<QString> m_problem;
    QSet<QString> m_known; // ids that may not be adopted as the conversation being created
    std::optional<QString> m_creatingWords;
    bool m_nextToLatest = false;
    RunnerSource m_runner;
};

} // namespace talvo
