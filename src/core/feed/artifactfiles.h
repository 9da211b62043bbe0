#pragma once

// An artifact's record and the files of its versions, fetched from the runner the feed
// follows. Views are handed one through their constructors: they never see the runner or
// its token.

#include "core/platform/cancellation.h"
#include "core/records/artifacts/artifact.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>

#include <optional>

namespace talvo {

class RunnerSource;

class ArtifactFiles
{
public:
    struct File
    {
        std::optional<int> status;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
    };

    // `source` outlives this.
    explicit ArtifactFiles(const RunnerSource &source);

    // None when the runner knows no such artifact. Throws an Error sentence.
    QCoro::Task<std::optional<RunnerArtifact>> record(QString id) const;
    // One file of one version, whatever its status. A path with an empty, "." or ".." piece
    // is refused before anything is sent, whoever named it. Throws an Error sentence, or
    // Cancelled once `cancel` is.
    QCoro::Task<File> file(ArtifactRef ref, QString path, CancellationToken cancel = {}) const;

    // Whether `path` names a file inside its version as it stands.
    static bool staysInside(const QString &path);

private:
    const RunnerSource &m_source;
};

} // namespace talvo
