/*
 * Fills a login item's setup with paths under the given folder, fixed program paths and small
 * functions that answer at once without asking the system.
 */
#include "support/inertloginitem.h"

#include "core/platform/settings.h"

#include <QTcpServer>

namespace talvo::test {

RunnerLoginItem::Setup inertLoginItemSetup(const QString &folder, Settings &settings)
{
    RunnerLoginItem::Setup setup;
    setup.unitFolder = folder + QStringLiteral("/units");
    setup.home = folder;
    setup.program = QStringLiteral("/opt/talvo/bin/talvo");
    setup.tokenFolder = folder + QStringLiteral("/Runner");
    setup.configFile = folder + QStringLiteral("/config.json");
    setup.localURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort()));
    setup.findTalvid = [] { return std::optional<QString>(QStringLiteral("/opt/talvo/bin/talvid")); };
    setup.sleep = [](std::chrono::milliseconds, CancellationToken) -> QCoro::Task<> { co_return; };
    setup.keyringRead = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    setup.programOf = [](qint64) { return std::optional<QString>(); };
    setup.startTimeOf = [](qint64) { return std::optional<QDateTime>(); };
    setup.changeTimeOf = [](const QString &) { return std::optional<QDateTime>(); };
    // Only the address is kept, so the caller's Settings has to outlive its use through the setup.
    setup.settings = &settings;
    return setup;
}

quint16 closedLoopbackPort()
{
    QTcpServer probe;
    // With no port named, the system picks a free one. Its number is read while the probe still
    // listens; the probe then closes as it goes out of scope, which leaves the port without a
    // listener.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace talvo::test
