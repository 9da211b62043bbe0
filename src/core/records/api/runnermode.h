#pragma once

// The runner's permission modes and the permission rules it keeps.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

// The permission mode of a job or of the runner; travels as its word.
enum class RunnerMode { ask, acceptEdits, plan, bypass, sandbox };

template<>
struct EnumNames<RunnerMode>
{
    static constexpr EnumEntry<RunnerMode> entries[] = {{RunnerMode::ask, "ask"},
                                                        {RunnerMode::acceptEdits, "acceptEdits"},
                                                        {RunnerMode::plan, "plan"},
                                                        {RunnerMode::bypass, "bypass"},
                                                        {RunnerMode::sandbox, "sandbox"}};
};

// A permission rule the runner keeps; `id` is the path component that deletes it.
struct RunnerRule
{
    QString id;
    QString rule;
    std::optional<QString> repo;
    QString decision; // the runner's word, such as "deny"
    std::optional<QDateTime> created;
    bool operator==(const RunnerRule &) const = default;
};

void decodeJson(const QJsonValue &json, RunnerRule &value);
void decodeJson(const JsonView &json, RunnerRule &value);
QJsonValue encodeJson(const RunnerRule &value);

} // namespace talvo
