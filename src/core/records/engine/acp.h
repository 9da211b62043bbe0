#pragma once

// The records of the engine's driver for agents spoken to over the Agent Client Protocol:
// numbered JSON-RPC messages over a child's standard input and output. The driver's
// behaviour belongs to the runner; releasing one of these stops no process and resumes no
// waiting caller.

#include "core/records/engine/handles.h"
#include "core/records/permission.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace talvo {

class ProcessGroup;
struct AgentEvent;

// The MCP server handed to an agent run.
struct AgentMCP
{
    QString url;
    QString token;
    bool operator==(const AgentMCP &) const = default;
};

// One agent tool and how to run it in its ACP mode.
struct ACPTool
{
    QString id;
    QString name;
    QList<QString> arguments;
    QMap<QString, std::optional<QString>> environment; // an absent value removes the variable
    QString planMode; // the tool's mode name for planning
    QString agentMode; // the tool's mode name for working
    std::optional<QString> model;
    bool honoursMCP = false;
    std::optional<QUrl> mcpFile;
    std::function<void()> prepare; // empty when there is nothing to prepare; throws when it fails
    std::optional<QString> cannotStart;
    std::function<QList<QString>(QUrl)> repositoryAllowlist; // empty when the tool has none
};

// One tool call of the agent.
struct ACPToolCall
{
    QString id;
    std::optional<QString> kind;
    std::optional<QString> title;
    std::optional<QString> status;
    std::optional<QString> command;
    std::optional<QString> url;
    std::optional<QString> pattern;
    QList<QString> paths;
    bool background = false;
    std::optional<QString> said;
};

namespace ACPRPC {

// The modes and models a session offers.
struct Session
{
    std::optional<QString> id;
    QList<QString> modes;
    std::optional<QString> currentMode;
    std::optional<QString> modeOption;
    std::optional<QString> modelOption;
    std::optional<QString> model;
    QList<QString> models;
    bool operator==(const Session &) const = default;
};

// The agent capabilities of these names: loading an earlier session, images in prompts,
// MCP servers over HTTP.
struct Capabilities
{
    bool loadSession = false;
    bool image = false;
    bool http = false;
    bool operator==(const Capabilities &) const = default;
};

} // namespace ACPRPC

// One option of a permission request.
struct ACPOption
{
    QString id;
    QString kind;
    bool operator==(const ACPOption &) const = default;
};

// One running ACP child process and its message channel.
struct ACPServer
{
    ProcessHandle process;
    std::shared_ptr<ProcessGroup> group;
    std::shared_ptr<engine::WorkQueue> writes;
    qint64 nextID = 0;
    QMap<qint64, Continuation<QJsonObject>> waiting; // by request id
    QString tool;
    std::function<void(const QJsonObject &)> onMessage;
    std::function<void()> onExit;
};

// One agent run over an ACP server.
struct ACPAgent : AgentRun
{
    // A permission request awaiting an answer.
    struct Pending
    {
        QJsonValue id; // the request's id as received, of any JSON type
        QList<ACPOption> options;
        bool plan = false;
        QString title;
    };

    ACPTool tool;
    QUrl worktree;
    std::shared_ptr<ACPServer> server;
    std::optional<QString> session;
    ACPRPC::Capabilities capabilities;
    ACPRPC::Session found;
    std::function<void(const AgentEvent &)> onEvent;
    std::optional<QString> resume;
    std::optional<QString> model;
    QString account;
    QString repo;
    std::shared_ptr<engine::Defaults> approvals;
    std::optional<AgentMCP> mcp;
    PermissionMode mode = PermissionMode::ask;
    std::optional<QString> applied; // the mode applied to the session
    bool prompting = false;
    QList<QString> queue;
    QString current;
    QString before;
    QMap<QString, ACPToolCall> tools;
    QMap<QString, Pending> pending;
    QList<QString> declined;
    bool goAhead = false;
    std::optional<AgentRunResult> result;
    bool finished = false;
    bool closing = false;
    bool stopped = false;
    std::optional<QString> wantedMode;
};

// The engine's holder of one awaited completion.
struct BrainCompletion
{
    std::mutex lock;
    Continuation<QByteArray> continuation; // empty while nobody waits
    std::optional<std::variant<QByteArray, std::exception_ptr>> result;
};

} // namespace talvo
