#pragma once

// The small records a job carries: where it stands, why a queued job waits, why it
// stalled and how it moved between agents and accounts. `Job` names them as
// Job::Status, Job::Waiting, Job::Stalled and Job::Move.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

enum class JobStatus { queued, running, done, failed, stopped, interrupted };

struct JobWaiting
{
    enum class Kind { job, files, update, cap, schedule, limit };

    Kind kind = Kind::job;
    QString text; // shown as the queued job's status line
    std::optional<QString> job;
    std::optional<QList<QString>> reserved;

    bool operator==(const JobWaiting &) const = default;
};

struct JobStalled
{
    std::optional<QString> why;
    std::optional<QString> note; // the hand-off note for the user

    bool operator==(const JobStalled &) const = default;
};

// One move of a job from one agent or account to another.
struct JobMove
{
    QString from;
    QString to;
    std::optional<QString> why;
    QDateTime date;

    bool operator==(const JobMove &) const = default;
};

template<>
struct EnumNames<JobStatus>
{
    static constexpr EnumEntry<JobStatus> entries[] = {
        {JobStatus::queued, "queued"}, {JobStatus::running, "running"}, {JobStatus::done, "done"},
        {JobStatus::failed, "failed"}, {JobStatus::stopped, "stopped"}, {JobStatus::interrupted, "interrupted"},
    };
};

template<>
struct EnumNames<JobWaiting::Kind>
{
    static constexpr EnumEntry<JobWaiting::Kind> entries[] = {
        {JobWaiting::Kind::job, "job"}, {JobWaiting::Kind::files, "files"},       {JobWaiting::Kind::update, "update"},
        {JobWaiting::Kind::cap, "cap"}, {JobWaiting::Kind::schedule, "schedule"}, {JobWaiting::Kind::limit, "limit"},
    };
};

void decodeJson(const QJsonValue &json, JobWaiting &value);
void decodeJson(const JsonView &json, JobWaiting &value);
QJsonValue encodeJson(const JobWaiting &value);
void decodeJson(const QJsonValue &json, JobStalled &value);
void decodeJson(const JsonView &json, JobStalled &value);
QJsonValue encodeJson(const JobStalled &value);
void decodeJson(const QJsonValue &json, JobMove &value);
void decodeJson(const JsonView &json, JobMove &value);
QJsonValue encodeJson(const JobMove &value);

} // namespace talvo
