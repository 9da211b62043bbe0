#pragma once

// The shared steps of every endpoint method, so that each endpoint is a few lines:
//
//     QCoro::Task<Job> Runner::stopJob(QString id) const
//     {
//         return fetch<Job>(*this, RunnerCall::post(RunnerPath("v1/jobs").id(id).words("stop")));
//     }
//
// Each helper takes the Runner by value, so the call does not depend on the caller's copy
// staying alive. Include this only from .cpp files.

#include "core/records/coding/json.h"
#include "core/runner/runner.h"
#include "core/runner/runnercall.h"

#include <QCoroTask>

#include <type_traits>

namespace talvo {

// Builds the request, sends it, checks the answer and gives its body as it came.
QCoro::Task<QByteArray> send(Runner runner, RunnerCall call);

// For calls that expect no answer: the body is ignored once the check has passed.
QCoro::Task<> sendIgnoringAnswer(Runner runner, RunnerCall call);

// The same, but a RunnerError with status 404 (whatever its message) gives no value.
QCoro::Task<std::optional<QByteArray>> sendOrNothingOn404(Runner runner, RunnerCall call);

// send() and decode the answer as T. Decoding errors reach the caller unchanged.
template<class T>
QCoro::Task<T> fetch(Runner runner, RunnerCall call)
{
    const QByteArray body = co_await send(std::move(runner), std::move(call));
    co_return fromJson<T>(body);
}

// send() and read the answer with `read`, a plain function of the body: a record's own
// routine, or a lambda that takes one field of a small answer. `read` must not capture
// references, since the task may outlive the caller's frame.
template<class Read>
QCoro::Task<std::invoke_result_t<Read &, const QByteArray &>> fetchWith(Runner runner, RunnerCall call, Read read)
{
    const QByteArray body = co_await send(std::move(runner), std::move(call));
    co_return read(body);
}

// For reads whose answer may be nothing: a 404 and a body that is the JSON null both give no
// value; a body that does not decode is still an error.
template<class T>
QCoro::Task<std::optional<T>> fetchOrNothing(Runner runner, RunnerCall call)
{
    const std::optional<QByteArray> body = co_await sendOrNothingOn404(std::move(runner), std::move(call));
    if (!body)
        co_return std::nullopt;
    co_return fromJsonOrNull<T>(*body);
}

} // namespace talvo
