#pragma once

// This computer as the runner's approving device, and the computers and shares lent to the
// user, kept fresh while the user sees everything.

#include "core/feed/runnersource.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace talvo {

class FeedStore;
class MacDevice;

class MacSharing : public QObject
{
    Q_OBJECT
public:
    MacSharing(FeedStore &store, const RunnerSource &source, MacDevice &device, QObject *parent = nullptr);

    // Registers this computer with `runner`, or with the runner of the moment. Without a
    // given runner (the user's "Try again"), a refusal leads to one more enrolment through
    // the pairing file. Failures are logged.
    void registerThisMac(const std::optional<Runner> &runner);
    // Asks `runner` for the shared computers and shares every 60 s until `cancel`.
    QCoro::Task<> refreshSharedMacs(Runner runner, CancellationToken cancel);

private:
    FeedStore &m_store;
    const RunnerSource &m_source;
    QPointer<MacDevice> m_device;
};

} // namespace talvo
