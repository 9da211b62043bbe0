#pragma once

// A tool permission that a job's agent waits for, as the runner sends it with the job.

#include "core/records/coding/jsonview.h"
#include "core/records/permission.h"

#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

// A tool permission the job's agent waits for. Strict: a missing or mistyped required
// field fails it.
struct RunnerPermission
{
    // The answer sent back: "allow", "always" or "deny".
    using Decision = PermissionDecision;

    // Present when the request puts a question to the user rather than asking for a tool.
    struct Asked
    {
        QString question;
        bool operator==(const Asked &) const = default;
    };

    QString id;
    std::optional<QString> tool;
    QString title;
    std::optional<QString> detail;
    std::optional<QString> rule; // the rule that "always" would save
    std::optional<QString> always; // the runner's wording of the "always" answer
    std::optional<Asked> question;
    bool operator==(const RunnerPermission &) const = default;
};

void decodeJson(const QJsonValue &json, RunnerPermission::Asked &value);
void decodeJson(const JsonView &json, RunnerPermission::Asked &value);
QJsonValue encodeJson(const RunnerPermission::Asked &value);
void decodeJson(const QJsonValue &json, RunnerPermission &value);
void decodeJson(const JsonView &json, RunnerPermission &value);
QJsonValue encodeJson(const RunnerPermission &value);

} // namespace talvo
