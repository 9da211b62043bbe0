#pragma once

// The state of the conversation the window shows, and the rules that order and merge its
// turns, insert steps, follow streamed text and arrival marks, and close page requests.
// Plain values only: the observable conversation model holds one of these and reports
// its changes.

#include "core/records/api/turnstep.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/job.h"
#include "core/records/turn.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace talvo {

struct ConversationState
{
    // Assistant text received so far under one turn id, and when its first piece came.
    struct Streamed
    {
        QString text;
        QDateTime since;
        bool operator==(const Streamed &) const = default;
    };

    using Steps = QMap<QString, QList<TurnStep>>; // by turn id, each ordered by index

    // Turns of each page request: both page kinds ask for this many, and a page this full
    // means that older turns may exist.
    static constexpr qsizetype pageSize = 50;

    QList<Turn> runnerTurns; // ordered by date
    bool hasOlder = false;
    bool loading = false;
    bool loaded = false;
    std::optional<QString> problem;
    Steps steps;
    std::optional<QString> latestStepTurn;
    qint64 generation = 0; // the current page-request cycle
    QMap<QString, QDateTime> arrived;
    QMap<QString, Streamed> streamed;
    QMap<QString, QList<ArtifactRef>> refs;
    QSet<QString> ended;
    QMap<QString, RunnerArtifact> artifacts;
    QSet<QString> gone;

    // Ends a request for the newest page of `cycle`; a cycle other than `generation` changes nothing.
    void finishRefresh(qint64 cycle);
    // Ends a request for an older page of `cycle` in the same way; `loaded` stays.
    void finishLoadingOlder(qint64 cycle);

    // Marks an assistant turn dated less than 10 seconds from `now` as arrived now, unless
    // it has a mark. Returns whether it marked it.
    bool noteArrival(const Turn &turn, const QDateTime &now);

    // Whether streamed text under `turnID` survives a fresh page: its turn is not listed, or
    // it is listed, has not ended, and every assistant turn after it has.
    bool keepsStreamed(const QString &turnID) const;

    // Appends a piece of streamed text, starting the entry at `now` when there is none.
    void appendStreamed(const QString &turnID, const QString &text, const QDateTime &now);

    // The earliest start of all streamed text; none when nothing streams.
    std::optional<QDateTime> earliestStreamed() const;

    // Ordered by date; equal dates keep their order.
    static QList<Turn> sortedByDate(QList<Turn> turns);
    // Both lists, each id once (the first list's turn wins), ordered by date.
    static QList<Turn> merge(const QList<Turn> &first, const QList<Turn> &second);
    // The turn put in place of the one with its id (and the list sorted again), or inserted
    // after every turn dated at or before it.
    static QList<Turn> insertTurn(const Turn &turn, QList<Turn> turns);
    // The step put in place of the one with its index, or before the first greater index.
    static QList<TurnStep> insertStep(const TurnStep &step, QList<TurnStep> steps);
    // Every running step failed; the others unchanged.
    static Steps failRunningSteps(Steps steps);

    // The turn a job's card hangs under: the latest turn naming the job, else the latest
    // turn dated at or before `before`.
    static std::optional<QString> anchorTurnID(const QString &job, const QDateTime &before, const QList<Turn> &turns);

    // The steps shown under `turn`: its own, or, under the user's last turn, the steps of
    // the reply the assistant works on before that reply is listed.
    static QList<TurnStep> shownSteps(const Turn &turn, const Steps &steps, const std::optional<QString> &latest,
                                      const QList<Turn> &turns);

    // The ids the turn lists that no job of `jobs` has, in order. (The jobs it lists that
    // exist are `listedJobs`.)
    static QList<QString> missingJobs(const Turn &turn, const QList<Job> &jobs);

    bool operator==(const ConversationState &) const = default;
};

} // namespace talvo
