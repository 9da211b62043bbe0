/*
 * Ties the routine records to their JSON keys and turns routines into list text and order. For the
 * text, lastRunText joins the schedule words, the short name from repoName, the next run worded by
 * dayPhrase and the outcome worded by lastRunPart. For the order, upcomingRoutines filters and
 * sorts copies, leaving the given list as it was.
 */
#include "core/records/api/routine.h"

#include "core/records/api/runnerphrases.h"
#include "core/records/coding/fields.h"

#include <algorithm>

namespace talvo {

namespace {

using Run = RunnerRoutine::Run;

const auto runFields = recordFields<Run>(field("scheduled", &Run::scheduled), field("at", &Run::at),
                                         field("outcome", &Run::outcome), field("reason", &Run::reason),
                                         field("job", &Run::job), field("catchUp", &Run::catchUp),
                                         field("ended", &Run::ended));

const auto routineFields = recordFields<RunnerRoutine>(
    field("id", &RunnerRoutine::id), field("name", &RunnerRoutine::name), field("repo", &RunnerRoutine::repo),
    field("kind", &RunnerRoutine::kind), field("task", &RunnerRoutine::task), field("when", &RunnerRoutine::when),
    field("zone", &RunnerRoutine::zone), field("enabled", &RunnerRoutine::enabled),
    field("nextRun", &RunnerRoutine::nextRun), field("failuresInARow", &RunnerRoutine::failuresInARow),
    field("lastRun", &RunnerRoutine::lastRun), field("conversation", &RunnerRoutine::conversation));

const auto markFields = recordFields<RoutineMark>(field("id", &RoutineMark::id), field("name", &RoutineMark::name),
                                                  field("scheduled", &RoutineMark::scheduled),
                                                  field("catchUp", &RoutineMark::catchUp));

// Only a started run looks at `ended`. The final return takes every outcome word not tested before
// it, so a new word from the runner reads as a run that couldn't start until it gets its own case.
QString lastRunPart(const Run &run)
{
    if (run.outcome == QLatin1StringView("started")) {
        if (!run.ended)
            return QStringLiteral("Running now");
        return QStringLiteral("Last run ") + *run.ended;
    }
    if (run.outcome == QLatin1StringView("skipped"))
        return QStringLiteral("Last run skipped");
    if (run.outcome == QLatin1StringView("missed"))
        return QStringLiteral("Missed a run");
    return QStringLiteral("Last run couldn't start");
}

} // namespace

QString RunnerRoutine::lastRunText(const QDateTime &now) const
{
    QList<QString> parts{when + QStringLiteral(" \u00b7 ") + repoName()};
    // A disabled routine reads "Paused" even if it still has a next run, and so does an enabled
    // one without a next run; the same test guards the dereference.
    parts.append(enabled && nextRun ? QStringLiteral("Next ") + dayPhrase(*nextRun, now) : QStringLiteral("Paused"));
    if (lastRun)
        parts.append(lastRunPart(*lastRun));
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString RunnerRoutine::repoName() const
{
    // Skipping empty parts makes "acme/web/" give "web" and leaves no piece at all for "/", which
    // is then returned whole.
    const QList<QStringView> pieces = QStringView(repo).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? repo : pieces.constLast().toString();
}

QList<RunnerRoutine> upcomingRoutines(const QList<RunnerRoutine> &routines)
{
    QList<RunnerRoutine> upcoming;
    for (const RunnerRoutine &routine : routines) {
        if (routine.enabled && routine.nextRun)
            upcoming.append(routine);
    }
    // The comparison dereferences `nextRun` unchecked, which holds only because the loop above
    // kept no routine without one.
    std::stable_sort(upcoming.begin(), upcoming.end(),
                     [](const RunnerRoutine &a, const RunnerRoutine &b) { return *a.nextRun < *b.nextRun; });
    return upcoming;
}

TALVO_JSON_FROM_FIELDS(Run, runFields)
TALVO_JSON_FROM_FIELDS(RunnerRoutine, routineFields)
TALVO_JSON_FROM_FIELDS(RoutineMark, markFields)

} // namespace talvo
