#include "core/feed/conversationmodel.h"

#include "core/platform/error.h"
#include "core/records/api/runnerturn.h"
#include "core/records/artifacts/artifact.h"

#include <QPointer>

#include <algorithm>

namespace talvo {

namespace {

// How recent a reply must be to count as news when it comes.
constexpr qint64 replyNewsSeconds = 600;

QCoro::Task<QList<Turn>> noTurns(std::optional<QString>, qint64) { co_return QList<Turn>(); }

QCoro::Task<std::optional<RunnerArtifact>> findsNothing(QString, CancellationToken) { co_return std::nullopt; }

// Adds the keys whose values differ between the two maps.
template<class Value>
void addChangedKeys(const QMap<QString, Value> &before, const QMap<QString, Value> &now, QSet<QString> &keys)
{
    if (before == now) // unchanged maps share their data: this costs nothing
        return;
    for (auto entry = before.cbegin(); entry != before.cend(); ++entry) {
        const auto found = now.constFind(entry.key());
        if (found == now.cend() || !(*found == *entry))
            keys.insert(entry.key());
    }
    for (auto entry = now.cbegin(); entry != now.cend(); ++entry) {
        if (!before.contains(entry.key()))
            keys.insert(entry.key());
    }
}

void addChangedKeys(const QSet<QString> &before, const QSet<QString> &now, QSet<QString> &keys)
{
    if (before == now)
        return;
    for (const QString &key : before) {
        if (!now.contains(key))
            keys.insert(key);
    }
    for (const QString &key : now) {
        if (!before.contains(key))
            keys.insert(key);
    }
}

} // namespace

ConversationModel::ConversationModel(PageLoader page, QObject *parent)
    : QObject(parent)
    , m_page(page ? std::move(page) : PageLoader(noTurns))
    , m_lookUp(findsNothing)
    , m_time([] { return QDateTime::currentDateTimeUtc(); })
{
    m_tellHeld.setSingleShot(true);
    m_tellHeld.setInterval(0);
    connect(&m_tellHeld, &QTimer::timeout, this, &ConversationModel::tellHeld);
}

ConversationModel::~ConversationModel() = default;

void ConversationModel::setPage(PageLoader page) { m_page = page ? std::move(page) : PageLoader(noTurns); }

void ConversationModel::setLookUp(ArtifactLoader lookUp)
{
    m_lookUp = lookUp ? std::move(lookUp) : ArtifactLoader(findsNothing);
}

void ConversationModel::setTime(Clock time) { m_time = std::move(time); }

template<class Edit>
void ConversationModel::change(Edit &&edit, Turns turns)
{
    // Qt's containers share their data, so the copy and the comparisons of untouched fields
    // cost next to nothing.
    const ConversationState before = m_state;
    edit(m_state);
    reportChanges(before, turns);
}

void ConversationModel::reportChanges(const ConversationState &before, Turns turns)
{
    // Signals go out only after the whole edit, so every slot sees a consistent model.
    const ConversationState &now = m_state;
    if (turns == Turns::reset) {
        // Whoever hears the reset reads everything: what was held is told with it.
        m_streamedHeld.clear();
        m_stepsHeld.clear();
        m_tellHeld.stop();
        if (before.runnerTurns != now.runnerTurns)
            Q_EMIT turnsReset();
    } else {
        QSet<QString> touched;
        addChangedKeys(before.arrived, now.arrived, touched);
        addChangedKeys(before.refs, now.refs, touched);
        addChangedKeys(before.ended, now.ended, touched);
        tellTurns(before.runnerTurns, touched);
        QSet<QString> streamed;
        addChangedKeys(before.streamed, now.streamed, streamed);
        for (const QString &turn : std::as_const(streamed))
            holdStreamed(turn);
        QSet<QString> steps;
        addChangedKeys(before.steps, now.steps, steps);
        // The turn whose steps show under the user's last turn changed.
        if (before.latestStepTurn != now.latestStepTurn) {
            for (const std::optional<QString> *latest : {&before.latestStepTurn, &now.latestStepTurn}) {
                if (*latest)
                    steps.insert(**latest);
            }
        }
        for (const QString &turn : std::as_const(steps))
            holdSteps(turn);
    }
    if (before.hasOlder != now.hasOlder)
        Q_EMIT hasOlderChanged();
    if (before.loading != now.loading)
        Q_EMIT loadingChanged();
    if (before.loaded != now.loaded)
        Q_EMIT loadedChanged();
    if (before.problem != now.problem)
        Q_EMIT problemChanged();
    if (before.generation != now.generation)
        Q_EMIT generationChanged();
    if (before.artifacts != now.artifacts)
        Q_EMIT artifactsChanged();
    if (before.gone != now.gone)
        Q_EMIT goneChanged();
}

void ConversationModel::tellTurns(const QList<Turn> &before, const QSet<QString> &touched)
{
    const QList<Turn> &after = m_state.runnerTurns;
    if (touched.isEmpty() && before == after)
        return;
    // The list as the listeners know it, moved to the turns held one told row at a time.
    // A conversation holds a few pages of turns: a walk over them is cheap.
    QList<Turn> told = before;
    QSet<QString> wanted;
    wanted.reserve(after.size());
    for (const Turn &turn : after)
        wanted.insert(turn.id);
    for (qsizetype row = told.size() - 1; row >= 0; --row) {
        if (wanted.contains(told.at(row).id))
            continue;
        told.remove(row);
        Q_EMIT turnRemoved(row);
    }
    for (qsizetype row = 0; row < after.size(); ++row) {
        const Turn turn = after.at(row); // a copy shares its texts
        qsizetype at = row;
        while (at < told.size() && told.at(at).id != turn.id)
            ++at;
        if (at < told.size() && at != row) { // further down: the turns before it moved on
            told.remove(at);
            Q_EMIT turnRemoved(at);
        }
        if (at == told.size() || at != row) {
            told.insert(row, turn);
            Q_EMIT turnInserted(row, turn);
        } else if (!(told.at(row) == turn) || touched.contains(turn.id)) {
            told[row] = turn;
            Q_EMIT turnChanged(row, turn);
        }
    }
    // Rows left over past the end: a second turn of one id.
    while (told.size() > after.size()) {
        told.removeLast();
        Q_EMIT turnRemoved(told.size());
    }
}

void ConversationModel::holdStreamed(const QString &turn)
{
    if (!m_streamedHeld.contains(turn))
        m_streamedHeld.append(turn);
    if (!m_tellHeld.isActive())
        m_tellHeld.start();
}

void ConversationModel::holdSteps(const QString &turn)
{
    if (!m_stepsHeld.contains(turn))
        m_stepsHeld.append(turn);
    if (!m_tellHeld.isActive())
        m_tellHeld.start();
}

void ConversationModel::tellHeld()
{
    const QList<QString> streamed = std::exchange(m_streamedHeld, {});
    const QList<QString> steps = std::exchange(m_stepsHeld, {});
    for (const QString &turn : streamed)
        Q_EMIT turnStreamed(turn);
    for (const QString &turn : steps)
        Q_EMIT turnStepsChanged(turn);
}

QCoro::Task<> ConversationModel::refresh(bool markArrivals)
{
    QPointer<ConversationModel> self(this);
    qint64 cycle = 0;
    change([&](ConversationState &s) {
        cycle = ++s.generation;
        s.loading = true;
    });

    // A copy: the loader's captures must outlive the call even when setPage() replaces it.
    const PageLoader load = m_page;
    std::optional<QList<Turn>> page;
    std::optional<QString> failure;
    try {
        page = co_await load(std::nullopt, ConversationState::pageSize);
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    // A clear or a newer load since then owns the model now: leave no trace, not even the
    // end of this load.
    if (!self || self->m_state.generation != cycle)
        co_return;

    const QDateTime now = self->m_time();
    const auto applyPage = [&](ConversationState &s) {
        if (page) {
            if (markArrivals) {
                for (const Turn &turn : *page) {
                    const bool listed = std::any_of(s.runnerTurns.cbegin(), s.runnerTurns.cend(),
                                                    [&](const Turn &t) { return t.id == turn.id; });
                    if (!listed)
                        s.noteArrival(turn, now);
                }
            }
            s.runnerTurns = ConversationState::sortedByDate(*page);
            s.hasOlder = page->size() >= ConversationState::pageSize;
            s.problem.reset();
            // Steps still running were cut off before this page; the runner will not end them.
            s.steps = ConversationState::failRunningSteps(s.steps);
            for (auto entry = s.streamed.begin(); entry != s.streamed.end();) {
                if (s.keepsStreamed(entry.key()))
                    ++entry;
                else
                    entry = s.streamed.erase(entry);
            }
        } else {
            s.problem = failure;
        }
        s.finishRefresh(cycle);
    };
    // The first page of a conversation is one reset, not a row for each of its turns.
    self->change(applyPage, self->m_state.runnerTurns.isEmpty() ? Turns::reset : Turns::byRow);
}

QCoro::Task<> ConversationModel::loadOlder()
{
    if (!m_state.hasOlder || m_state.loading || m_state.runnerTurns.isEmpty())
        co_return;
    QPointer<ConversationModel> self(this);
    const qint64 cycle = m_state.generation;
    const QString oldest = m_state.runnerTurns.constFirst().id;
    change([](ConversationState &s) { s.loading = true; });

    const PageLoader load = m_page;
    std::optional<QList<Turn>> page;
    std::optional<QString> failure;
    try {
        page = co_await load(oldest, ConversationState::pageSize);
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (!self || self->m_state.generation != cycle)
        co_return;

    self->change([&](ConversationState &s) {
        if (page) {
            s.runnerTurns = ConversationState::merge(*page, s.runnerTurns);
            s.hasOlder = page->size() >= ConversationState::pageSize;
            s.problem.reset();
        } else {
            s.problem = failure;
        }
        s.finishLoadingOlder(cycle);
    });
}

void ConversationModel::clear()
{
    change(
        [](ConversationState &s) {
            const qint64 next = s.generation + 1;
            s = ConversationState();
            s.generation = next;
        },
        Turns::reset);
}

void ConversationModel::applyTurn(const Turn &turn, const TurnExtras &extras)
{
    const QDateTime now = m_time();
    const bool listedBefore = std::any_of(m_state.runnerTurns.cbegin(), m_state.runnerTurns.cend(),
                                          [&](const Turn &t) { return t.id == turn.id; });
    // Words still streaming under the reply, or before it is listed: more may follow unless the
    // runner says its text is whole.
    const bool streaming = m_state.streamed.contains(turn.id)
        || (!listedBefore && m_state.earliestStreamed().has_value());
    const bool whole = turn.who == Turn::Who::talvo && !turn.text.trimmed().isEmpty() && (extras.ended || !streaming)
        && turn.date > now.addSecs(-replyNewsSeconds);
    change([&](ConversationState &s) {
        if (!extras.artifacts.isEmpty())
            s.refs.insert(turn.id, extras.artifacts);
        if (extras.ended)
            s.ended.insert(turn.id);
        const bool listed =
            std::any_of(s.runnerTurns.cbegin(), s.runnerTurns.cend(), [&](const Turn &t) { return t.id == turn.id; });
        if (!listed) {
            // The listed reply takes the place of the streamed one and keeps revealing from
            // where the stream began. An ended reply too: kept, its pieces would show it twice.
            if (turn.who == Turn::Who::talvo) {
                if (const std::optional<QDateTime> since = s.earliestStreamed()) {
                    s.streamed.clear();
                    if (!s.arrived.contains(turn.id))
                        s.arrived.insert(turn.id, *since);
                }
            }
            s.noteArrival(turn, now);
        } else if (s.ended.contains(turn.id)) {
            s.streamed.remove(turn.id); // a listed reply ends: its text is whole
        }
        s.runnerTurns = ConversationState::insertTurn(turn, s.runnerTurns);
    });
    if (whole && m_repliesTold.insert(turn.id))
        Q_EMIT replyArrived(turn);
}

// Steps and streamed text come fast: they are changed in place, with no copy of the state
// to compare, and told once the event loop turns.
void ConversationModel::applyStep(const TurnStep &step)
{
    const std::optional<QString> latest = std::exchange(m_state.latestStepTurn, step.turn);
    if (latest && *latest != step.turn)
        holdSteps(*latest);
    QList<TurnStep> &steps = m_state.steps[step.turn];
    steps = ConversationState::insertStep(step, std::move(steps));
    holdSteps(step.turn);
}

void ConversationModel::applyArtifact(const ArtifactEvent &event)
{
    change([&](ConversationState &s) {
        if (event.deleted.value_or(false)) {
            s.artifacts.remove(event.id);
            s.gone.insert(event.id);
            return;
        }
        RunnerArtifact artifact = s.artifacts.value(event.id);
        if (!s.artifacts.contains(event.id)) {
            artifact.id = event.id;
            artifact.conversation = event.conversation;
            artifact.job = event.job;
        }
        if (event.title)
            artifact.title = *event.title;
        if (event.kind)
            artifact.kind = *event.kind;
        if (event.version) {
            const qint64 number = *event.version;
            const bool known = std::any_of(artifact.versions.cbegin(), artifact.versions.cend(),
                                           [&](const RunnerArtifact::Version &v) { return v.version == number; });
            if (!known)
                artifact.versions.append(RunnerArtifact::Version{*event.version, {}});
        }
        s.artifacts.insert(event.id, artifact);
        s.gone.remove(event.id);
    });
}

void ConversationModel::appendStreamed(const QString &turn, const QString &text)
{
    // A piece that comes after its turn ended has nothing to add.
    if (m_state.ended.contains(turn))
        return;
    // The clock is read only for the first piece: it dates the entry.
    m_state.appendStreamed(turn, text, m_state.streamed.contains(turn) ? QDateTime() : m_time());
    holdStreamed(turn);
}

void ConversationModel::note(const QList<RunnerTurn> &turns)
{
    change([&](ConversationState &s) {
        for (const RunnerTurn &turn : turns) {
            if (turn.artifacts && !turn.artifacts->isEmpty())
                s.refs.insert(turn.id, *turn.artifacts);
            if (turn.ended.value_or(false))
                s.ended.insert(turn.id);
        }
    });
}

void ConversationModel::failRunningSteps()
{
    change([](ConversationState &s) { s.steps = ConversationState::failRunningSteps(s.steps); });
}

std::optional<ConversationModel::Streamed> ConversationModel::displayedTurns(const Turn &turn,
                                                                             const QList<Turn> &displayed) const
{
    const QMap<QString, Streamed> &streamed = m_state.streamed;
    const auto own = streamed.constFind(turn.id);
    if (own != streamed.constEnd())
        return *own;
    if (turn.who != Turn::Who::user || streamed.isEmpty())
        return std::nullopt;
    if (std::any_of(displayed.cbegin(), displayed.cend(), [&](const Turn &t) { return streamed.contains(t.id); }))
        return std::nullopt;
    const auto lastOfUser =
        std::find_if(displayed.crbegin(), displayed.crend(), [](const Turn &t) { return t.who == Turn::Who::user; });
    if (lastOfUser == displayed.crend() || lastOfUser->id != turn.id)
        return std::nullopt;
    const auto latest = std::max_element(streamed.cbegin(), streamed.cend(),
                                         [](const Streamed &a, const Streamed &b) { return a.since < b.since; });
    return *latest;
}

bool ConversationModel::anyStepRunning() const
{
    return std::any_of(m_state.steps.cbegin(), m_state.steps.cend(), [](const QList<TurnStep> &steps) {
        return std::any_of(steps.cbegin(), steps.cend(),
                           [](const TurnStep &step) { return step.state == TurnStep::State::running; });
    });
}

QCoro::Task<> ConversationModel::artifact(QString id, CancellationToken cancel)
{
    if (m_state.artifacts.contains(id) || m_state.gone.contains(id))
        co_return;
    QPointer<ConversationModel> self(this);
    const ArtifactLoader lookUp = m_lookUp;
    std::optional<RunnerArtifact> found;
    try {
        found = co_await lookUp(id, std::move(cancel));
    } catch (const std::exception &) {
        co_return; // forgotten: the next call asks again
    }
    if (!self)
        co_return;
    self->change([&](ConversationState &s) {
        if (found)
            s.artifacts.insert(id, *found);
        else
            s.gone.insert(id);
    });
}

} // namespace talvo
