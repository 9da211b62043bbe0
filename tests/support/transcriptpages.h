#pragma once

// Loaders for a live transcript that answer when the test says so: each request waits as a
// promise until it is answered or failed, and the requests are kept in the order asked.

#include "core/feed/livesession.h"

#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace talvo::test {

class PendingAnswer : public QObject
{
    Q_OBJECT
public:
    std::optional<qint64> after; // a page's `after`, or a detail's entry
    bool done = false;

    void answer(TranscriptPage page);
    void answer(TranscriptDetail detail);
    void fail(std::exception_ptr error);
    template<class E>
    void fail(E error)
    {
        fail(std::make_exception_ptr(std::move(error)));
    }

Q_SIGNALS:
    void settled();

private:
    friend class TranscriptPages;
    std::optional<TranscriptPage> m_page;
    std::optional<TranscriptDetail> m_detail;
    std::exception_ptr m_error;
};

class TranscriptPages
{
public:
    QList<std::shared_ptr<PendingAnswer>> pages; // in the order asked
    QList<std::shared_ptr<PendingAnswer>> details;

    LiveSession::Load load();
    LiveSession::LoadDetail loadDetail();

    // The oldest page request not answered yet; none when all are.
    std::shared_ptr<PendingAnswer> waitingPage() const;
    std::shared_ptr<PendingAnswer> waitingDetail() const;
};

// A small entry; `text` absent when null.
TranscriptEntry transcriptEntry(qint64 n, const QString &kind, const char *text = nullptr);
TranscriptEntry toolEntry(qint64 n, const QString &tool, const QString &summary, const char *state = nullptr);
TranscriptPage transcriptPage(QList<TranscriptEntry> entries, std::optional<qint64> next = std::nullopt);

} // namespace talvo::test
