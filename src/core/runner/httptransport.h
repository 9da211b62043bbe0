#pragma once

#include "core/runner/runnerrequest.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace talvo {

class CancellationToken;

// Runner calls over HTTP/1.1: each request on a connection of its own, sent exactly once
// (see HttpExchange). Main thread only.

// Sends one request and collects its whole answer, up to runnerSizeLimit. The request's
// timeout bounds each wait for more data.
QCoro::Task<RunnerAnswer> sendOverHttp(RunnerRequest request, CancellationToken cancel);

// Opens one request and resolves as soon as the answer's head has arrived, before any byte
// of its body is read.
QCoro::Task<std::unique_ptr<RunnerBodyStream>> openOverHttp(RunnerRequest request, CancellationToken cancel);

// Whether anything accepts a connection at the URL's host and port within `timeout`: a probe
// that sends no request, so a runner is not asked for a page without its token. A cancel
// answers false.
QCoro::Task<bool> acceptsConnection(QUrl url, std::chrono::milliseconds timeout, CancellationToken cancel);

} // namespace talvo
