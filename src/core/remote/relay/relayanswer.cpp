/*
 * Hands a relayed answer to its reader in the order its chunks came, sleeping on the shared record
 * until the relay changes it. Destroying the stream early calls back to the relay.
 */
#include "core/remote/relay/relayanswer.h"

#include <QCoroTask>

namespace talvo {

RelayBodyStream::RelayBodyStream(std::shared_ptr<RelayAnswer> answer, std::function<void()> abandoned)
    : m_answer(std::move(answer))
    , m_abandoned(std::move(abandoned))
{
}

RelayBodyStream::~RelayBodyStream()
{
    if (!m_answer->isOver() && m_abandoned)
        m_abandoned();
}

RunnerResponse RelayBodyStream::response() const { return m_answer->response.value_or(RunnerResponse()); }

QCoro::Task<std::optional<QByteArray>> RelayBodyStream::nextChunk()
{
    // A reference of its own keeps the record alive while this coroutine is suspended.
    const std::shared_ptr<RelayAnswer> answer = m_answer;
    // What came before an error is still read: the error follows the buffered chunks.
    while (answer->chunks.isEmpty() && !answer->isOver())
        co_await answer->next();
    if (!answer->chunks.isEmpty())
        co_return answer->chunks.takeFirst();
    if (answer->error)
        std::rethrow_exception(answer->error);
    co_return std::nullopt;
}

} // namespace talvo
