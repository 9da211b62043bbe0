/*
 * Controls the remote-access tunnel by calls to the runner on this computer. Each call first goes
 * through localRunner, which checks the setting and finds a token. States reach the listener
 * through onState by two ways: start and stop report their own once the runner has accepted the
 * call, while refresh reports what the runner's status says, translated by stateOf.
 * ensureAvailable reports no state; it only throws when cloudflared, the setting or the token is
 * lacking.
 */
#include "core/remote/runnertunnel.h"

#include "core/platform/error.h"
#include "core/platform/keychaintoken.h"
#include "core/platform/paths.h"
#include "core/platform/runnerfiles.h"
#include "core/platform/settings.h"
#include "core/records/coding/json.h"
#include "core/runner/calls/tunnelcalls.h"
#include "core/runner/runnerfetch.h"
#include "core/runner/runnertoken.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <QCoroTask>

namespace talvo {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString notOnThisComputer =
    u"Remote access reaches Talvo\u2019s engine on this computer: choose This Computer in Settings \u203a Runner first."_s;

} // namespace

TalvidTunnel::Places TalvidTunnel::applicationPlaces()
{
    // The setting and the keyring are read anew at each use, so a change there counts at once; the
    // folder and the address are fixed when the tunnel is made.
    return {[] { return Settings::shared().boolValue(u"runnerOnThisMac"_s); },
            runnerFolder(),
            [] { return readKeychainToken(RunnerToken::keyringService); },
            localRunnerURL(),
            QCoreApplication::applicationDirPath(),
            {}};
}

TalvidTunnel::TalvidTunnel(Places places)
    : m_places(std::move(places))
{
}

std::optional<QString> TalvidTunnel::findCloudflared(const QString &programFolder, const QStringList &searchPath)
{
    const QFileInfo beside(QDir(programFolder).filePath(u"cloudflared"_s));
    // An empty folder must be ruled out, since QDir takes it as the current directory and a
    // cloudflared lying there would be picked.
    if (!programFolder.isEmpty() && beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    const QString found = QStandardPaths::findExecutable(u"cloudflared"_s, searchPath);
    return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
}

TunnelState TalvidTunnel::stateOf(const QJsonObject &tunnel)
{
    const QJsonValue state = tunnel.value("state"_L1);
    if (state == "connected"_L1)
        return {TunnelState::Kind::connected, {}};
    if (state == "starting"_L1)
        return {TunnelState::Kind::starting, {}};
    if (state == "failed"_L1) {
        const QJsonValue detail = tunnel.value("detail"_L1);
        return TunnelState::failed(detail.isString() ? detail.toString()
                                                     : u"The tunnel stopped; talvid is trying again."_s);
    }
    // A missing state or an unknown word counts as off.
    return {};
}

QCoro::Task<Runner> TalvidTunnel::localRunner() const
{
    const Places places = m_places; // the call may outlive a change of places
    if (!places.runnerOnThisComputer())
        throw Error(notOnThisComputer);
    // The token file comes first; the keyring is asked only when the file gives none.
    std::optional<QString> token = readAPIToken(places.runnerFolder);
    if (!token)
        token = co_await places.keyringToken();
    if (!token)
        throw Error(notOnThisComputer);
    Runner runner;
    runner.base = places.base;
    runner.token = token;
    co_return runner;
}

std::optional<QString> TalvidTunnel::missing() const
{
    if (!findCloudflared(m_places.programFolder, m_places.searchPath))
        return u"Remote access needs a full build of Talvo."_s;
    return std::nullopt;
}

QCoro::Task<> TalvidTunnel::ensureAvailable()
{
    if (const std::optional<QString> sentence = missing())
        throw Error(*sentence);
    // The runner itself is dropped: the call matters for what it throws when the setting is off or
    // no token is found.
    co_await localRunner();
}

QCoro::Task<> TalvidTunnel::start(QString token)
{
    co_await startRunnerTunnel(co_await localRunner(), std::move(token));
    // Reached only when the call succeeded. Whether the tunnel then connects or fails is learned
    // from a later refresh.
    onState({TunnelState::Kind::starting, {}});
}

QCoro::Task<> TalvidTunnel::stop()
{
    co_await stopRunnerTunnel(co_await localRunner());
    onState({});
}

QCoro::Task<> TalvidTunnel::refresh()
{
    QByteArray body;
    try {
        // localRunner is awaited inside the try too, so a switched-off setting or a missing token
        // also leaves the last state standing.
        body = co_await send(co_await localRunner(), RunnerCall::get(RunnerPath("v1/status")));
    } catch (const std::exception &) {
        co_return; // the last state stays until a later refresh succeeds
    }
    QJsonValue answer;
    try {
        answer = parseJson(body);
    } catch (const DecodeError &) {
        co_return;
    }
    // An answer that isn't an object turns into an empty one here, so it ends at the next check
    // without a state instead of being reported as off.
    const QJsonValue tunnel = answer.toObject().value("tunnel"_L1);
    if (!tunnel.isObject())
        co_return;
    onState(stateOf(tunnel.toObject()));
}

} // namespace talvo
