/*
 * Builds the runner errors: a transport error gets a fixed sentence from its reason and keeps the
 * network detail apart from it, while a runner error carries the sentence and optional status its
 * creator passes in.
 */
#include "core/runner/runnererror.h"

namespace talvo {

namespace {

QString sentenceFor(RunnerTransportError::Reason reason)
{
    switch (reason) {
    case RunnerTransportError::Reason::unreachable:
        return QStringLiteral("Talvo can't reach the runner.");
    case RunnerTransportError::Reason::timedOut:
        return QStringLiteral("The runner didn't answer in time.");
    case RunnerTransportError::Reason::broken:
        // Leaves the switch for the sentence below, which also serves a value outside the enum, so
        // every path returns a text.
        break;
    }
    return QStringLiteral("The connection to the runner broke off.");
}

} // namespace

RunnerError::RunnerError(QString message, std::optional<int> status)
    : Error(std::move(message))
    , m_status(status)
{
}

RunnerTransportError::RunnerTransportError(Reason reason, QString detail)
    : Error(sentenceFor(reason))
    , m_reason(reason)
    , m_detail(std::move(detail))
{
}

RunnerError relayGoneError()
{
    return RunnerError(QStringLiteral("This phone can't reach your computer through its Talvosphere any more. "
                                      "Pair again with the code in Talvo on your computer."),
                       401);
}

} // namespace talvo
