#pragma once

// What the runner says about a job beside the job record itself, read from the same job
// object: the permission mode as text, a pending tool permission, a question, the
// conversation and turn, artifacts, the routine run, teammates' pull requests, the Plexum
// report, the job's facts, when it was archived and the Mac it runs on. Each field is read
// on its own: a value of the wrong shape leaves only that field absent.

#include "core/records/api/jobside.h"
#include "core/records/api/routine.h"
#include "core/records/api/runnerpermission.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/coding/jsonview.h"
#include "core/records/plan.h"
#include "core/records/transcript/jobfacts.h"
#include "core/records/watch/plexumjobreport.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct RunnerJobExtras
{
    // The Mac of another member that runs the job.
    struct RunsOnMac
    {
        QString talvi; // the Mac's identifier
        QString owner;
        bool operator==(const RunsOnMac &) const = default;
    };

    QString id;
    std::optional<QString> mode; // as the runner words it; unknown words stay as text
    std::optional<RunnerPermission> permission;
    std::optional<Question> question;
    std::optional<QString> conversation;
    std::optional<QString> turn;
    std::optional<QList<ArtifactRef>> artifacts;
    std::optional<RoutineMark> routine;
    std::optional<TeammatePRs> teammates;
    std::optional<PlexumJobReport> plexum;
    std::optional<JobFacts> facts; // absent when the job object carries no facts at all
    std::optional<QDateTime> archived;
    std::optional<RunsOnMac> runsOn;

    // The extras of every job object of a JSON array, by job id; a later element wins over
    // an earlier one with the same id. Never fails: elements that are not objects or have
    // no text "id" are left out, and bytes that are not a JSON array give an empty map.
    // `room` is the number of entries the map is made for at once, so that it is never
    // rehashed while it fills or afterwards.
    static QHash<QString, RunnerJobExtras> decodeByID(const QByteArray &bytes);
    static QHash<QString, RunnerJobExtras> decodeByID(const JsonView &list, qsizetype room = 0);

    bool operator==(const RunnerJobExtras &) const = default;
};

void decodeJson(const QJsonValue &json, RunnerJobExtras::RunsOnMac &value);
void decodeJson(const JsonView &json, RunnerJobExtras::RunsOnMac &value);
QJsonValue encodeJson(const RunnerJobExtras::RunsOnMac &value);
// Fails only when the value is not an object or has no text "id".
void decodeJson(const QJsonValue &json, RunnerJobExtras &value);
void decodeJson(const JsonView &json, RunnerJobExtras &value);

} // namespace talvo
