// The runner's Talvosphere endpoints.
#include "core/records/sphere/spheremembership.h"
#include "core/runner/runnerfetch.h"

#include <QJsonDocument>

namespace talvo {

QCoro::Task<std::optional<SphereMembership>> Runner::sphereMembership(CancellationToken cancel) const
{
    return fetchWith(*this, RunnerCall::get(RunnerPath("v1/talvid/sphere"), std::move(cancel)),
                     [](const QByteArray &body) { return fromJsonOrNull<SphereMembership>(body); });
}

QCoro::Task<void> Runner::leaveSphere() const
{
    return sendIgnoringAnswer(*this, RunnerCall::del(RunnerPath("v1/talvid/sphere")));
}

QCoro::Task<QList<SpherePin>> Runner::spherePins() const
{
    return fetchWith(*this, RunnerCall::get(RunnerPath("v1/talvid/sphere/pins")), [](const QByteArray &body) {
        return fromJsonOrNull<QList<SpherePin>>(body).value_or(QList<SpherePin>());
    });
}

QCoro::Task<QJsonObject> Runner::sphereJSON(QByteArray method, RunnerPath path, QJsonObject body) const
{
    return fetchWith(*this, RunnerCall{std::move(method), std::move(path), QJsonValue(body)},
                     [](const QByteArray &answer) { return QJsonDocument::fromJson(answer).object(); });
}

} // namespace talvo
