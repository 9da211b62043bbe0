#pragma once

#include "core/platform/cancellation.h"
#include "core/runner/runnerrequest.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace talvo {

class PhoneRelay;
class RunnerEventStream;
struct RunnerCall;

// Where the runner is and how to identify to it. A plain value, copied freely; no call
// changes it. Every call builds its request with request(), sends it with data(), passes the
// answer through check() and decodes it (see runnerfetch.h for the shared steps).
struct Runner
{
    QUrl base;                      // http or https, may carry a path prefix
    std::optional<QString> token;   // sent as "Authorization: Bearer <token>"
    std::optional<QString> refused; // the sentence for a 401 answer, instead of the generic one
    std::shared_ptr<PhoneRelay> relay; // when present, every request travels through it

    bool operator==(const Runner &) const = default;

    // "talvo-relay://mac": the base of a runner that is reached through the relay only.
    static const QUrl &relayPlaceholderBase();

    // The call's request: its path resolved below the base, the token, the JSON body.
    // Throws RunnerError (no status) for a base that is no URL, a refused id or a token that
    // cannot travel in a header.
    RunnerRequest request(const RunnerCall &call) const;

    // Moves one request to the runner and brings back the whole answer, whatever its status:
    // through the relay when there is one, refused at once for the relay placeholder without
    // a relay, over HTTP otherwise. Never retried. Throws RunnerTransportError, Cancelled,
    // the relay's own errors, or RunnerError for an answer above runnerSizeLimit.
    QCoro::Task<RunnerAnswer> data(RunnerRequest request, CancellationToken cancel = {}) const;

    // Lets 2xx answers and answers that did not come as HTTP pass, and throws the RunnerError
    // of any other answer: the refused sentence for a 401 when one is given, else the
    // runner's {"error": text}, else a fixed sentence with the status.
    static void check(const RunnerResponse &response, const std::optional<QByteArray> &body,
                      const std::optional<QString> &refused);

    // Opens GET v1/events. Reading starts at once and never waits for the consumer.
    RunnerEventStream events(std::chrono::milliseconds idleTimeout = std::chrono::seconds(60)) const;
};

} // namespace talvo
