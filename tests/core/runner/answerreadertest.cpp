// Reading an HTTP answer from its raw bytes, whichever way the bytes are split.
#include "core/runner/httpanswerreader.h"
#include "core/runner/runnererror.h"
#include "support/gzip.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace talvo {
namespace {

using test::gzip;

// What one run of the reader gave. It is filled in after a failure too, so a test can check both
// the error and what was read before it.
struct Read
{
    std::optional<int> status;
    // Everything handed out, joined in order, including bytes decoded before a failure.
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
            // The last piece is shorter when the size doesn't divide evenly: 10 bytes in pieces of
            // 7 are read as 7 and 3.
            reader.read(answer.sliced(at, std::min(piece, answer.size() - at)));
            // Taking the body after each piece also checks that takeBody gives each byte only
            // once; a repeated byte would show up in the joined body.
            read.body += reader.takeBody();
        }
        // The close may itself throw, as when an answer is cut inside its length, so it belongs
        // inside the try.
        if (closes)
            reader.readClose();
    } catch (const RunnerTransportError &error) {
        read.failure = error.detail();
    } catch (const Error &error) {
        read.failure = error.sentence();
    }
    // A read that throws skips the takeBody in the loop, but what it decoded before is still in
    // the reader. For the chunk longer than its size, read in one piece, this is where the
    // expected "h" comes from.
    read.body += reader.takeBody();
    read.status = reader.response().status;
    read.complete = reader.isComplete();
    return read;
}

