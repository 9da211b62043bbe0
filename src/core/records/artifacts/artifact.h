#pragma once

// Artifacts that agents make (pages, documents, images, PDF files, canvases), the
// references to their versions, and the streamed pieces of conversation turns.

#include "core/records/coding/jsonview.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

// One version of one artifact.
struct ArtifactRef
{
    QString id;
    qint64 version = 0;
    bool operator==(const ArtifactRef &) const = default;
};

size_t qHash(const ArtifactRef &ref, size_t seed = 0) noexcept;

// An artifact as the runner keeps it. Read leniently: only `id` must be there.
struct RunnerArtifact
{
    struct Version
    {
        qint64 version = 0;
        QList<QString> files; // paths relative to the version, such as "index.html"
        bool operator==(const Version &) const = default;
    };

    QString id;
    QString title;
    QString kind; // "html", "markdown", "image", "pdf", "canvas" or another word
    std::optional<QString> conversation;
    std::optional<QString> job;
    QList<Version> versions;

    // The files of the first version with that number; none when no version has it.
    QList<QString> files(qint64 version) const;

    // "Page", "Document", "Image", "PDF", "Canvas"; any other kind capitalised word by word.
    QString kindName() const;

    // The line under an artifact's title: "Page · v2 · made by Claude Code".
    QString caption(std::optional<qint64> version, const std::optional<QString> &agent) const;

    bool operator==(const RunnerArtifact &) const = default;
};

// The runner's notice of an artifact's current details, or with `deleted` of its deletion.
struct ArtifactEvent
{
    QString id;
    std::optional<qint64> version;
    std::optional<QString> title;
    std::optional<QString> kind;
    std::optional<QString> conversation;
    std::optional<QString> job;
    std::optional<bool> deleted;
    bool operator==(const ArtifactEvent &) const = default;
};

// A piece of text streamed into a conversation turn.
struct TurnDelta
{
    std::optional<QString> conversation;
    QString turn;
    QString text;
    bool operator==(const TurnDelta &) const = default;
};

// What a conversation turn carries beside the turn itself.
struct TurnExtras
{
    QList<ArtifactRef> artifacts;
    bool ended = false;
    bool routine = false; // the turn belongs to a routine run
    bool operator==(const TurnExtras &) const = default;
};

void decodeJson(const QJsonValue &json, ArtifactRef &value);
void decodeJson(const JsonView &json, ArtifactRef &value);
QJsonValue encodeJson(const ArtifactRef &value);
void decodeJson(const QJsonValue &json, RunnerArtifact::Version &value);
void decodeJson(const JsonView &json, RunnerArtifact::Version &value);
void decodeJson(const QJsonValue &json, RunnerArtifact &value);
void decodeJson(const JsonView &json, RunnerArtifact &value);
void decodeJson(const QJsonValue &json, ArtifactEvent &value);
void decodeJson(const JsonView &json, ArtifactEvent &value);
void decodeJson(const QJsonValue &json, TurnDelta &value);
void decodeJson(const JsonView &json, TurnDelta &value);
QJsonValue encodeJson(const TurnDelta &value);

} // namespace talvo
