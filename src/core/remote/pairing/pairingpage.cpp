/*
 * Holds what the pairing page shows and runs the work behind it: finding out how a phone can reach
 * this computer, making a signed invitation, listing and revoking paired phones, and drawing a QR
 * code. The coroutines write their results through set(), which tells the view when a field really
 * changed. A page can be destroyed or move to another runner during a co_await, so they hold a
 * QPointer and a copy of a counter and compare both before touching members again. refreshRoute()
 * fills m_inSphere and m_tailnet, from which routes(), route(), notice() and createInvitation()
 * work, so it has to run before those can answer fully.
 */
#include "core/remote/pairing/pairingpage.h"

#include "core/platform/cancellation.h"
#include "core/platform/error.h"
#include "core/platform/settings.h"
#include "core/records/api/approval.h"
#include "core/records/relay/relaylink.h"
#include "core/remote/computername.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>

#include <qrencode.h>

namespace talvo {

namespace {

// talvid's configuration is small; anything larger is not it.
constexpr qint64 configLimit = 1024 * 1024;

// Gives nothing when the file is missing, unreadable or too large; gatewayPort() then falls back
// to its default port.
std::optional<QByteArray> readConfig(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > configLimit)
        return std::nullopt;
    // One byte more than the limit is asked for, so a file that grew after the size check is still
    // noticed and refused.
    const QByteArray content = file.read(configLimit + 1);
    if (file.error() != QFile::NoError || content.size() > configLimit)
        return std::nullopt;
    return content;
}

// Drops scheme, port and path for display, and returns the text unchanged when it doesn't parse
// strictly or has no host.
QString hostOf(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty() ? parsed.host() : url;
}

} // namespace

