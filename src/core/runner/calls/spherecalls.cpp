// The runner's Talvosphere endpoints.
#include "core/platform/logger.h"
#include "core/records/sphere/spheremembership.h"
#include "core/runner/runnerfetch.h"

#include <QJsonObject>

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

namespace {

QList<SpherePin> readPins(const QByteArray &body)
{
    const JsonDocument document(body);
    const JsonView root = document.root();
    QList<SpherePin> pins;
    if (root.isNull())
        return pins;
    if (!root.isArray())
        throwWrongType(root, "a list");
    qsizetype index = 0;
    for (const JsonView element : root.elements()) {
        try {
            pins.append(fromJson<SpherePin>(element));
        } catch (DecodeError &error) {
            // The key path and the reason only: never the pin's values.
            error.prependIndex(index);
            Logger::runner().log(u"notice",
                                 QStringLiteral("a pinned key was dropped: %1").arg(QString::fromUtf8(error.what())));
        }
        ++index;
    }
    return pins;
}

} // namespace

QCoro::Task<QList<SpherePin>> Runner::spherePins() const
{
    return fetchWith(*this, RunnerCall::get(RunnerPath("v1/talvid/sphere/pins")), readPins);
}

QCoro::Task<void> Runner::trustPin(QString owner, QString fingerprint) const
{
    RunnerPath path("v1/talvid/sphere/pins");
    path.id(owner);
    return sendIgnoringAnswer(
        *this, RunnerCall::post(std::move(path), QJsonObject{{QStringLiteral("fingerprint"), fingerprint}}));
}

QCoro::Task<QJsonObject> Runner::sphereJSON(QByteArray method, RunnerPath path, QJsonObject body) const
{
    // Read with our own reader: a card in the answer is signed over its canonical form, and
    // Qt's reader would drop a U+FEFF that opens one of its texts.
    return fetchWith(*this, RunnerCall{std::move(method), std::move(path), QJsonValue(body)},
                     [](const QByteArray &answer) {
                         try {
                             return parseJson(answer).toObject();
                         } catch (const DecodeError &) {
                             return QJsonObject();
                         }
                     });
}

} // namespace talvo
