// The GitHub calls: the runner's login and its device sign-in, its repositories, and the
// GitHub work list with the start of one of its items.
#include "core/records/api/answers.h"
#include "core/records/api/signin.h"
#include "core/records/github/githubwork.h"
#include "core/records/job.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

using namespace std::chrono_literals;

QCoro::Task<std::optional<GitHubLogin>> Runner::gitHubLogin() const
{
    return fetchOrNothing<GitHubLogin>(*this, RunnerCall::get(RunnerPath("v1/github")));
}

QCoro::Task<GitHubSignIn> Runner::startGitHubSignIn() const
{
    return fetch<GitHubSignIn>(*this, RunnerCall::post(RunnerPath("v1/github/sign-in")));
}

QCoro::Task<void> Runner::cancelGitHubSignIn() const
{
    return sendIgnoringAnswer(*this, RunnerCall::del(RunnerPath("v1/github/sign-in")));
}

QCoro::Task<QList<RunnerRepo>> Runner::repos() const
{
    return fetchWith(*this, RunnerCall::get(RunnerPath("v1/repos")),
                     [](const QByteArray &body) { return fromJson<ReposAnswer>(body).repos; });
}

QCoro::Task<std::optional<GitHubWork>> Runner::gitHubWork(CancellationToken cancel) const
{
    return fetchOrNothing<GitHubWork>(*this, RunnerCall::get(RunnerPath("v1/github/work"), std::move(cancel)));
}

QCoro::Task<GitHubWork> Runner::refreshGitHubWork() const
{
    // The runner asks GitHub for every list before it answers.
    RunnerCall call = RunnerCall::post(RunnerPath("v1/github/work/refresh"));
    call.timeout = 150s;
    return fetch<GitHubWork>(*this, std::move(call));
}

QCoro::Task<Job> Runner::startGitHubWork(QString id) const
{
    return fetch<Job>(*this, RunnerCall::post(RunnerPath("v1/github/work").alphanumericId(id).words("start")));
}

} // namespace talvo
