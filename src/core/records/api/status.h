#pragma once

// How the runner describes itself: its status answer, the date of its last clear, its
// disk clean-up, and the answer to stopping every job.

#include "core/records/account.h"
#include "core/records/api/modelsettings.h"
#include "core/records/coding/jsonview.h"
#include "core/records/job.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct RunnerStatus
{
    struct Runner
    {
        QString version;
        QString host;
        bool operator==(const Runner &) const = default;
    };

    // An agent login the runner can offer.
    struct AvailableLogin
    {
        QString agent;
        QString id;
        bool operator==(const AvailableLogin &) const = default;
    };

    struct Permissions
    {
        std::optional<QString> mode; // the runner's word, kept as text: an unknown word still reads
        bool operator==(const Permissions &) const = default;
    };

    // The runner's disk clean-up; also the payload of the "cleanup" event.
    struct Cleanup
    {
        QString path;
        qint64 bytes = 0;
        std::optional<QDateTime> lastRun;
        bool operator==(const Cleanup &) const = default;
    };

    Runner runner;
    QList<AccountState> accounts;
    ModelSettings models;
    std::optional<QDateTime> clearedAt;
    std::optional<Permissions> permissions;
    std::optional<Cleanup> cleanup;
    std::optional<QString> github; // "app" through the GitHub app, else the user's gh login
    std::optional<QString> checks; // "ok", "missing permission", "no app" or another word
    std::optional<QList<AvailableLogin>> availableLogins; // absent is not the same as empty
    bool operator==(const RunnerStatus &) const = default;
};

// The payload of the "clear" event.
struct ClearedAt
{
    QDateTime clearedAt;
    bool operator==(const ClearedAt &) const = default;
};

// The answer to stopping every job.
struct StoppedJobs
{
    qint64 stopped = 0;
    QList<Job> jobs;
    bool operator==(const StoppedJobs &) const = default;
};

void decodeJson(const QJsonValue &json, RunnerStatus::Runner &value);
void decodeJson(const JsonView &json, RunnerStatus::Runner &value);
QJsonValue encodeJson(const RunnerStatus::Runner &value);
void decodeJson(const QJsonValue &json, RunnerStatus::AvailableLogin &value);
void decodeJson(const JsonView &json, RunnerStatus::AvailableLogin &value);
QJsonValue encodeJson(const RunnerStatus::AvailableLogin &value);
void decodeJson(const QJsonValue &json, RunnerStatus::Permissions &value);
void decodeJson(const JsonView &json, RunnerStatus::Permissions &value);
QJsonValue encodeJson(const RunnerStatus::Permissions &value);
void decodeJson(const QJsonValue &json, RunnerStatus::Cleanup &value);
void decodeJson(const JsonView &json, RunnerStatus::Cleanup &value);
QJsonValue encodeJson(const RunnerStatus::Cleanup &value);
void decodeJson(const QJsonValue &json, RunnerStatus &value);
void decodeJson(const JsonView &json, RunnerStatus &value);
void decodeJson(const QJsonValue &json, ClearedAt &value);
void decodeJson(const JsonView &json, ClearedAt &value);
QJsonValue encodeJson(const ClearedAt &value);
void decodeJson(const QJsonValue &json, StoppedJobs &value);
void decodeJson(const JsonView &json, StoppedJobs &value);

} // namespace talvo
