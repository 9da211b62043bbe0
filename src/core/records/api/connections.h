#pragma once

// What the runner reports of paired watches, outside apps its agents may call,
// repositories and plug-ins.

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct PairedWatch
{
    QString id; // the path component that removes it
    QString name;
    QDateTime registered;
    bool operator==(const PairedWatch &) const = default;
};

// An outside app the agents may call; the credential is a secret in the runner's vault.
struct ConnectedApp
{
    QString name; // identifies the connection
    std::optional<QString> mcp; // the MCP server's address; wins over `api`
    std::optional<QString> api;
    QString secret; // the vault secret's name, not the credential
    std::optional<QString> header; // absent: sent as "Authorization: Bearer"
    bool secretSaved = false;
    std::optional<QDateTime> lastUsed;
    bool operator==(const ConnectedApp &) const = default;
};

struct RunnerRepo
{
    QString repo;
    QString defaultBranch;
    bool listed = false;
    bool operator==(const RunnerRepo &) const = default;
};

struct RunnerPlugin
{
    QString id;
    QString name;
    std::optional<QString> version;
    QList<QString> kinds; // "context", "events", "agent-mcp" or the runner's other words
    bool enabled = false;
    QString state; // "ready", "starting", "failed" or another word
    std::optional<QString> lastError;
    bool operator==(const RunnerPlugin &) const = default;
};

void decodeJson(const QJsonValue &json, PairedWatch &value);
void decodeJson(const JsonView &json, PairedWatch &value);
QJsonValue encodeJson(const PairedWatch &value);
void decodeJson(const QJsonValue &json, ConnectedApp &value);
void decodeJson(const JsonView &json, ConnectedApp &value);
void decodeJson(const QJsonValue &json, RunnerRepo &value);
void decodeJson(const JsonView &json, RunnerRepo &value);
void decodeJson(const QJsonValue &json, RunnerPlugin &value);
void decodeJson(const JsonView &json, RunnerPlugin &value);

} // namespace talvo