TEST(AnswerReader, ReadsEachFramingAndRefusesWhatIsNotAWholeAnswer)
{
    // qCompress puts four bytes with the uncompressed length in front of its zlib stream; HTTP's
    // deflate coding has no such prefix, so they are cut off.
    const QByteArray deflated = qCompress(QByteArray("hello, runner")).mid(4); // the zlib stream
    const QByteArray gzipped = gzip("hello, runner");
    // In base 16, since a chunk's size line is hexadecimal.
    const QByteArray gzippedLength = QByteArray::number(gzipped.size(), 16);
    // The cases pin down how the end of an answer is found: by chunks when chunked is the last
    // transfer coding, by the close when another coding is last or no length is given, and at once
    // for a 204, whatever its length says. A length may be repeated only with the same value, so
    // "5" and "5, 5" pass while 5 and 2 are refused. A status has exactly three digits and is at
    // least 100: 999 passes, 020 and 2000 don't.
    const struct
    {
        const char *why;
        // May hold a NUL. That case states its size, 17 + 19 + 8 + 2 + 2 = 48 bytes, because a
        // QByteArray made from a bare char pointer would end at the first NUL.
        QByteArray answer;
        // Set for answers that end with the connection and for those cut short. The others must be
        // finished, or refused, without waiting for a close.
        bool closes;
        // Also holds for cases that fail. The gzip member chopped by 4 loses only the size field
        // at its very end, so the whole text comes out before the reader complains.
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
        {"a status with a sign", "HTTP/1.1 -12 Odd\r\nContent-Length: 0\r\n\r\n", false, "", "not an HTTP answer"},
        {"a status of three digits and more", "HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n", false, "",
         "not an HTTP answer"},
        {"a status without a reason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", false, "ok", nullptr},
        {"a status below 100", "HTTP/1.1 020 OK\r\nContent-Length: 0\r\n\r\n", false, "", "not an HTTP answer"},
        {"a status of two leading zeros", "HTTP/1.1 002 OK\r\nContent-Length: 0\r\n\r\n", false, "",
         "not an HTTP answer"},
        {"a status of zero", "HTTP/1.1 000 OK\r\nContent-Length: 0\r\n\r\n", false, "", "not an HTTP answer"},
        {"the highest status", "HTTP/1.1 999 Odd\r\nContent-Length: 2\r\n\r\nok", false, "ok", nullptr},
        {"two gzip members", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gzipped + gzip(" again"), true,
         "hello, runner again", nullptr},
        {"bytes after the gzip member", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gzipped + "trailing",
         true, "hello, runner", "the compressed answer is damaged"},
        {"bytes after the zlib stream", "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n" + deflated + "x", true,
         "hello, runner", "the compressed answer is damaged"},
        {"a gzip member cut short", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gzipped.chopped(4), true,
         "hello, runner", "the compressed answer ended early"},
        {"one length twice", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5, 5\r\n\r\nhello", false,
         "hello", nullptr},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 2\r\n\r\nhello", false, "",
         "the answer's Content-Lengths differ"},
        {"a length with a sign", "HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello", false, "",
         "the answer's Content-Length is malformed"},
        {"gzip as a transfer coding",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + gzippedLength + "\r\n" + gzipped
             + "\r\n0\r\n\r\n",
         false, "hello, runner", nullptr},
        {"gzip as a transfer coding over a deflate content coding",
         "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n"
             + QByteArray::number(gzip(deflated).size(), 16) + "\r\n" + gzip(deflated) + "\r\n0\r\n\r\n",
         false, "hello, runner", nullptr},
        {"a last transfer coding other than chunked ends with the close",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n" + gzipped, true, "hello, runner", nullptr},
        {"a transfer coding not understood", "HTTP/1.1 200 OK\r\nTransfer-Encoding: br, chunked\r\n\r\n0\r\n\r\n",
         false, "", "the answer's Transfer-Encoding is unknown"},
        {"chunked twice", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n", false, "",
         "the answer's Transfer-Encoding is unknown"},
        {"folded header lines", "HTTP/1.1 200 OK\r\nContent-Length:\r\n 5\r\nX-Note: a\r\n\t b\r\n\r\nhello", false,
         "hello", nullptr},
        {"a fold before any header", "HTTP/1.1 200 OK\r\n Content-Length: 5\r\n\r\nhello", false, "",
         "a header of the answer is malformed"},
        {"a lone CR inside a value", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\ng: ab\rcd\r\n\r\nok", false, "",
         "a header of the answer is malformed"},
        {"a lone CR inside a folded value", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\ng: ab\r\n c\rd\r\n\r\nok", false,
         "", "a header of the answer is malformed"},
        {"a CR before the line's own CR LF", "HTTP/1.1 200 OK\r\ng: ab\r\r\nContent-Length: 2\r\n\r\nok", false, "",
         "a header of the answer is malformed"},
        {"a NUL inside a value", QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\ng: a\0b\r\n\r\nok", 48), false, "",
         "a header of the answer is malformed"},
        {"a chunk size written as C writes it",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n", false, "",
         "a chunk of the answer is malformed"},
        {"a chunk size with a sign", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n+5\r\nhello\r\n0\r\n\r\n",
         false, "", "a chunk of the answer is malformed"},
    };
    for (const auto &c : cases) {
        // Pieces of 1 split the answer at each possible place, such as between CR and LF or inside
        // a chunk size; 7 gives uneven cuts; one more than the size delivers the answer in a
        // single read.
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), c.answer.size() + 1}) {
            SCOPED_TRACE(testing::Message() << c.why << ", in pieces of " << piece);
            const Read read = readAnswer(c.answer, piece, c.closes);
            // The same body is expected for each piece size, also before a failure: how the bytes
            // happen to arrive must not change what is given out.
            EXPECT_EQ(read.body, QByteArray(c.body));
            if (c.failure) {
                EXPECT_EQ(read.failure, QString::fromLatin1(c.failure));
            } else {
                EXPECT_TRUE(read.failure.isEmpty()) << read.failure.toStdString();
                // Checked only for answers read whole; after a failure the tests leave isComplete
                // open.
                EXPECT_TRUE(read.complete);
            }
        }
    }
}

