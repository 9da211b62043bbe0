/*
 * Turns each load into a PendingAnswer that the test settles by hand. A loader records the request
 * in its list and returns a task suspended on the settled signal; answer() or fail() stores the
 * outcome and wakes it. The waiting lookups let a test find the next request to settle.
 */
#include "support/transcriptpages.h"

#include <QCoroSignal>

namespace talvo::test {

void PendingAnswer::answer(TranscriptPage page)
{
    // The result and the flag are set before the signal, because the emission can resume the
    // waiting coroutine, which reads them.
    m_page = std::move(page);
    done = true;
    Q_EMIT settled();
}

void PendingAnswer::answer(TranscriptDetail detail)
{
    m_detail = std::move(detail);
    done = true;
    Q_EMIT settled();
}

void PendingAnswer::fail(std::exception_ptr error)
{
    m_error = std::move(error);
    done = true;
    Q_EMIT settled();
}

LiveSession::Load TranscriptPages::load()
{
    // The token is ignored: a cancelled load still waits until the test settles it.
    return [this](std::optional<qint64> after, CancellationToken) -> QCoro::Task<TranscriptPage> {
        auto pending = std::make_shared<PendingAnswer>();
        pending->after = after;
        pages.append(pending);
        // The request is passed as a parameter, which the coroutine keeps in its own frame; a
        // capture would die with this temporary lambda.
        return [](std::shared_ptr<PendingAnswer> p) -> QCoro::Task<TranscriptPage> {
            // A request settled before the task gets here has already sent its signal, and waiting
            // for it would never end.
            if (!p->done)
                co_await qCoro(p.get(), &PendingAnswer::settled);
            if (p->m_error)
                std::rethrow_exception(p->m_error);
            // A request answered with the other overload holds no page and yields an empty one.
            co_return p->m_page.value_or(TranscriptPage());
        }(pending);
    };
}

LiveSession::LoadDetail TranscriptPages::loadDetail()
{
    return [this](qint64 n) -> QCoro::Task<TranscriptDetail> {
        auto pending = std::make_shared<PendingAnswer>();
        pending->after = n;
        details.append(pending);
        return [](std::shared_ptr<PendingAnswer> p) -> QCoro::Task<TranscriptDetail> {
            if (!p->done)
                co_await qCoro(p.get(), &PendingAnswer::settled);
            if (p->m_error)
                std::rethrow_exception(p->m_error);
            co_return p->m_detail.value_or(TranscriptDetail());
        }(pending);
    };
}

std::shared_ptr<PendingAnswer> TranscriptPages::waitingPage() const
{
    // Requests are appended as they are made, so the first unsettled one is the oldest.
    for (const auto &p : pages)
        if (!p->done)
            return p;
    return nullptr;
}

std::shared_ptr<PendingAnswer> TranscriptPages::waitingDetail() const
{
    for (const auto &p : details)
        if (!p->done)
            return p;
    return nullptr;
}

TranscriptEntry transcriptEntry(qint64 n, const QString &kind, const char *text)
{
    TranscriptEntry entry;
    entry.n = n;
    entry.kind = kind;
    if (text)
        entry.text = QString::fromUtf8(text);
    return entry;
}

TranscriptEntry toolEntry(qint64 n, const QString &tool, const QString &summary, const char *state)
{
    TranscriptEntry entry;
    entry.n = n;
    entry.kind = QStringLiteral("tool");
    entry.tool = tool;
    entry.summary = summary;
    if (state)
        entry.state = QString::fromUtf8(state);
    return entry;
}

TranscriptPage transcriptPage(QList<TranscriptEntry> entries, std::optional<qint64> next)
{
    return TranscriptPage{std::move(entries), next};
}

} // namespace talvo::test
