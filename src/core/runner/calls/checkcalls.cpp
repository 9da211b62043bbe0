// The Mac-check calls: the next check this computer may run, its git bundle, its result.
#include "core/records/api/answers.h"
#include "core/records/maccheck.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

using namespace std::chrono_literals;

QCoro::Task<std::optional<MacCheck>> Runner::nextMacCheck(QString mac, bool merge, bool apple) const
{
    const char *kinds = merge && apple ? "merge,apple" : merge ? "merge" : apple ? "apple" : "";
    RunnerPath path("v1/checks/next");
    path.textQuery("mac", mac).wordsQuery("kinds", kinds);
    // No check waiting is a missing or null "check", not a status.
    return fetchWith(*this, RunnerCall::get(std::move(path)),
                     [](const QByteArray &body) { return fromJson<NextCheckAnswer>(body).check; });
}

QCoro::Task<QByteArray> Runner::macCheckBundle(QString id) const
{
    RunnerCall call = RunnerCall::get(RunnerPath("v1/checks").id(id).words("bundle"));
    call.timeout = 120s;
    return send(*this, std::move(call));
}

QCoro::Task<MacCheck> Runner::postMacCheckResult(QString id, MacCheck::Report report) const
{
    return fetchWith(*this, RunnerCall::post(RunnerPath("v1/checks").id(id).words("result"), toJson(report)),
                     [](const QByteArray &body) { return fromJson<CheckResultAnswer>(body).check; });
}

} // namespace talvo
