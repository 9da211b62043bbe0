#pragma once

// A tool permission that an agent waits for, the permission mode of a job, the user's
// answer to a permission, and one tool call as an agent asked for it.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

enum class PermissionMode { ask, acceptEdits, plan, bypass };

enum class PermissionDecision { allow, always, deny };

struct Permission
{
    // Present when the agent asks the user a question rather than for a tool.
    struct Asked
    {
        QString question;
        bool operator==(const Asked &) const = default;
    };

    QString id;
    QString tool;
    QString title;
    QString detail;
    std::optional<QString> rule; // what answering "always" would save; absent when it can't be allowed always
    std::optional<QString> always; // words for what answering "always" would cover
    std::optional<Asked> question;

    bool operator==(const Permission &) const = default;
};

// One tool use as an agent requested it. It never crosses the wire on its own.
struct ToolCall
{
    QString request;
    QString tool;
    std::optional<QString> command;
    QList<QString> paths;
    std::optional<QString> plan;
    std::optional<QString> url;

    bool operator==(const ToolCall &) const = default;
};

// A tool use waiting on the permission asked for it; the engine's desk names it
// Desk::Ask. No JSON form and no equality.
struct DeskAsk
{
    ToolCall call;
    Permission permission;
};

template<>
struct EnumNames<PermissionMode>
{
    static constexpr EnumEntry<PermissionMode> entries[] = {
        {PermissionMode::ask, "ask"},
        {PermissionMode::acceptEdits, "acceptEdits"},
        {PermissionMode::plan, "plan"},
        {PermissionMode::bypass, "bypass"},
    };
};

template<>
struct EnumNames<PermissionDecision>
{
    static constexpr EnumEntry<PermissionDecision> entries[] = {
        {PermissionDecision::allow, "allow"},
        {PermissionDecision::always, "always"},
        {PermissionDecision::deny, "deny"},
    };
};

void decodeJson(const QJsonValue &json, Permission::Asked &value);
void decodeJson(const JsonView &json, Permission::Asked &value);
QJsonValue encodeJson(const Permission::Asked &value);
void decodeJson(const QJsonValue &json, Permission &value);
void decodeJson(const JsonView &json, Permission &value);
QJsonValue encodeJson(const Permission &value);

} // namespace talvo
