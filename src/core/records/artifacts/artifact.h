#pragma once

// Artifacts that agents make (pages, documents, images, PDF files, canvases), the
// references to their versions, and the streamed pieces of conversation turns.

#include "core/records/coding/jsonview.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class QJsonValue;
class QUrl;

namespace talvo {

// The scheme through which artifact web views are served their files.
inline constexpr char artifactScheme[] = "talvo-artifact";

// One version of one artifact.
struct ArtifactRef
{
    QString id;
    qint64 version = 0;

    // talvo-artifact://x<id>/<version>/<path>. The web engine lower-cases hosts, so the id
    // travels as the lower-case hex of its UTF-8; the "x" keeps a host of digits from being
    // read as an IPv4 address. Invalid for an empty id or path.
    QUrl url(const QString &path) const;
    // The file of this version that `url` names, relative to the version; none for another
    // scheme, artifact or version, a version written otherwise ("03"), no file, or an empty,
    // "." or ".." piece once decoded. Query, fragment, port and user play no part.
    std::optional<QString> path(const QUrl &url) const;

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

// Whether a click in an artifact may ask to open an outside link: only within a second of a
// real mouse press, once per press, and never after the user refused outside links.
struct LinkGate
{
    using Clock = std::chrono::steady_clock;

    std::optional<Clock::time_point> touched; // the last press not spent yet
    bool refused = false;

    void touch(Clock::time_point at) { touched = at; }
    // Spends the press: true when one came at most a second before `now` (not after it).
    bool takeTouch(Clock::time_point now);

    bool operator==(const LinkGate &) const = default;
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
