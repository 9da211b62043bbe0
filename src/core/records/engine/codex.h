#pragma once

// The records of the engine's Codex driver: the Codex command-line tool running as a child
// process that exchanges numbered JSON messages with the engine. Its behaviour belongs to
// the runner.

#include "core/records/engine/acp.h"
#include "core/records/engine/handles.h"
#include "core/records/permission.h"
#include "core/records/plan.h"

#include <QJsonObject>
#include <QJsonValue>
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

// One running Codex child process.
struct CodexServer
{
    const ProcessHandle process;
    std::shared_ptr<ProcessGroup> group;
    qint64 nextID = 0;
    QMap<qint64, Continuation<QJsonObject>> waiting; // by request id
    std::function<void(const QJsonObject &)> onMessage;
    std::function<void()> onExit;
};

// One run of the Codex agent.
struct CodexAgent : AgentRun
{
    // A request to answer later, with the id to answer it with.
    struct Pending
    {
        QJsonValue id;
        std::optional<QString> thread;
        std::optional<QString> turn;
    };

    const QUrl worktree;
    const Plan::Kind kind = Plan::Kind::investigate;
    const QList<QString> reading;
    const std::optional<QUrl> home; // the agent's home folder, when set
    std::shared_ptr<CodexServer> server;
    std::optional<QString> thread;
    std::optional<QString> turn; // the turn in progress
    const std::optional<QString> resume; // the thread to resume
    QMap<QString, QList<QString>> files;
    std::function<void(const AgentEvent &)> onEvent;
    bool finished = false;
    std::optional<AgentRunResult> result;
    std::optional<QString> model;
    std::optional<QString> effort;
    std::optional<AgentMCP> mcp;
    PermissionMode mode = PermissionMode::ask; // the mode wanted
    PermissionMode started = PermissionMode::ask; // the mode the run was started with
    std::optional<QString> git;
    QMap<QString, Pending> pending;
};

} // namespace talvo
