// The settings calls: job settings and account failover, the models and their options, the
// default permission mode and the permission rules.
#include "core/records/api/bodies.h"
#include "core/records/api/modelsettings.h"
#include "core/records/api/runnermode.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

QCoro::Task<JobSettings> Runner::jobSettings(CancellationToken cancel) const
{
    return fetch<JobSettings>(*this, RunnerCall::get(RunnerPath("v1/settings/jobs"), std::move(cancel)));
}

// PUTs to the path jobSettings() reads. The body is built from the flag alone, and the result is
// decoded from the runner's answer.
QCoro::Task<JobSettings> Runner::setAccountFailover(bool failover) const
{
    const AccountFailoverBody body{failover};
    return fetch<JobSettings>(*this, RunnerCall::put(RunnerPath("v1/settings/jobs"), toJson(body)));
}

QCoro::Task<ModelOptions> Runner::modelOptions() const
{
    return fetch<ModelOptions>(*this, RunnerCall::get(RunnerPath("v1/settings/models/options")));
}

// Returns the settings as the runner answered them, not the ones passed in, so a caller should go
// on with the result.
QCoro::Task<ModelSettings> Runner::saveModels(ModelSettings models) const
{
    return fetch<ModelSettings>(*this, RunnerCall::put(RunnerPath("v1/settings/models"), toJson(models)));
}

// Sends the same body type as setMode() does for a single job, but to the settings path, and the
// answer is ignored.
QCoro::Task<void> Runner::setDefaultMode(RunnerMode mode) const
{
    return sendIgnoringAnswer(*this, RunnerCall::put(RunnerPath("v1/settings/permissions"), toJson(ModeBody{mode})));
}

QCoro::Task<QList<RunnerRule>> Runner::permissionRules() const
{
    return fetch<QList<RunnerRule>>(*this, RunnerCall::get(RunnerPath("v1/permissions/rules")));
}

// The id extends the path that permissionRules() lists from.
QCoro::Task<void> Runner::deletePermissionRule(QString id) const
{
    return sendIgnoringAnswer(*this, RunnerCall::del(RunnerPath("v1/permissions/rules").id(id)));
}

} // namespace talvo
