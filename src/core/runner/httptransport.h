#pragma once

#include "core/runner/runnerrequest.h"

#include <memory>

class QNetworkAccessManager;

namespace talvo {

class CancellationToken;

// The one network access manager of runner calls, made on first use on the main thread:
// redirects are never followed (a 3xx is the answer) and loopback addresses never go through
// a proxy. Runner requests neither keep nor send cookies.
QNetworkAccessManager &runnerNetwork();

// Sends one request over HTTP and collects its whole answer, up to runnerSizeLimit.
// The request's timeout bounds each wait for more data. Main thread only.
QCoro::Task<RunnerAnswer> sendOverHttp(RunnerRequest request, CancellationToken cancel);

// Opens one request over HTTP and resolves as soon as the answer's head has arrived,
// before any byte of its body is read.
QCoro::Task<std::unique_ptr<RunnerBodyStream>> openOverHttp(RunnerRequest request, CancellationToken cancel);

} // namespace talvo
