/*
 * Declares value records for two matching sides: ModelSettings says what is chosen for each agent,
 * ModelOptions what can be chosen. JobSettings is separate from both. Every record can be decoded
 * from either JSON source and encoded again.
 */
#pragma once

// The chosen models of the agents, the models on offer and the runner's job settings.
// Model ids and effort words are the runner's own texts, kept unchanged.

#include "core/records/coding/jsonview.h"

#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

// The choice for an agent that has efforts (Claude Code and Codex).
struct ModelChoice
{
    // Plain text that is not checked against ModelOptions here, so it may name a model that is not
    // on offer.
    QString model;
    QString effort;
    // Absent is distinct from an empty text; the effort above is required instead.
    std::optional<QString> complexEffort;
    bool operator==(const ModelChoice &) const = default;
};

// A type of its own rather than a ModelChoice with empty efforts, so no effort can be sent for
// Cursor by mistake.
struct CursorModelChoice
{
    QString model;
    bool operator==(const CursorModelChoice &) const = default;
};

struct ModelSettings
{
    ModelChoice claude;
    ModelChoice codex;
    // Optional, unlike the two agents above; test it before reading the model.
    std::optional<CursorModelChoice> cursor;
    bool operator==(const ModelSettings &) const = default;
};

struct ModelOptions
{
    struct Model
    {
        QString id;
        QString name;
        // An absent list means the model states no efforts of its own, which differs from stating
        // an empty list.
        std::optional<QList<QString>> efforts;
        bool operator==(const Model &) const = default;
    };

    // Efforts can stand at two levels, on the tool and on each of its models; both are optional,
    // so a reader must handle either being absent.
    struct Tool
    {
        QList<Model> models;
        std::optional<QList<QString>> efforts;
        std::optional<QList<QString>> complexEfforts;
        bool operator==(const Tool &) const = default;
    };

    Tool claude;
    Tool codex;
    std::optional<Tool> cursor;
    bool operator==(const ModelOptions &) const = default;
};

// Both settings are optional, so a default-made record states neither of them.
struct JobSettings
{
    std::optional<qint64> maxRunning;
    // Has three states: absent, false and true. Testing the optional itself tells only whether a
    // value is there.
    std::optional<bool> accountFailover;
    bool operator==(const JobSettings &) const = default;
};

void decodeJson(const QJsonValue &json, ModelChoice &value);
void decodeJson(const JsonView &json, ModelChoice &value);
QJsonValue encodeJson(const ModelChoice &value);
void decodeJson(const QJsonValue &json, CursorModelChoice &value);
void decodeJson(const JsonView &json, CursorModelChoice &value);
QJsonValue encodeJson(const CursorModelChoice &value);
void decodeJson(const QJsonValue &json, ModelSettings &value);
void decodeJson(const JsonView &json, ModelSettings &value);
QJsonValue encodeJson(const ModelSettings &value);
void decodeJson(const QJsonValue &json, ModelOptions::Model &value);
void decodeJson(const JsonView &json, ModelOptions::Model &value);
QJsonValue encodeJson(const ModelOptions::Model &value);
void decodeJson(const QJsonValue &json, ModelOptions::Tool &value);
void decodeJson(const JsonView &json, ModelOptions::Tool &value);
QJsonValue encodeJson(const ModelOptions::Tool &value);
void decodeJson(const QJsonValue &json, ModelOptions &value);
void decodeJson(const JsonView &json, ModelOptions &value);
QJsonValue encodeJson(const ModelOptions &value);
void decodeJson(const QJsonValue &json, JobSettings &value);
void decodeJson(const JsonView &json, JobSettings &value);
QJsonValue encodeJson(const JobSettings &value);

} // namespace talvo
