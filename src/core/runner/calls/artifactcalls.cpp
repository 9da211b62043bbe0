// The artifact calls: an artifact's record, and one file of one of its versions.
#include "core/records/artifacts/artifact.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

namespace {

QCoro::Task<RunnerAnswer> unchecked(Runner runner, RunnerCall call)
{
    RunnerRequest request = runner.request(call);
    RunnerAnswer answer = co_await runner.data(std::move(request), call.cancel);
    // The caller reads the status itself, so it must be there to read.
    if (!answer.response.status)
        throw RunnerError(QStringLiteral("The runner's answer wasn't HTTP."));
    co_return answer;
}

} // namespace

QCoro::Task<std::optional<RunnerArtifact>> Runner::artifact(QString id, CancellationToken cancel) const
{
    return fetchOrNothing<RunnerArtifact>(
        *this, RunnerCall::get(RunnerPath("v1/artifacts").alphanumericId(id), std::move(cancel)));
}

QCoro::Task<RunnerAnswer> Runner::artifactFile(QString id, qint64 version, QString path, CancellationToken cancel) const
{
    return unchecked(
        *this, RunnerCall::get(RunnerPath("v1/artifacts").id(id).number(version).filePath(path), std::move(cancel)));
}

} // namespace talvo
