/*
 * Fetches artifact records and files through whatever runner the source gives at the time of the
 * call. file checks the path first, then passes the runner's status, headers and body on without
 * judging them, so callers must look at the status.
 */
#include "core/feed/artifactfiles.h"

#include "core/feed/runnersource.h"
#include "core/runner/runnererror.h"

#include <QObject>

#include <QStringList>
#include <algorithm>

namespace talvo {

namespace {

QString missingRunner() { return QObject::tr("Talvo isn't connected to a runner, so the artifact can't be shown."); }

} // namespace

ArtifactFiles::ArtifactFiles(const RunnerSource &source)
    : m_source(source)
{
}

bool ArtifactFiles::staysInside(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Empty pieces are kept by the split, so "/a", "a//b" and "a/" are refused along with
    // "a/../b".
    const QStringList pieces = path.split(u'/');
    return std::none_of(pieces.cbegin(), pieces.cend(),
                        [](const QString &piece) { return piece.isEmpty() || piece == u"." || piece == u".."; });
}

QCoro::Task<std::optional<RunnerArtifact>> ArtifactFiles::record(QString id) const
{
    const Runner runner = m_source.requireRunner(missingRunner());
    co_return co_await runner.artifact(std::move(id));
}

QCoro::Task<ArtifactFiles::File> ArtifactFiles::file(ArtifactRef ref, QString path, CancellationToken cancel) const
{
    // Stands before the runner is asked for, so a refused path never causes a request.
    if (!staysInside(path))
        throw Error(QObject::tr("The artifact names a file outside its own folder, which Talvo doesn't open."));
    const Runner runner = m_source.requireRunner(missingRunner());
    RunnerAnswer answer = co_await runner.artifactFile(ref.id, ref.version, std::move(path), std::move(cancel));
    co_return File{answer.response.status, std::move(answer.response.headers), std::move(answer.body)};
}

} // namespace talvo
