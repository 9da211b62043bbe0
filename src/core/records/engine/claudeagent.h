#pragma once

#include "core/records/engine/acp.h"
#include "core/records/engine/handles.h"
#include "core/records/permission.h"
#include "core/records/plan.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class ProcessGroup;
struct AgentEvent;

// One run of the Claude Code command-line agent. Running it belongs to the runner.
struct ClaudeAgent : AgentRun
{
    ProcessHandle process;
    std::shared_ptr<ProcessGroup> group; // once launched
    std::shared_ptr<engine::WorkQueue> writes;
    QUrl worktree;
    std::optional<QUrl> configDirectory;
    std::optional<QString> model;
    std::optional<QString> effort;
    std::optional<qint64> maxTurns;
    std::optional<AgentMCP> mcp;
    PermissionMode mode = PermissionMode::ask;
    QMap<QString, QJsonObject> pending; // requests not yet answered, by identifier
    std::function<void(const AgentEvent &)> onEvent;
    bool finished = false;
    std::optional<AgentRunResult> result;
    std::optional<QString> resume; // the session to resume
    QList<QString> reading; // files the agent is reading
    qint64 sent = 0;
    qint64 heard = 0;
    bool waiting = false;
    Plan::Kind kind = Plan::Kind::investigate;
};

} // namespace talvo
