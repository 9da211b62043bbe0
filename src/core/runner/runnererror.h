#pragma once

#include "core/platform/error.h"

#include <optional>

namespace talvo {

// The error of a failed runner call: the runner's own sentence or one of ours, and the HTTP
// status behind it. The status is absent when the application raised the error itself
// (no runner set, an id that cannot be sent). It describes itself by its message alone.
class RunnerError : public Error
{
public:
    explicit RunnerError(QString message, std::optional<int> status = std::nullopt);

    const QString &message() const noexcept { return sentence(); }
    std::optional<int> status() const noexcept { return m_status; }

private:
    std::optional<int> m_status;
};

// The runner could not be reached or the connection failed before a whole answer came:
// refused, unreachable, broken off, or no data within the call's idle timeout. A cancel is
// never one of these (see Cancelled).
class RunnerTransportError : public Error
{
public:
    enum class Reason { unreachable, timedOut, broken };

    // `detail` is the network layer's own description, for the log; it never holds the token.
    RunnerTransportError(Reason reason, QString detail);

    Reason reason() const noexcept { return m_reason; }
    bool timedOut() const noexcept { return m_reason == Reason::timedOut; }
    const QString &detail() const noexcept { return m_detail; }

private:
    Reason m_reason;
    QString m_detail;
};

// A runner that is reached only through the phone relay, while no relay is there: status 401.
RunnerError relayGoneError();

} // namespace talvo
