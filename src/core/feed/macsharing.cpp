#include "core/feed/macsharing.h"

#include "core/feed/feedstore.h"
#include "core/platform/assign.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/paths.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"

namespace talvo {

namespace {

const QString registeringFailed = QStringLiteral("registering this computer failed: ");

// The file through which this computer proves to the runner on it that it is local.
std::optional<QUrl> pairingFile()
{
    try {
        return QUrl::fromLocalFile(runnerFolder() + QStringLiteral("/pairing"));
    } catch (const Error &) {
        return std::nullopt; // no place for the file: the runner then asks for pairing
    }
}

// One registration attempt; after the user's "Try again" a refusal leads to one more
// enrolment through the pairing file.
QCoro::Task<> registerWith(QPointer<MacDevice> device, Runner runner, bool tryAgainOnRefusal)
{
    try {
        auto enrolling = device->enrollApproval(runner);
        co_await enrolling;
        co_return;
    } catch (const RunnerError &error) {
        if (!tryAgainOnRefusal || error.status() != 403) {
            Logger::runner().log(u"error", registeringFailed + error.sentence());
            co_return;
        }
    } catch (const Error &error) {
        Logger::runner().log(u"error", registeringFailed + error.sentence());
        co_return;
    }
    if (!device)
        co_return;
    auto identifying = device->approvalDeviceID(runner);
    co_await identifying; // its failure is logged by the detached task
}

} // namespace

MacSharing::MacSharing(FeedStore &store, const RunnerSource &source, MacDevice &device, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_source(source)
    , m_device(&device)
{
    connect(&m_store, &FeedStore::sharingChanged, this, &MacSharing::tellSharing);
}

MacSharing::~MacSharing() { stopRefreshing(); }

void MacSharing::tellSharing()
{
    const FeedState::SharingArea &sharing = m_store.state().sharing;
    if (m_toldMacs != sharing.macs) {
        m_toldMacs = sharing.macs;
        if (m_onMacs)
            m_onMacs(sharing.macs);
    }
    if (m_toldShares != sharing.shares) {
        m_toldShares = sharing.shares;
        if (m_onShares)
            m_onShares(sharing.shares);
    }
}

void MacSharing::applyMacs(QList<RunnerMac> macs)
{
    m_store.update(FeedArea::sharing, [&](FeedState &held) { return assign(held.sharing.macs, std::move(macs)); });
}

void MacSharing::applyShares(QList<RunnerShares::Share> shares)
{
    m_store.update(FeedArea::sharing, [&](FeedState &held) { return assign(held.sharing.shares, std::move(shares)); });
}

void MacSharing::setRunsOnNext(std::optional<QString> mac)
{
    m_store.update(FeedArea::sharing, [&](FeedState &held) { return assign(held.sharing.runsOnNext, std::move(mac)); });
}

void MacSharing::refreshEvery(const Runner &runner)
{
    const CancellationToken refresh;
    keepRefresh(refresh);
    runLater([this, runner, refresh] { return refreshSharedMacs(runner, refresh); }, Logger::runner(),
             QStringLiteral("refreshing the shared computers failed: "), this);
}

void MacSharing::keepRefresh(CancellationToken refresh)
{
    stopRefreshing();
    m_refresh = std::move(refresh);
}

void MacSharing::stopRefreshing()
{
    if (m_refresh)
        m_refresh->cancel();
    m_refresh.reset();
}

void MacSharing::registerThisMac(const std::optional<Runner> &given)
{
    const std::optional<Runner> current = given ? given : m_source.runner();
    if (!current || !m_device)
        return;
    m_device->setPairing(m_store.state().runner.local ? pairingFile() : std::nullopt);
    runDetached(registerWith(m_device, *current, !given), Logger::runner(), registeringFailed);
}

QCoro::Task<std::optional<bool>> MacSharing::sharesThisMac(CancellationToken cancel)
{
    const std::optional<Runner> runner = m_source.runner();
    if (!runner || cancel.isCancelled())
        co_return std::nullopt;
    bool on = false;
    try {
        auto asking = runner->sharingMac();
        const std::optional<RunnerSharingMac> answer = co_await asking;
        on = answer && answer->settings.on;
    } catch (const std::exception &) {
        on = false; // a failure reads as not shared
    }
    if (cancel.isCancelled())
        co_return std::nullopt;
    co_return on;
}

QCoro::Task<> MacSharing::refreshSharedMacs(Runner runner, CancellationToken cancel)
{
    QPointer<MacSharing> self(this);
    const RunnerSource::Sleep sleep = m_source.sleep(); // the feed may go while the task sleeps
    while (!cancel.isCancelled()) {
        // A cancel ends the sleep early; the pass still runs and the loop then ends.
        auto waiting = sleep(std::chrono::seconds(60), cancel);
        co_await waiting;
        if (!self)
            continue;
        const qint64 changes = m_source.runnerChanges();
        QList<RunnerMac> macs;
        try {
            auto listing = runner.sharingMacs();
            macs = co_await listing;
        } catch (...) {
            continue; // neither list changes in this pass
        }
        // An answer of a runner the feed no longer follows is dropped.
        if (!self || m_source.runnerChanges() != changes)
            continue;
        applyMacs(std::move(macs));
        std::optional<RunnerShares> shares;
        try {
            auto listing = runner.shares();
            shares = co_await listing;
        } catch (...) {
            continue;
        }
        if (self && m_source.runnerChanges() == changes && shares)
            applyShares(std::move(shares->shares));
    }
}

} // namespace talvo
