/*
 * Keeps one conversation's turns, steps and streamed text consistent while pages, single turns and
 * text pieces arrive independently. The member functions work on the state itself; the static ones
 * take their lists as arguments and return a result, so a caller must store it. Date order is the
 * shared rule: the merge and insert functions produce it, and the checks for a later or last turn
 * rely on it. The `ended` set decides when listed text replaces streamed text.
 */
#include "core/records/conversation/conversationstate.h"

#include <algorithm>
#include <cstdlib>

namespace talvo {

namespace {

// An arrival mark is only given to a turn dated this close to the moment it shows up, so
// that old turns loaded later are not revealed word by word.
constexpr qint64 arrivalWindowMs = 10'000;

bool lists(const Turn &turn, const QString &job) { return turn.jobs && turn.jobs->contains(job); }

} // namespace

void ConversationState::finishRefresh(qint64 cycle)
{
    // A late answer from an older cycle must not clear `loading`, which may by then belong to a
    // newer request.
    if (cycle != generation)
        return;
    loading = false;
    loaded = true;
}

void ConversationState::finishLoadingOlder(qint64 cycle)
{
    if (cycle != generation)
        return;
    loading = false;
}

bool ConversationState::noteArrival(const Turn &turn, const QDateTime &now)
{
    if (turn.who != Turn::Who::talvo || arrived.contains(turn.id))
        return false;
    // The absolute value treats past and future alike: 9,999 ms either way is marked, 10,000 ms is
    // not.
    if (std::abs(turn.date.msecsTo(now)) >= arrivalWindowMs)
        return false;
    arrived.insert(turn.id, now);
    return true;
}

bool ConversationState::keepsStreamed(const QString &turnID) const
{
    const auto found =
        std::find_if(runnerTurns.cbegin(), runnerTurns.cend(), [&](const Turn &turn) { return turn.id == turnID; });
    // No listed turn can supply this text yet, so dropping it would lose it.
    if (found == runnerTurns.cend())
        return true;
    if (ended.contains(turnID))
        return false; // its listed text is whole
    // Needs `runnerTurns` in date order. With unended assistant turns A and then C, A loses its
    // streamed text and C keeps its own.
    return std::none_of(found + 1, runnerTurns.cend(),
                        [&](const Turn &turn) { return turn.who == Turn::Who::talvo && !ended.contains(turn.id); });
}

void ConversationState::appendStreamed(const QString &turnID, const QString &text, const QDateTime &now)
{
    auto entry = streamed.find(turnID);
    // `since` is set only here; later pieces leave it alone, so it stays the time of the first
    // piece.
    if (entry == streamed.end())
        entry = streamed.insert(turnID, Streamed{QString(), now});
    entry->text += text;
}

std::optional<QDateTime> ConversationState::earliestStreamed() const
{
    std::optional<QDateTime> earliest;
    for (const Streamed &entry : streamed) {
        if (!earliest || entry.since < *earliest)
            earliest = entry.since;
    }
    return earliest;
}

QList<Turn> ConversationState::sortedByDate(QList<Turn> turns)
{
    std::stable_sort(turns.begin(), turns.end(), [](const Turn &a, const Turn &b) { return a.date < b.date; });
    return turns;
}

QList<Turn> ConversationState::merge(const QList<Turn> &first, const QList<Turn> &second)
{
    QList<Turn> kept;
    kept.reserve(first.size() + second.size());
    QSet<QString> seen;
    for (const QList<Turn> *list : {&first, &second}) {
        for (const Turn &turn : *list) {
            if (!seen.contains(turn.id)) {
                seen.insert(turn.id);
                kept.append(turn);
            }
        }
    }
    // Sorting waits until both lists are joined because their dates may interleave.
    return sortedByDate(std::move(kept));
}

QList<Turn> ConversationState::insertTurn(const Turn &turn, QList<Turn> turns)
{
    const auto same = std::find_if(turns.begin(), turns.end(), [&](const Turn &t) { return t.id == turn.id; });
    if (same != turns.end()) {
        *same = turn;
        // The replacement may carry another date, so its old position may no longer fit.
        return sortedByDate(std::move(turns));
    }
    // Expects ordered turns: adding date 3 to 1, 3, 3, 5 gives position 3, before the 5. With no
    // later turn the new one goes last.
    const auto later = std::find_if(turns.cbegin(), turns.cend(), [&](const Turn &t) { return t.date > turn.date; });
    turns.insert(later - turns.cbegin(), turn);
    return turns;
}

QList<TurnStep> ConversationState::insertStep(const TurnStep &step, QList<TurnStep> steps)
{
    const auto same =
        std::find_if(steps.begin(), steps.end(), [&](const TurnStep &s) { return s.index == step.index; });
    if (same != steps.end()) {
        *same = step;
        // The index is unchanged, so the order still holds without sorting.
        return steps;
    }
    const auto greater =
        std::find_if(steps.cbegin(), steps.cend(), [&](const TurnStep &s) { return s.index > step.index; });
    steps.insert(greater - steps.cbegin(), step);
    return steps;
}

ConversationState::Steps ConversationState::failRunningSteps(Steps steps)
{
    for (QList<TurnStep> &list : steps) {
        for (TurnStep &step : list) {
            if (step.state == TurnStep::State::running)
                step.state = TurnStep::State::failed;
        }
    }
    return steps;
}

std::optional<QString> ConversationState::anchorTurnID(const QString &job, const QDateTime &before,
                                                       const QList<Turn> &turns)
{
    // The thread asks once per card over turns already in order: sort only when they are not.
    const bool inOrder =
        std::is_sorted(turns.cbegin(), turns.cend(), [](const Turn &a, const Turn &b) { return a.date < b.date; });
    const QList<Turn> ordered = inOrder ? turns : sortedByDate(turns);
    // This pass ignores `before`, so a turn naming the job wins even when dated after it.
    for (auto turn = ordered.crbegin(); turn != ordered.crend(); ++turn) {
        if (lists(*turn, job))
            return turn->id;
    }
    for (auto turn = ordered.crbegin(); turn != ordered.crend(); ++turn) {
        if (turn->date <= before)
            return turn->id;
    }
    return std::nullopt;
}

QList<TurnStep> ConversationState::shownSteps(const Turn &turn, const Steps &steps,
                                              const std::optional<QString> &latest, const QList<Turn> &turns)
{
    const auto own = steps.constFind(turn.id);
    // An entry with an empty list also counts, and stops the fallback below.
    if (own != steps.constEnd())
        return *own;
    if (turn.who == Turn::Who::talvo || !latest)
        return {};
    // Once listed, the reply finds these steps as its own; showing them here too would repeat
    // them.
    if (std::any_of(turns.cbegin(), turns.cend(), [&](const Turn &t) { return t.id == *latest; }))
        return {};
    const auto lastOfUser =
        std::find_if(turns.crbegin(), turns.crend(), [](const Turn &t) { return t.who == Turn::Who::user; });
    if (lastOfUser == turns.crend() || lastOfUser->id != turn.id)
        return {};
    return steps.value(*latest);
}

QList<QString> ConversationState::missingJobs(const Turn &turn, const QList<Job> &jobs)
{
    QList<QString> missing;
    for (const QString &id : turn.jobs.value_or(QList<QString>())) {
        // An id listed twice and not found is returned twice.
        if (std::none_of(jobs.cbegin(), jobs.cend(), [&](const Job &job) { return job.id == id; }))
            missing.append(id);
    }
    return missing;
}

} // namespace talvo