// Keeps a reference to `defaults`, which must therefore outlive the page just as `remote` must.
PairingPage::PairingPage(PairingFeed feed, RemoteAccessState *remote, Settings &defaults, Places places,
                         QObject *parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_remote(remote)
    , m_defaults(defaults)
    , m_places(std::move(places))
{
    // everything() is computed on each call and has no field that set() could compare, so its
    // change has to be signalled by hand. Other settings don't concern the page.
    connect(&m_defaults, &Settings::changed, this, [this](const QString &key) {
        if (key == QLatin1StringView("showEverything"))
            Q_EMIT changed();
    });
}

PairingPage::PairingPage(PairingFeed feed, RemoteAccessState *remote, QObject *parent)
    : PairingPage(std::move(feed), remote, Settings::shared(), Places(), parent)
{
}

PairingPage::~PairingPage() = default;

// Emits changed() only when the value differs, so repeating a refresh with the same result doesn't
// disturb the view. Slots connected directly run inside this call, before the caller's next line.
// T is deduced from both arguments, which is why callers spell out the std::optional type.
template<class T>
void PairingPage::set(T &field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

bool PairingPage::everything() const { return m_defaults.boolValue(QStringLiteral("showEverything")); }

void PairingPage::remoteAccessChanged() { Q_EMIT changed(); }

void PairingPage::forgetRunner()
{
    // Raising m_follows stops createInvitation(), loadDevices() and revoke() from writing results;
    // m_routeRun does the same for refreshRoute(). Both come before the set() calls, so a slot
    // that starts new work from changed() already gets the new numbers. m_tailnet and m_chosen
    // stay, as they describe this computer and the user's choice, not the runner.
    ++m_follows;
    ++m_routeRun;
    // A revocation still under way then finds its id gone when it ends, and emits nothing.
    m_revoking.clear();
    set(m_invitation, std::optional<GatewayInvitation>());
    set(m_invited, std::optional<QString>());
    set(m_inSphere, false);
    set(m_devices, QList<PairedGatewayDevice>());
    set(m_problem, std::optional<QString>());
    set(m_devicesProblem, std::optional<QString>());
    set(m_busy, false);
}

void PairingPage::choose(PairingRoute route) { set(m_chosen, std::optional<PairingRoute>(std::move(route))); }

std::optional<QString> PairingPage::remoteHost() const
{
    if (!m_remote || !m_remote->isOn())
        return std::nullopt;
    std::optional<QString> host = m_remote->hostname();
    // The host goes unaltered into the invitation's URL, so one of another form is not offered at
    // all.
    if (!host || !isGatewayHost(*host))
        return std::nullopt;
    return host;
}

QList<PairingRoute> PairingPage::routes() const
{
    // A known gateway that is off: no way works.
    if (m_tailnet && !m_tailnet->port)
        return {};
    // Before the first refreshRoute() ends, m_tailnet is empty, which differs from a gateway known
    // to be off: remote access can be offered already.
    QList<PairingRoute> routes;
    if (const std::optional<QString> host = remoteHost())
        routes.append(PairingRoute::remote(*host));
    if (m_tailnet && m_tailnet->state.kind == PairingRoute::Tailnet::Kind::route)
        routes.append(PairingRoute::tailscale(m_tailnet->state.host));
    return routes;
}

std::optional<PairingRoute> PairingPage::route() const
{
    const QList<PairingRoute> offered = routes();
    // Equality covers kind and host, so a choice made for an earlier host no longer matches. It
    // isn't erased, and applies again once the same route returns.
    if (m_chosen && offered.contains(*m_chosen))
        return m_chosen;
    if (offered.isEmpty())
        return std::nullopt;
    return offered.first();
}

std::optional<PairingPage::Notice> PairingPage::notice() const
{
    // Nothing has been looked up yet, so there is no trouble to report.
    if (!m_tailnet)
        return std::nullopt;
    if (!m_tailnet->port)
        return Notice{
            QStringLiteral("The gateway is off"),
            QStringLiteral("talvid\u2019s configuration has no gateway, so no phone can reach this computer. "
                           "Add \"gateway\": \"127.0.0.1:8810\" to %1, then turn Settings \u203a Runner \u203a "
                           "This computer off and on again.")
                .arg(m_places.talvidConfig)};
    // Tested before routes(), so the warning shows even while remote access still offers a route.
    if (m_tailnet->state.kind == PairingRoute::Tailnet::Kind::funnel)
        return Notice{QStringLiteral("The gateway is public through Tailscale Funnel"),
                      QStringLiteral("Turn Funnel off for it first: Talvo never pairs a phone over the internet.")};
    // The port holds a value here, because the case without one returned above.
    if (routes().isEmpty())
        return Notice{
            QStringLiteral("No way to reach this computer yet"),
            QStringLiteral("Join or host a Talvosphere and your iPhone pairs through it, with nothing else to "
                           "set up. Or %1 the gateway on your tailnet: tailscale serve --bg --https=8443 "
                           "http://127.0.0.1:%2")
                .arg(everything() ? QStringLiteral("turn on Remote access, or publish") : QStringLiteral("publish"))
                .arg(*m_tailnet->port)};
    return std::nullopt;
}

QString PairingPage::routeText() const
{
    // Membership goes before the routes, as in createInvitation(), which then puts no host in the
    // invitation.
    if (m_inSphere)
        return QStringLiteral("Through your Talvosphere");
    const QList<PairingRoute> offered = routes();
    return offered.size() == 1 ? routeLine(offered.first()) : QString();
}

QString PairingPage::routeLine(const PairingRoute &route)
{
    return route.kind == PairingRoute::Kind::remote ? QStringLiteral("Through Remote access: ") + route.host
                                                    : QStringLiteral("Over Tailscale: ") + route.host;
}

Runner PairingPage::localRunner() const
{
    // A feed without a `local` callback counts as a runner elsewhere.
    if (!m_feed.local || !m_feed.local())
        throw RunnerError(QStringLiteral("Pairing needs the runner on this computer: turn on Settings \u203a Runner "
                                         "\u203a This computer first."));
    // On this computer, but its token not found yet: the page reads again once it answers.
    std::optional<Runner> runner = m_feed.runner ? m_feed.runner() : std::nullopt;
    if (!runner)
        throw RunnerError(QStringLiteral("The runner on this computer hasn\u2019t answered yet."));
    // Works on this call's own copy, so the feed's runner keeps its relay. Without one, the
    // pairing calls go straight to this computer.
    runner->relay.reset();
    runner->refused.reset();
    return *runner;
}

QCoro::Task<> PairingPage::refreshRoute(CancellationToken cancel)
{
    QPointer<PairingPage> self(this);
    // Each run takes a new number. If run 1 still waits when run 2 starts, run 1 later finds 1
    // against 2 and stops, so an old answer can't replace a newer one.
    const quint64 run = ++m_routeRun;
    // The null test must stay first, since the last test reads a member through `self`.
    const auto overtaken = [&self, &cancel, run] { return !self || cancel.isCancelled() || run != self->m_routeRun; };

    std::optional<Runner> runner = m_feed.runner ? m_feed.runner() : std::nullopt;
    const bool joined = co_await PairingRoute::membershipJoined(std::move(runner), cancel);
    if (overtaken())
        co_return;
    set(m_inSphere, joined);

    const std::optional<int> port = PairingRoute::gatewayPort(readConfig(m_places.talvidConfig));
    Tailnet tailnet{PairingRoute::Tailnet::nothing(), port};
    // Without a port there is nothing to ask tailscale about. The empty port is stored all the
    // same, and routes() and notice() read it as a gateway that is off.
    if (port) {
        try {
            tailnet.state = co_await PairingRoute::tailscaleState(*port, m_places.tailscale, cancel);
        } catch (const Cancelled &) {
            co_return; // the page went away: nothing more to write
        }
        if (overtaken())
            co_return;
    }
    set(m_tailnet, std::optional<Tailnet>(tailnet));
}

QCoro::Task<> PairingPage::createInvitation()
{
    // One invitation at a time; a second call while one is being made does nothing.
    if (m_busy)
        co_return;
    QPointer<PairingPage> self(this);
    // When this number goes stale, the early returns below leave m_busy alone: forgetRunner() has
    // already lowered it, and a newer call may have raised it again.
    const quint64 follows = m_follows;
    // Gone, or the runner asked is no longer the one followed: nothing more is written.
    const auto dropped = [&self, follows] { return !self || self->m_follows != follows; };
    set(m_busy, true);
    try {
        const QString name = co_await computerName();
        if (dropped())
            co_return;
        std::optional<PairingRoute> route;
        // The route is settled once, before the signing calls, so the invitation and the line
        // shown beside it name the same route even if the user picks another meanwhile.
        if (!m_inSphere) {
            route = this->route();
            if (!route)
                throw RunnerError(everything() ? QStringLiteral("Turn on Remote access, or publish the gateway on your "
                                                                "tailnet before creating a pairing QR code.")
                                               : QStringLiteral("Publish the gateway on your tailnet before creating a "
                                                                "pairing QR code."));
        }
        // The invitation is asked of the local runner without its relay, while the approval device
        // id is looked up with the followed runner as the feed gives it.
        const Runner runner = localRunner();
        const Runner approving = m_feed.requireRunner(QStringLiteral("Set the runner\u2019s URL in Settings first."));
        MacDevice *device = m_feed.device;
        if (!device)
            throw RunnerError(QStringLiteral("This computer can\u2019t sign the invitation."));
        const QString deviceId = co_await device->approvalDeviceID(approving);
        if (dropped())
            co_return;
        const Approval approval = co_await device->approve(deviceId, QString(), MacDevice::pairInviteTag(), {});
        if (dropped())
            co_return;
        PairingInvite invite{name, std::nullopt, std::nullopt, approval};
        if (route) {
            invite.hostname = route->host;
            invite.url = QStringLiteral("https://") + route->host;
        }
        GatewayInvitation invitation = co_await runner.invitePhone(std::move(invite));
        if (dropped())
            co_return;
        // Checked before any field is written, so an invitation that can't be drawn leaves the
        // earlier one on screen and only sets the problem.
        if (!invitation.qrPayload())
            throw RunnerError(QStringLiteral("The runner\u2019s invitation can\u2019t be shown as a code: its link "
                                             "isn\u2019t one JSON value."));
        set(m_invited,
            std::optional<QString>(route ? routeLine(*route)
                                         : QStringLiteral("Through your Talvosphere: ") + hostOf(invitation.url)));
        set(m_invitation, std::optional<GatewayInvitation>(std::move(invitation)));
        set(m_problem, std::optional<QString>());
    } catch (const Cancelled &) {
        // Cancelling is no failure: the problem keeps its text, and m_busy is still lowered below.
        if (dropped())
            co_return;
    } catch (const std::exception &error) {
        if (dropped())
            co_return;
        set(m_problem, std::optional<QString>(problemSentence(error)));
    }
    set(m_busy, false);
}

QCoro::Task<> PairingPage::loadDevices(CancellationToken cancel)
{
    QPointer<PairingPage> self(this);
    const quint64 follows = m_follows;
    // Asked after the wait, on success and on failure alike, so an answer from a runner no longer
    // followed changes neither the list nor its sentence.
    const auto lands = [&] { return self && !cancel.isCancelled() && self->m_follows == follows; };
    try {
        // localRunner() throws inside the try, so a runner that is elsewhere or silent is reported
        // in devicesProblem() too.
        QList<PairedGatewayDevice> devices = co_await localRunner().pairedDevices(cancel);
        if (lands()) {
            set(m_devicesProblem, std::optional<QString>());
            set(m_devices, std::move(devices));
        }
    } catch (const Cancelled &) {
    } catch (const std::exception &error) {
        // The list keeps what it showed; its place says that it could not be read.
        if (lands())
            set(m_devicesProblem, std::optional<QString>(problemSentence(error)));
    }
}

QCoro::Task<> PairingPage::revoke(PairedGatewayDevice device)
{
    if (m_revoking.contains(device.id))
        co_return;
    QPointer<PairingPage> self(this);
    const quint64 follows = m_follows;
    m_revoking.insert(device.id);
    // The set is changed in place and not through set(), so the signal is sent here.
    Q_EMIT changed();
    // Whichever way the call ends, the device may be revoked again.
    const auto done = qScopeGuard([self, id = device.id] {
        // remove() is false when forgetRunner() has emptied the set, and then there is nothing to
        // announce.
        if (self && self->m_revoking.remove(id))
            Q_EMIT self->changed();
    });
    // Stays empty on success, so the last set() also clears the sentence of an earlier failure.
    std::optional<QString> problem;
    bool gone = false;
    try {
        gone = co_await localRunner().revokePairedDevice(device.id);
        if (!gone)
            problem = QStringLiteral("The runner refused to revoke that device.");
    } catch (const Cancelled &) {
        // Leaves list and problem as they were; the guard above still releases the device.
        co_return;
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self || m_follows != follows)
        co_return;
    if (gone) {
        // Copied after the wait, so it starts from the list as it is now, including one that
        // loadDevices() stored meanwhile. Filtering a copy lets set() see the difference and
        // signal it.
        QList<PairedGatewayDevice> kept = m_devices;
        kept.removeIf([&device](const PairedGatewayDevice &paired) { return paired.id == device.id; });
        set(m_devices, std::move(kept));
    }
    set(m_problem, std::move(problem));
}

QImage PairingPage::qrImage(const QByteArray &payload)
{
    // Version 0 lets libqrencode pick the smallest symbol that fits the payload.
    QRcode *code = QRcode_encodeData(int(payload.size()), reinterpret_cast<const unsigned char *>(payload.constData()),
                                     0, QR_ECLEVEL_M);
    if (!code)
        return {};
    // The quiet zone counts on both sides. The smallest symbol, 21 modules wide, gives 21 + 8 = 29
    // modules and an image of 232 by 232 pixels.
    const int modules = code->width + 2 * qrQuietModules;
    QImage image(modules * qrPixelsPerModule, modules * qrPixelsPerModule, QImage::Format_Grayscale8);
    // Quiet zone and light modules are done with this; the loops paint only the dark ones.
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // libqrencode uses one byte a module, and its lowest bit says whether the module is
            // dark. The other bits carry details of no use here.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int row = 0; row < qrPixelsPerModule; ++row) {
                // Rows are fetched through scanLine() because QImage may pad them. Module 0,0
                // begins at pixel row 32 and column 32, after four quiet modules of 8 pixels.
                uchar *line = image.scanLine((y + qrQuietModules) * qrPixelsPerModule + row);
                std::fill_n(line + (x + qrQuietModules) * qrPixelsPerModule, qrPixelsPerModule, uchar(0));
            }
        }
    }
    QRcode_free(code);
    return image;
}

} // namespace talvo