// A small body that inflates to a gigabyte: the limit counts the inflated bytes, and what is
// held never grows past it. Once the limit counted the bytes received, and 16 MiB waited.
TEST(AnswerReader, ACompressedBodyStopsAtTheLimitWhateverItInflatesTo)
{
    // The second argument repeats the megabyte: 1 MiB times 1024 makes the gigabyte without
    // holding it in memory uncompressed.
    const QByteArray bomb = gzip(QByteArray(1024 * 1024, '\0'), 1024); // 1 GiB of zeros
    // Deflate shrinks by about 1032 to 1 at best, so the gigabyte comes to roughly 1 MiB. The
    // check makes sure that the bytes sent stay few compared with what they inflate to.
    ASSERT_LT(bomb.size(), 2 * 1024 * 1024);
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
        + QByteArray::number(bomb.size()) + "\r\n\r\n" + bomb;
    // The second, tiny limit shows that the bound follows the value given to the reader and not
    // some fixed size of a buffer.
    for (const qsizetype limit : {runnerSizeLimit, qsizetype(1024)}) {
        for (const qsizetype piece : {qsizetype(1), answer.size()}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit << ", pieces of " << piece);
            HttpAnswerReader reader("GET", limit);
            try {
                // The body isn't taken between reads here, so the inflated bytes pile up in the
                // reader until the limit stops it. With the large piece, one single read has to
                // stop in the middle of its input.
                for (qsizetype at = 0; at < answer.size(); at += piece)
                    reader.read(answer.sliced(at, std::min(piece, answer.size() - at)));
                ADD_FAILURE() << "read whole";
            } catch (const RunnerError &error) {
                EXPECT_EQ(error.sentence(), QStringLiteral("The runner's answer is larger than Talvo accepts."));
            }
            const QByteArray held = reader.takeBody();
            EXPECT_LE(held.size(), limit);
            // A QByteArray may reserve more than it uses as it grows, so the size alone wouldn't
            // show how much memory is held.
            EXPECT_LE(held.capacity(), limit);
            // What is held must be real inflated data: a byte that was reserved but never written
            // could be something other than zero.
            EXPECT_EQ(held.count('\0'), held.size());
        }
    }
}

// Bytes after a gzip member are the next member, read as they come; once they were kept
// unread, a megabyte of them for a body taken after every piece.
TEST(AnswerReader, AFurtherGzipMemberIsReadAsItComes)
{
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random(56);
    // 802,816 bytes, far above the 64 KiB allowed below, so a reader that left the second member
    // waiting would be noticed.
    QByteArray noise(16'384 * 49, Qt::Uninitialized);
    for (char &byte : noise)
        byte = char(random());
    const QByteArray second = gzip(noise);
    // There is no Content-Length, so the body runs up to the close and the reader can't know
    // beforehand that a second member follows.
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gzip("first member, ") + second;
    for (const qsizetype piece : {qsizetype(1), qsizetype(49), answer.size()}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        HttpAnswerReader reader("GET", runnerSizeLimit);
        QByteArray body;
        // The most of the second member that had arrived and was not given out yet: no more
        // than zlib keeps between calls, as the noise does not compress.
        qsizetype behind = 0;
        for (qsizetype at = 0; at < answer.size(); at += piece) {
            const qsizetype end = std::min(at + piece, answer.size());
            reader.read(answer.sliced(at, end - at));
            body += reader.takeBody();
            // The second member lies at the end of the answer, so it begins at the answer's size
            // less its own. Until end passes that point, nothing of it has arrived and the result
            // is 0.
            const qsizetype arrived = std::max<qsizetype>(0, end - (answer.size() - second.size()));
            // The 14 is the length of "first member, ", which doesn't count as output of the
            // second member. If 100 bytes of that member have arrived and the body still has 14,
            // the reader is 100 behind; the largest such gap is kept.
            behind = std::max(behind, arrived - std::max<qsizetype>(0, body.size() - 14));
        }
        // Needed before isComplete, as only the close tells the reader that no further member
        // comes.
        reader.readClose();
        EXPECT_TRUE(reader.isComplete());
        EXPECT_EQ(body, "first member, " + noise);
        EXPECT_LT(behind, 64 * 1024);
    }
}

// Once each chunk moved the rest of what had arrived: minutes for this one read.
TEST(AnswerReader, ManyTinyChunksInOneReadFinish)
{
    // Each chunk is 6 bytes, so about 1.2 MB arrive at once. Moving the rest after each chunk
    // would copy 600 KB on average, 200,000 times, or some 120 GB in all.
    const QByteArray answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        + QByteArray("1\r\nx\r\n").repeated(200'000) + "0\r\n\r\n";
    // A piece as large as the answer makes this one read, which is the case that matters here. No
    // time is asserted, so a slow reader shows only in how long the test takes.
    const Read read = readAnswer(answer, answer.size(), false);
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.body, QByteArray(200'000, 'x'));
}

TEST(AnswerReader, AHeadAnswerHasNoBody)
{
    // The length announces 5 bytes that never come, and there is no close. The answer can be
    // complete only because the reader was told that the method is HEAD; the piece of 64 covers
    // the 38 bytes in one read.
    const Read read = readAnswer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 64, false, "HEAD");
    EXPECT_EQ(read.status, 200);
    EXPECT_TRUE(read.complete);
}

} // namespace
} // namespace talvo
