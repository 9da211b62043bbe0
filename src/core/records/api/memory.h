/*
 * Declares plain value records for stored memories and suggested ones, each with a decoder for
 * both JSON sources and an encoder. Suggestions travel in two answers: beside the stored memories
 * in RunnerMemoryList, and as the outcome of a search in RunnerMemoryFound.
 */
#pragma once

// The runner's memory: what it remembers, what it proposes to remember, and the result
// of a search for things the user keeps repeating.

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// A forward declaration is enough for the signatures below; code that calls encodeJson needs the
// full type.
class QJsonValue;

namespace talvo {

struct RunnerMemory
{
    QString id;
    QString scope;
    std::optional<QString> repo; // absent for a memory about the user
    QString kind;
    QString title;
    QString text;
    QString from;
    QDateTime created;
    // Compares every member, so two versions of a memory with the same id but different text are
    // unequal.
    bool operator==(const RunnerMemory &) const = default;
};

// Unlike RunnerMemory it has no `kind` and no `created`, but carries the sources it rests on;
// neither record can be filled from the other alone.
struct RunnerMemorySuggestion
{
    struct Source
    {
        QString quote;
        QString place;
        // Absent when the source has only its quote and place to show.
        std::optional<QUrl> link;
        bool operator==(const Source &) const = default;
    };

    QString id;
    QString scope;
    std::optional<QString> repo;
    QString title;
    QString text;
    QString from;
    QList<Source> sources;
    bool operator==(const RunnerMemorySuggestion &) const = default;
};

struct RunnerMemoryList
{
    QList<RunnerMemory> memories;
    QList<RunnerMemorySuggestion> suggestions;
    bool operator==(const RunnerMemoryList &) const = default;
};

// Suggestions and problems stand side by side, so one result can carry both.
struct RunnerMemoryFound
{
    struct Read
    {
        // Both counts start at zero, so a default-made record says that nothing was read.
        qint64 conversations = 0;
        qint64 pullRequests = 0;
        bool operator==(const Read &) const = default;
    };

    QList<RunnerMemorySuggestion> suggestions;
    Read read;
    QList<QString> problems;
    bool operator==(const RunnerMemoryFound &) const = default;
};

// These overloads share the namespace of the records, so a call with a record as argument finds
// them without the talvo prefix.
void decodeJson(const QJsonValue &json, RunnerMemory &value);
void decodeJson(const JsonView &json, RunnerMemory &value);
QJsonValue encodeJson(const RunnerMemory &value);
void decodeJson(const QJsonValue &json, RunnerMemorySuggestion::Source &value);
void decodeJson(const JsonView &json, RunnerMemorySuggestion::Source &value);
QJsonValue encodeJson(const RunnerMemorySuggestion::Source &value);
void decodeJson(const QJsonValue &json, RunnerMemorySuggestion &value);
void decodeJson(const JsonView &json, RunnerMemorySuggestion &value);
QJsonValue encodeJson(const RunnerMemorySuggestion &value);
void decodeJson(const QJsonValue &json, RunnerMemoryList &value);
void decodeJson(const JsonView &json, RunnerMemoryList &value);
QJsonValue encodeJson(const RunnerMemoryList &value);
void decodeJson(const QJsonValue &json, RunnerMemoryFound::Read &value);
void decodeJson(const JsonView &json, RunnerMemoryFound::Read &value);
QJsonValue encodeJson(const RunnerMemoryFound::Read &value);
void decodeJson(const QJsonValue &json, RunnerMemoryFound &value);
void decodeJson(const JsonView &json, RunnerMemoryFound &value);
QJsonValue encodeJson(const RunnerMemoryFound &value);

} // namespace talvo
