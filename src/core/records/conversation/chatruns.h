#pragma once

// How a conversation is laid out around its turns and jobs: which turns run together,
// which jobs belong to the conversation and to each turn, the follow-ups of a job, card
// titles, the date line above a run, a job chip's status line and the follow-up sentence.

#include "core/records/job.h"
#include "core/records/turn.h"
#include "core/records/workmark.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <optional>
#include <variant>

namespace talvo {

namespace ChatRuns {

// One turn as the chat list places it.
struct Row
{
    Turn turn;
    bool continues = false; // carries on the run of the turn before it
    bool endsRun = false; // the last turn of its run

    bool operator==(const Row &) const = default;
};

// Turns of one speaker run together while each follows the one before by less than this.
inline constexpr qint64 runGapSeconds = 3600;

// The id of the turn that started a job, when the caller knows it.
using TurnOf = std::function<std::optional<QString>(const Job &)>;

// One row per turn, in the order given (oldest first).
QList<Row> rows(const QList<Turn> &turns);

// The jobs of the conversation: those listed by turns that have not ended, and those
// started by one of its user turns. `Jobs` is any list of Job (the store's rows or a QList).
template<class Jobs>
QSet<QString> jobsOfThread(const QList<Turn> &turns, const Jobs &jobs, const TurnOf &turnOf,
                           const QSet<QString> &ended);

// The jobs shown under one turn: those it lists, then, under a user turn, the jobs it
// started that no turn lists, oldest first.
template<class Jobs>
QList<Job> jobsFor(const Turn &turn, const QList<Turn> &turns, const Jobs &jobs, const TurnOf &turnOf);

// The jobs that follow up `id`, oldest first.
QList<Job> followUps(const QString &id, const QList<Job> &jobs);

// Every follow-up below `id`, depth first; ids in `excluding` or already on the path are
// left out, so a cycle ends.
QList<Job> followUpChain(const QString &id, const QList<Job> &jobs, const QSet<QString> &excluding,
                         QSet<QString> visited = {});

// The title of a decision card of that kind ("Question", "Permission", …).
QString promptTitle(const QString &kind, bool hasPlan);

// The line above a run: the time today, else the weekday within six days, else the date.
QString dateHeader(const QDateTime &date, const QDateTime &now, const QLocale &locale = QLocale(),
                   const QTimeZone &zone = QTimeZone::systemTimeZone());

// The sentence that tells the user a follow-up was started, and where it runs.
QString followUpNote(const Job &job, const QString &macName);

// A job chip's line: its mark, agent, account, Mac and repository.
QString statusLine(const Job &job, WorkMark mark, const QString &accountName, const std::optional<QString> &macName);

// For each id the turn lists, in order, the first job of `jobs` with that id.
template<class Jobs>
QList<Job> listedIn(const Turn &turn, const Jobs &jobs)
{
    QList<Job> listed;
    if (!turn.jobs)
        return listed;
    for (const QString &id : *turn.jobs) {
        for (const Job &job : jobs) {
            if (job.id == id) {
                listed.append(job);
                break;
            }
        }
    }
    return listed;
}

template<class Jobs>
QSet<QString> jobsOfThread(const QList<Turn> &turns, const Jobs &jobs, const TurnOf &turnOf, const QSet<QString> &ended)
{
    QSet<QString> userTurns;
    QSet<QString> ids;
    for (const Turn &turn : turns) {
        if (turn.who == Turn::Who::user)
            userTurns.insert(turn.id);
        if (!ended.contains(turn.id) && turn.jobs) {
            for (const QString &id : *turn.jobs)
                ids.insert(id);
        }
    }
    for (const Job &job : jobs) {
        const auto started = turnOf(job);
        if (started && userTurns.contains(*started))
            ids.insert(job.id);
    }
    return ids;
}

template<class Jobs>
QList<Job> jobsFor(const Turn &turn, const QList<Turn> &turns, const Jobs &jobs, const TurnOf &turnOf)
{
    QList<Job> shown = listedIn(turn, jobs);
    if (turn.who != Turn::Who::user)
        return shown;
    QSet<QString> listed;
    for (const Turn &other : turns) {
        if (other.jobs) {
            for (const QString &id : *other.jobs)
                listed.insert(id);
        }
    }
    QList<Job> started;
    for (const Job &job : jobs) {
        if (!listed.contains(job.id) && turnOf(job) == turn.id)
            started.append(job);
    }
    std::stable_sort(started.begin(), started.end(), [](const Job &a, const Job &b) { return a.created < b.created; });
    return shown + started;
}

} // namespace ChatRuns

// Why a message for a job is not sent.
enum class MessageRefusal { empty, tooLong };

// The longest message, in user-perceived characters.
inline constexpr qsizetype messageLimit = 2000;

// The trimmed message to send, or why it is refused.
std::variant<QString, MessageRefusal> messageToSend(const QString &text);

} // namespace talvo
