// One HTTP exchange against a server that writes exact bytes: answers as servers send them,
// and a reset at each point of an answer.
#include "core/platform/cancellation.h"
#include "core/runner/httptransport.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/gzip.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::awaitTask;
using test::FakeAnswer;
using test::FakeRunner;
using namespace std::chrono_literals;

struct ExchangeOutcome
{
    QByteArray body;
    QString failure; // the detail of a transport error, or the sentence of another error
};

// Plays `answer` to one request, taken whole or, when `streamed`, piece by piece.
ExchangeOutcome exchange(const FakeAnswer &answer, bool streamed = false)
{
    FakeRunner fake;
    fake.on("GET", "/answer", answer);
    RunnerRequest request{"GET", fake.base(QStringLiteral("/answer"))};
    request.timeout = 10s;
    ExchangeOutcome outcome;
    try {
        if (streamed) {
            const std::unique_ptr<RunnerBodyStream> stream = awaitTask(openOverHttp(request, CancellationToken()));
            while (const std::optional<QByteArray> piece = awaitTask(stream->nextChunk()))
                outcome.body += *piece;
        } else {
            outcome.body = awaitTask(sendOverHttp(request, CancellationToken())).body;
        }
    } catch (const RunnerTransportError &error) {
        EXPECT_EQ(error.reason(), RunnerTransportError::Reason::broken);
        outcome.failure = error.detail();
    } catch (const Error &error) {
        outcome.failure = error.sentence();
    }
    return outcome;
}

TEST(Exchange, ReadsWhatServersSendAndRefusesWhatCannotBeRead)
{
    const QByteArray gzipped = test::gzip("hello, runner");
    const struct
    {
        const char *why;
        QByteArray answer; // written whole, then the connection closes
        const char *body;
        const char *failure; // the start of it; nullptr: read whole
    } cases[] = {
        {"up to the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello", "hello", nullptr},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhello, ", "",
         "the answer's Content-Lengths differ"},
        {"gzip as a transfer coding",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + QByteArray::number(gzipped.size(), 16) + "\r\n"
             + gzipped + "\r\n0\r\n\r\n",
         "hello, runner", nullptr},
        {"a transfer coding not understood", "HTTP/1.1 200 OK\r\nTransfer-Encoding: zstd, chunked\r\n\r\n0\r\n\r\n", "",
         "the answer's Transfer-Encoding is unknown"},
        {"a folded header", "HTTP/1.1 200 OK\r\nX-Note: one\r\n two\r\nContent-Length: 5\r\n\r\nhello", "hello",
         nullptr},
        {"a chunk size written 0x5", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n",
         "", "a chunk of the answer is malformed"},
        {"a status that is not three digits", "HTTP/1.1 -12 Odd\r\nContent-Length: 0\r\n\r\n", "",
         "not an HTTP answer"},
        {"bytes after the gzip member",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gzipped + QByteArray(49, 'x'), "",
         "the compressed answer is damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const ExchangeOutcome outcome = exchange(FakeAnswer::raw(c.answer));
        if (c.failure) {
            EXPECT_TRUE(outcome.failure.startsWith(QLatin1StringView(c.failure))) << outcome.failure.toStdString();
        } else {
            EXPECT_TRUE(outcome.failure.isEmpty()) << outcome.failure.toStdString();
            EXPECT_EQ(outcome.body, QByteArray(c.body));
        }
    }
}

// Qt reports a reset as the orderly close that ends a close-delimited body: such a body, cut
// off, once read as whole, and an event stream without chunks ended "cleanly".
TEST(Exchange, AResetAtAnyPointFailsTheAnswer)
{
    const struct
    {
        const char *why;
        QByteArray answer;
        bool endsItself; // by its length or its last chunk
        bool streamed;
    } answers[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, false},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", true, false},
        {"up to the close", "HTTP/1.1 200 OK\r\n\r\nhello", false, false},
        {"an event stream up to the close", "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\nevent: a\n\n",
         false, true},
    };
    for (const auto &a : answers) {
        for (qsizetype cut = 0; cut <= a.answer.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << a.why << ", reset after " << cut << " bytes");
            const ExchangeOutcome outcome =
                exchange(FakeAnswer::raw(a.answer.left(cut)).pause(10ms).resetConnection(), a.streamed);
            if (a.endsItself && cut == a.answer.size()) {
                EXPECT_TRUE(outcome.failure.isEmpty()) << outcome.failure.toStdString();
                EXPECT_EQ(outcome.body, "hello");
            } else {
                EXPECT_TRUE(outcome.failure.startsWith(u"the connection was reset")) << outcome.failure.toStdString();
            }
        }
    }
}

} // namespace
} // namespace talvo
