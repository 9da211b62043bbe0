#pragma once

#include "core/platform/cancellation.h"
#include "core/runner/runnerpath.h"

#include <QByteArray>
#include <QJsonValue>

#include <chrono>
#include <optional>

namespace talvo {

// One runner call as an endpoint method describes it: method, path, JSON body, idle
// timeout and the owner's cancel token. Runner::request turns it into a RunnerRequest.
struct RunnerCall
{
    QByteArray method;
    RunnerPath path;
    std::optional<QJsonValue> body; // sent with "Content-Type: application/json"
    std::chrono::milliseconds timeout{std::chrono::seconds(45)};
    CancellationToken cancel;

    static RunnerCall get(RunnerPath path, CancellationToken cancel = {})
    {
        return {"GET", std::move(path), std::nullopt, std::chrono::seconds(45), std::move(cancel)};
    }
    static RunnerCall post(RunnerPath path, std::optional<QJsonValue> body = std::nullopt)
    {
        return {"POST", std::move(path), std::move(body)};
    }
    static RunnerCall put(RunnerPath path, QJsonValue body) { return {"PUT", std::move(path), std::move(body)}; }
    static RunnerCall patch(RunnerPath path, QJsonValue body) { return {"PATCH", std::move(path), std::move(body)}; }
    static RunnerCall del(RunnerPath path, std::optional<QJsonValue> body = std::nullopt)
    {
        return {"DELETE", std::move(path), std::move(body)};
    }
};

} // namespace talvo
