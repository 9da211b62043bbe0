#pragma once

#include "core/runner/runnerrequest.h"

#include <memory>

namespace talvo {

class CancellationToken;

// The phone relay that a Runner may hold: it carries runner requests, as they were built,
// to the runner through a paired device. Implemented by the remote-access subsystem.
class PhoneRelay
{
public:
    virtual ~PhoneRelay() = default;

    // Sends the request and collects the whole answer, whatever its status (the caller checks
    // it). Throws the relay's own errors when the other end cannot be reached.
    virtual QCoro::Task<RunnerAnswer> send(RunnerRequest request, CancellationToken cancel) = 0;

    // Opens the request as a stream: resolves with the answer's head as soon as it arrives;
    // the body follows chunk by chunk.
    virtual QCoro::Task<std::unique_ptr<RunnerBodyStream>> stream(RunnerRequest request, CancellationToken cancel) = 0;
};

} // namespace talvo
