#pragma once

// What the artifact viewer shows of one version, decided from the artifact's kind and the
// version's files, and the sentences of what went wrong.

#include "core/records/artifacts/artifact.h"

#include <optional>

namespace talvo {

struct ArtifactShow
{
    enum class Kind { page, markdown, image, pdf, canvas, problem };

    Kind kind = Kind::problem;
    QString path; // the file to open or fetch
    QString problem; // the sentence for a problem

    // The record as the viewer holds it (none: the runner no longer has it), at `version`.
    static ArtifactShow decide(const std::optional<RunnerArtifact> &artifact, qint64 version);
    // Whether the record in hand must be fetched again before deciding.
    static bool needsRecord(const std::optional<RunnerArtifact> &artifact, qint64 version);

    // "The runner answered 404 for canvas.json."; none for a 2xx status.
    static std::optional<QString> statusProblem(std::optional<int> status, const QString &path);
    static QString noFrames();

    bool operator==(const ArtifactShow &) const = default;
};

} // namespace talvo
