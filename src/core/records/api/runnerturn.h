#pragma once

// One turn of a conversation as the runner sends it, and the application's `Turn` and
// extras made from it.

#include "core/records/api/routine.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/coding/jsonview.h"
#include "core/records/job.h"
#include "core/records/turn.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

// The identifying fields are strict; `artifacts`, `ended` and `routine` read as absent
// when they do not decode (an artifact list with one bad reference is absent as a whole).
struct RunnerTurn
{
    QString id;
    QString who; // "user" for the user; any other word is the assistant
    QString text;
    QDateTime at;
    std::optional<QList<QString>> jobs;
    std::optional<QString> details;
    std::optional<QString> conversation;
    std::optional<QList<ArtifactRef>> artifacts;
    std::optional<bool> ended;
    std::optional<RoutineMark> routine;

    Turn turn() const;
    TurnExtras extras() const;
};

void decodeJson(const QJsonValue &json, RunnerTurn &value);
void decodeJson(const JsonView &json, RunnerTurn &value);

// For each job id of the turn, in order, the first job with that id; ids without a job
// are skipped.
QList<Job> listedJobs(const Turn &turn, const QList<Job> &jobs);

} // namespace talvo
