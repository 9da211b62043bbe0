#pragma once

// This computer as the runner's approving device, and the computers and shares lent to the
// user, kept fresh while the user sees everything.

#include "core/feed/runnersource.h"
#include "core/records/api/sharing.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace talvo {

class FeedStore;
class MacDevice;

class MacSharing : public QObject
{
    Q_OBJECT
public:
    MacSharing(FeedStore &store, const RunnerSource &source, MacDevice &device, QObject *parent = nullptr);
    ~MacSharing() override;

    // Registers this computer with `runner`, or with the runner of the moment. Without a
    // given runner (the user's "Try again"), a refusal leads to one more enrolment through
    // the pairing file. Failures are logged.
    void registerThisMac(const std::optional<Runner> &runner);
    // Asks `runner` for the shared computers and shares every 60 s until `cancel`.
    QCoro::Task<> refreshSharedMacs(Runner runner, CancellationToken cancel);
    // Keeps the shared computers fresh from `runner`, in place of the refresh under way.
    void refreshEvery(const Runner &runner);
    // The refresh under way: the next one, or stopRefreshing(), cancels it.
    void keepRefresh(CancellationToken refresh);
    void stopRefreshing();
    const std::optional<CancellationToken> &refresh() const { return m_refresh; }

    // Whether the runner of the moment lends this computer to others: none without a runner
    // or once `cancel` is cancelled (the asker writes nothing then), false when the runner
    // has no sharing (404) or the call fails.
    QCoro::Task<std::optional<bool>> sharesThisMac(CancellationToken cancel);

    // The runner's lists of the shared computers and of the shares lent.
    void applyMacs(QList<RunnerMac> macs);
    void applyShares(QList<RunnerShares::Share> shares);
    // The computer the next turn runs on; none: the runner's own.
    void setRunsOnNext(std::optional<QString> mac);

    // What the application hears of each change of the shared computers and shares.
    void setOnMacs(std::function<void(const QList<RunnerMac> &)> onMacs) { m_onMacs = std::move(onMacs); }
    void setOnShares(std::function<void(const QList<RunnerShares::Share> &)> onShares)
    {
        m_onShares = std::move(onShares);
    }

private:
    void tellSharing();

    FeedStore &m_store;
    const RunnerSource &m_source;
    QPointer<MacDevice> m_device;
    std::optional<CancellationToken> m_refresh;
    std::function<void(const QList<RunnerMac> &)> m_onMacs;
    std::function<void(const QList<RunnerShares::Share> &)> m_onShares;
    // The lists last told: the sharing area changes without them too.
    QList<RunnerMac> m_toldMacs;
    QList<RunnerShares::Share> m_toldShares;
};

} // namespace talvo
