// The sharing calls (this computer's sharing, other members' computers, lent accounts and
// grants), the plug-ins and the app connections. The reads give nothing on 404: an older
// runner without the list, or a runner that does not share.
#include "core/records/api/bodies.h"
#include "core/records/api/connections.h"
#include "core/records/api/sharing.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

namespace {

QCoro::Task<QList<RunnerMac>> macsOrNone(Runner runner, RunnerCall call)
{
    // A plain list: a null answer is an error, while a 404 means no computer is shared.
    const std::optional<QByteArray> body = co_await sendOrNothingOn404(std::move(runner), std::move(call));
    co_return body ? fromJson<QList<RunnerMac>>(*body) : QList<RunnerMac>();
}

} // namespace

QCoro::Task<std::optional<RunnerSharingMac>> Runner::sharingMac() const
{
    return fetchOrNothing<RunnerSharingMac>(*this, RunnerCall::get(RunnerPath("v1/talvid/sharing/mac")));
}

QCoro::Task<RunnerSharingMac> Runner::saveSharingSettings(RunnerSharingMac::Settings settings) const
{
    return fetch<RunnerSharingMac>(*this, RunnerCall::put(RunnerPath("v1/talvid/sharing/mac"), toJson(settings)));
}

QCoro::Task<std::optional<QJsonObject>> Runner::sharingMacJSON() const
{
    return fetchOrNothing<QJsonObject>(*this, RunnerCall::get(RunnerPath("v1/talvid/sharing/mac")));
}

QCoro::Task<QJsonObject> Runner::saveSharingSettingsJSON(QJsonObject settings) const
{
    return fetch<QJsonObject>(*this, RunnerCall::put(RunnerPath("v1/talvid/sharing/mac"), QJsonValue(settings)));
}

QCoro::Task<void> Runner::stopGuestJob(std::optional<QString> job) const
{
    // Always with a body: {} when no job is named.
    const GuestStopBody body{std::move(job)};
    return sendIgnoringAnswer(*this, RunnerCall::post(RunnerPath("v1/talvid/sharing/mac/stop"), toJson(body)));
}

QCoro::Task<QList<RunnerMac>> Runner::sharingMacs() const
{
    return macsOrNone(*this, RunnerCall::get(RunnerPath("v1/talvid/sharing/macs")));
}

QCoro::Task<std::optional<RunnerShares>> Runner::shares() const
{
    return fetchOrNothing<RunnerShares>(*this, RunnerCall::get(RunnerPath("v1/talvid/sharing/shared")));
}

QCoro::Task<std::optional<RunnerGrants>> Runner::grants() const
{
    return fetchOrNothing<RunnerGrants>(*this, RunnerCall::get(RunnerPath("v1/talvid/sharing/grants")));
}

QCoro::Task<RunnerGrants::Grant> Runner::saveGrant(GrantBody body) const
{
    return fetch<RunnerGrants::Grant>(*this, RunnerCall::put(RunnerPath("v1/talvid/sharing/grants"), toJson(body)));
}

QCoro::Task<std::optional<QList<RunnerPlugin>>> Runner::plugins() const
{
    return fetchOrNothing<QList<RunnerPlugin>>(*this, RunnerCall::get(RunnerPath("v1/talvid/plugins")));
}

QCoro::Task<RunnerPlugin> Runner::setPlugin(QString id, bool enabled,
                                            std::optional<QMap<QString, QString>> config) const
{
    const PluginBody body{enabled, std::move(config)};
    return fetch<RunnerPlugin>(*this, RunnerCall::put(RunnerPath("v1/talvid/plugins").id(id), toJson(body)));
}

QCoro::Task<std::optional<QList<ConnectedApp>>> Runner::connections() const
{
    return fetchOrNothing<QList<ConnectedApp>>(*this, RunnerCall::get(RunnerPath("v1/connections")));
}

} // namespace talvo
