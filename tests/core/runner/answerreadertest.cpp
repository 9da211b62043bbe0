// Reading an HTTP answer from its raw bytes, whichever way the bytes are split.
#include "core/runner/httpanswerreader.h"
#include "core/runner/runnererror.h"

#include <gtest/gtest.h>

#include <optional>

namespace talvo {
namespace {

struct Read
{
    std::optional<int> status;
    QByteArray body;
    bool complete = false;
    QString failure; // the detail of a transport error, or the sentence of another error
};

// Feeds `answer` in pieces of `piece` bytes, then the close when `closes`.
Read readAnswer(const QByteArray &answer, qsizetype piece, bool closes, const char *method = "GET")
{
    HttpAnswerReader reader{QByteArrayView(method), runnerSizeLimit};
    Read read;
    try {
        for (qsizetype at = 0; at < answer.size(); at += piece) {
            reader.read(answer.sliced(at, std::min(piece, answer.size() - at)));
            read.body += reader.takeBody();
        }
        if (closes)
            reader.readClose();
    } catch (const RunnerTransportError &error) {
        read.failure = error.detail();
    } catch (const Error &error) {
        read.failure = error.sentence();
    }
    read.body += reader.takeBody();
    read.status = reader.response().status;
    read.complete = reader.isComplete();
    return read;
}

TEST(AnswerReader, ReadsEachFramingAndRefusesWhatIsNotAWholeAnswer)
{
    const QByteArray deflated = qCompress(QByteArray("hello, runner")).mid(4); // the zlib stream
    const struct
    {
        const char *why;
        QByteArray answer;
        bool closes;
        const char *body;
        const char *failure; // nullptr: read whole
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, "hello", nullptr},
        {"length, bytes after it", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", false, "he", nullptr},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nhel\r\n2\r\nlo\r\n0\r\nEnd: yes\r\n\r\n", false,
         "hello", nullptr},
        {"up to the close", "HTTP/1.0 200 OK\r\n\r\nhello", true, "hello", nullptr},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", false, "hello", nullptr},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
         false, "ok", nullptr},
        {"no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n", false, "", nullptr},
        {"deflate",
         "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " + QByteArray::number(deflated.size())
             + "\r\n\r\n" + deflated,
         false, "hello, runner", nullptr},
        {"closed before a word", "", true, "", "closed without an answer"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, "", "not an HTTP answer"},
        {"a status of two digits", "HTTP/1.1 20 OK\r\n\r\n", false, "", "not an HTTP answer"},
        {"a header without a name", "HTTP/1.1 200 OK\r\n: x\r\n\r\n", false, "", "a header of the answer is malformed"},
        {"a negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, "",
         "the answer's Content-Length is malformed"},
        {"cut inside the length", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", true, "hello",
         "the answer ended before its end"},
        {"cut between chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n", true, "hel",
         "the answer ended before its end"},
        {"a chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nhel\r\n", false,
         "h", "a chunk of the answer is longer than its size"},
        {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, "",
         "a chunk of the answer is malformed"},
        {"damaged compression", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 12\r\n\r\nnot gzipped!",
         false, "", "the compressed answer is damaged"},
        {"a head past its limit", "HTTP/1.1 200 OK\r\nX: " + QByteArray(70'000, 'a') + "\r\n\r\n", false, "",
         "The runner's answer is larger than Talvo accepts."},
    };
    for (const auto &c : cases) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), c.answer.size() + 1}) {
            SCOPED_TRACE(testing::Message() << c.why << ", in pieces of " << piece);
            const Read read = readAnswer(c.answer, piece, c.closes);
            EXPECT_EQ(read.body, QByteArray(c.body));
            if (c.failure) {
                EXPECT_EQ(read.failure, QString::fromLatin1(c.failure));
            } else {
                EXPECT_TRUE(read.failure.isEmpty()) << read.failure.toStdString();
                EXPECT_TRUE(read.complete);
            }
        }
    }
}

// Once each chunk moved the rest of what had arrived: minutes for this one read.
TEST(AnswerReader, ManyTinyChunksInOneReadFinish)
{
    const QByteArray answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        + QByteArray("1\r\nx\r\n").repeated(200'000) + "0\r\n\r\n";
    const Read read = readAnswer(answer, answer.size(), false);
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.body, QByteArray(200'000, 'x'));
}

TEST(AnswerReader, AHeadAnswerHasNoBody)
{
    const Read read = readAnswer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 64, false, "HEAD");
    EXPECT_EQ(read.status, 200);
    EXPECT_TRUE(read.complete);
}

} // namespace
} // namespace talvo
