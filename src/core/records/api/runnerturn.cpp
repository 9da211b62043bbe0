/*
 * Decodes a conversation turn from the runner and splits it in two: turn() makes the application's
 * Turn, and extras() carries the artifacts, the ended flag and the routine mark that Turn is not
 * given here. Only those three fields are marked lenient in the table. A separate lookup,
 * listedJobs, resolves the job ids of a Turn against a list of jobs.
 */
#include "core/records/api/runnerturn.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto turnFields = recordFields<RunnerTurn>(
    field("id", &RunnerTurn::id), field("who", &RunnerTurn::who), field("text", &RunnerTurn::text),
    field("at", &RunnerTurn::at), field("jobs", &RunnerTurn::jobs), field("details", &RunnerTurn::details),
    field("conversation", &RunnerTurn::conversation), field("artifacts", &RunnerTurn::artifacts).lenient(),
    field("ended", &RunnerTurn::ended).lenient(), field("routine", &RunnerTurn::routine).lenient());

} // namespace

Turn RunnerTurn::turn() const
{
    Turn made;
    made.id = id;
    made.date = at;
    made.who = who == QLatin1StringView("user") ? Turn::Who::user : Turn::Who::talvo;
    made.text = text;
    // An empty list is not passed on, so a turn made here never carries a present but empty job
    // list.
    if (jobs && !jobs->isEmpty())
        made.jobs = jobs;
    made.details = details;
    made.conversation = conversation;
    return made;
}

TurnExtras RunnerTurn::extras() const
{
    // Absent and undecodable values both end up as an empty list or false. Of the routine only its
    // presence is kept, not its id or name.
    return TurnExtras{artifacts.value_or(QList<ArtifactRef>()), ended.value_or(false), routine.has_value()};
}

void decodeJson(const QJsonValue &json, RunnerTurn &value) { turnFields.decode(json, value); }
void decodeJson(const JsonView &json, RunnerTurn &value) { turnFields.decode(json, value); }

QList<Job> listedJobs(const Turn &turn, const QList<Job> &jobs)
{
    QList<Job> listed;
    if (!turn.jobs)
        return listed;
    // An id that the turn names twice yields its job twice. Each id scans the list from the start,
    // so the cost grows with ids times jobs.
    for (const QString &id : *turn.jobs) {
        const auto found = std::find_if(jobs.cbegin(), jobs.cend(), [&](const Job &job) { return job.id == id; });
        if (found != jobs.cend())
            listed.append(*found);
    }
    return listed;
}

} // namespace talvo
