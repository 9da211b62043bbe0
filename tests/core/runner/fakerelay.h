#pragma once

#include "core/platform/cancellation.h"
#include "core/platform/error.h"
#include "core/runner/phonerelay.h"

#include <QCoroTask>
#include <QCoroTimer>

#include <QList>

namespace talvo::test {

// A phone relay that records what it is asked to carry and plays a scripted answer: whole
// for send(), or as chunks (each one a turn of the event loop later) for stream().
class FakeRelay : public PhoneRelay
{
public:
    QList<RunnerRequest> carried;
    RunnerAnswer answer;
    QList<QByteArray> chunks;
    std::optional<QString> failure; // thrown instead of answering
    std::optional<QString> streamFailure; // thrown after the last chunk

    QCoro::Task<RunnerAnswer> send(RunnerRequest request, CancellationToken) override
    {
        carried.append(request);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (failure)
            throw Error(*failure);
        // A copy: QCoro moves from any non-const lvalue that is co_returned, members included.
        co_return RunnerAnswer(answer);
    }

    QCoro::Task<std::unique_ptr<RunnerBodyStream>> stream(RunnerRequest request, CancellationToken cancel) override
    {
        carried.append(request);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (failure)
            throw Error(*failure);
        co_return std::make_unique<Body>(answer.response, chunks, streamFailure, cancel);
    }

private:
    class Body : public RunnerBodyStream
    {
    public:
        Body(RunnerResponse response, QList<QByteArray> chunks, std::optional<QString> failure,
             CancellationToken cancel)
            : m_response(std::move(response))
            , m_chunks(std::move(chunks))
            , m_failure(std::move(failure))
            , m_cancel(std::move(cancel))
        {
        }
        RunnerResponse response() const override { return m_response; }
        QCoro::Task<std::optional<QByteArray>> nextChunk() override
        {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (m_cancel.isCancelled())
                throw Cancelled();
            if (!m_chunks.isEmpty())
                co_return m_chunks.takeFirst();
            if (m_failure)
                throw Error(*m_failure);
            co_return std::nullopt;
        }

    private:
        RunnerResponse m_response;
        QList<QByteArray> m_chunks;
        std::optional<QString> m_failure;
        CancellationToken m_cancel;
    };
};

} // namespace talvo::test
