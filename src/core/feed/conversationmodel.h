#pragma once

// The conversation the window shows: its turns, loaded in pages, and what the event stream
// adds to them (turns, steps, streamed text, artifacts). The state and its merging rules
// are ConversationState; this object loads pages into it and tells what changed.
//
// It speaks as the feed's store does: the turns are told row by row, each row carrying the
// turn as it is at its change, so that a list model applies them to a list of its own; a
// reset only when another conversation replaces them. Streamed text and steps, the fast
// data, are told by turn id, at most once per turn in each turn of the event loop however
// many pieces arrived. Every change is applied whole before anyone hears of it.
//
// Every load remembers the generation it started in. clear() and refresh() move the
// generation on, so a page that comes back afterwards is dropped without a trace.

#include "core/feed/recentids.h"
#include "core/platform/cancellation.h"
#include "core/records/conversation/conversationstate.h"
#include "core/records/conversation/saidmarkdown.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <functional>

namespace talvo {

struct ArtifactEvent;
struct RunnerTurn;
struct TurnExtras;

class ConversationModel : public QObject
{
    Q_OBJECT
public:
    using Streamed = ConversationState::Streamed;
    using Steps = ConversationState::Steps;

    // The `limit` turns just before the turn `before`, or the newest turns without one.
    using PageLoader = std::function<QCoro::Task<QList<Turn>>(std::optional<QString> before, qint64 limit)>;
    // One artifact from the runner; none when it does not have it.
    using ArtifactLoader =
        std::function<QCoro::Task<std::optional<RunnerArtifact>>(QString id, CancellationToken cancel)>;
    using Clock = std::function<QDateTime()>;

    // Without a loader, every page is empty; artifacts are never found until setLookUp().
    explicit ConversationModel(PageLoader page = {}, QObject *parent = nullptr);
    ~ConversationModel() override;

    void setPage(PageLoader page);
    void setLookUp(ArtifactLoader lookUp);
    void setTime(Clock time);

    const ConversationState &state() const { return m_state; }
    const QList<Turn> &runnerTurns() const { return m_state.runnerTurns; }
    bool hasOlder() const { return m_state.hasOlder; }
    bool loading() const { return m_state.loading; }
    bool loaded() const { return m_state.loaded; }
    const std::optional<QString> &problem() const { return m_state.problem; }
    const Steps &steps() const { return m_state.steps; }
    const std::optional<QString> &latestStepTurn() const { return m_state.latestStepTurn; }
    qint64 generation() const { return m_state.generation; }
    const QMap<QString, QDateTime> &arrived() const { return m_state.arrived; }
    const QMap<QString, Streamed> &streamed() const { return m_state.streamed; }
    const QMap<QString, QList<ArtifactRef>> &refs() const { return m_state.refs; }
    const QSet<QString> &ended() const { return m_state.ended; }
    const QMap<QString, RunnerArtifact> &artifacts() const { return m_state.artifacts; }
    const QSet<QString> &gone() const { return m_state.gone; }

    // Loads the newest page in place of everything loaded. Never throws: a failure becomes
    // `problem`. With `markArrivals`, assistant turns new to the list get an arrival mark.
    QCoro::Task<> refresh(bool markArrivals);
    // Adds the page before the oldest loaded turn; nothing while loading, without older
    // turns, or with nothing loaded. Never throws.
    QCoro::Task<> loadOlder();
    // Empties the model before another conversation is shown; loads in flight are dropped.
    void clear();

    // The events of the shown conversation.
    void applyTurn(const Turn &turn, const TurnExtras &extras);
    void applyStep(const TurnStep &step);
    void applyArtifact(const ArtifactEvent &event);
    void appendStreamed(const QString &turn, const QString &text);
    // The artifact references and ends of turns that a page loader received.
    void note(const QList<RunnerTurn> &turns);
    // A stopped turn leaves no step running.
    void failRunningSteps();

    // The streamed text to show under `turn` in the displayed list: its own, or under the
    // user's last turn, the reply that streams before its turn is listed.
    std::optional<Streamed> displayedTurns(const Turn &turn, const QList<Turn> &displayed) const;
    std::optional<QList<StyledRun>> saidMarkdown(const Turn &turn) const { return talvo::saidMarkdown(turn); }
    QList<ArtifactRef> artifactRefs(const Turn &turn) const { return m_state.refs.value(turn.id); }
    bool anyStepRunning() const;

    // Looks an artifact up once; the answer (found, or gone) is kept. A failed or cancelled
    // look-up is forgotten, so that a later call asks again. Never throws.
    QCoro::Task<> artifact(QString id, CancellationToken cancel = {});

Q_SIGNALS:
    // The turns. A turn changes too when its arrival mark, its artifact references or its
    // end change.
    void turnInserted(qsizetype row, const talvo::Turn &turn);
    void turnChanged(qsizetype row, const talvo::Turn &turn);
    void turnRemoved(qsizetype row);
    void turnsReset();
    // The streamed text or the steps under this turn id changed (the turn need not be
    // listed yet); told once the event loop turns.
    void turnStreamed(const QString &turn);
    void turnStepsChanged(const QString &turn);
    // An assistant's reply of the last ten minutes came whole: listed with its streamed text
    // complete, or listed at once with nothing streamed before it. Told once for each turn.
    void replyArrived(const talvo::Turn &turn);
    void hasOlderChanged();
    void loadingChanged();
    void loadedChanged();
    void problemChanged();
    void generationChanged();
    void artifactsChanged();
    void goneChanged();

private:
    // How a change tells the turns: row by row, or as one reset.
    enum class Turns { byRow, reset };
    // Runs `edit` on the state, then tells everything it changed.
    template<class Edit>
    void change(Edit &&edit, Turns turns = Turns::byRow);
    void reportChanges(const ConversationState &before, Turns turns);
    // Tells the rows that turn `before` into the turns held, and changes the turns in `touched`.
    void tellTurns(const QList<Turn> &before, const QSet<QString> &touched);
    void holdStreamed(const QString &turn);
    void holdSteps(const QString &turn);
    void tellHeld();

    ConversationState m_state;
    RecentIDs m_repliesTold{1000};
    // Turn ids whose streamed text or steps changed since the event loop last turned.
    QList<QString> m_streamedHeld;
    QList<QString> m_stepsHeld;
    QTimer m_tellHeld;
    PageLoader m_page;
    ArtifactLoader m_lookUp;
    Clock m_time;
};

} // namespace talvo
