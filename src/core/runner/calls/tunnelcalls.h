#pragma once

#include "core/runner/runner.h"

#include <QCoro/QCoroFwd>

namespace talvo {

// The runner's remote-access tunnel: PUT v1/talvid/tunnel {"token": …} starts it with the
// token the control plane issued, DELETE v1/talvid/tunnel stops it. A 2xx answer's body is
// not read.
QCoro::Task<void> startRunnerTunnel(Runner runner, QString token);
QCoro::Task<void> stopRunnerTunnel(Runner runner);

} // namespace talvo
