/*
 * Checks the bytes of relay frames, the cutting of a request into frames, and the JSON heads of
 * request and response. A frame is a four-byte big-endian stream number, one byte of kind, then
 * the payload. relayRequestFrames() puts the request head as JSON into an open frame, the body
 * into data frames and closes with an end frame, all on the stream it is given.
 */
#include "core/remote/relay/relayframe.h"
#include "core/records/coding/json.h"
#include "core/records/relay/relayheads.h"
#include "core/runner/runnerrequest.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using FrameKind = RelayFrame::Kind;
using namespace Qt::StringLiterals;

struct FrameCase
{
    const char *name;
    RelayFrame frame;
    const char *hex;
};

void PrintTo(const FrameCase &row, std::ostream *out) { *out << row.name; }

class RelayFrameBytes : public testing::TestWithParam<FrameCase>
{ };

TEST_P(RelayFrameBytes, EncodeAndDecodeBackAlike)
{
    const FrameCase &row = GetParam();
    // Both directions are held against the same literal hex, so a mistake they share, such as a
    // swapped byte order, can't cancel itself out. Stream 0x01020304 must give 01 02 03 04, then
    // 01 for data, then 61 62 for "ab".
    EXPECT_EQ(row.frame.encoded().toHex(), row.hex);
    EXPECT_EQ(RelayFrame::decoding(QByteArray::fromHex(row.hex)), row.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, RelayFrameBytes,
    testing::Values(FrameCase{"endOnStream1", {1, FrameKind::end, {}}, "0000000102"},
                    FrameCase{"dataWithBigEndianStream", {0x01020304, FrameKind::data, "ab"}, "01020304016162"},
                    FrameCase{"resetWithoutReason", {7, FrameKind::reset, {}}, "0000000703"},
                    FrameCase{"highestStream", {0xffffffff, FrameKind::open, "{}"}, "ffffffff007b7d"}),
    [](const auto &info) { return std::string(info.param.name); });

// The shortest frame has five bytes. `00000001` stops before its kind, 04 and ff lie beyond the
// known kinds 0 to 3, and the payload behind ff doesn't make that frame readable.
TEST(RelayFrameBytes, NoFrameInTooFewBytesOrAnUnknownKind)
{
    EXPECT_EQ(RelayFrame::decoding(QByteArray::fromHex("00000001")), std::nullopt);
    EXPECT_EQ(RelayFrame::decoding(QByteArray::fromHex("0000000704")), std::nullopt);
    EXPECT_EQ(RelayFrame::decoding(QByteArray::fromHex("00000007ff61")), std::nullopt);
    EXPECT_EQ(RelayFrame::decoding({}), std::nullopt);
}

struct SplitCase
{
    qsizetype body;
    QList<qsizetype> chunks;
};

void PrintTo(const SplitCase &row, std::ostream *out) { *out << row.body << " bytes"; }

class RelayRequestSplit : public testing::TestWithParam<SplitCase>
{ };

// The body travels in 64 KiB chunks between open and end, in order and nothing lost.
TEST_P(RelayRequestSplit, CutsTheBodyIntoChunks)
{
    RunnerRequest request{"POST", QUrl(QStringLiteral("http://127.0.0.1:7777/v1/jobs")), {}, std::nullopt};
    QByteArray body(GetParam().body, Qt::Uninitialized);
    // The second term keeps chunks from looking alike: index * 7 alone repeats every 256 bytes, so
    // each 64 KiB chunk would be the same and a swapped pair would go unseen. Byte 0 is 0, but
    // byte 65536 is 5, from 65536 / 251 = 261.
    for (qsizetype index = 0; index < body.size(); ++index)
        body[index] = char(index * 7 + index / 251);
    // A body of no bytes stays nullopt, and its row expects no data frame at all between open and
    // end.
    if (!body.isEmpty())
        request.body = body;

    const QList<RelayFrame> frames = relayRequestFrames(9, request);
    ASSERT_EQ(frames.size(), GetParam().chunks.size() + 2);
    EXPECT_EQ(frames.first().kind, FrameKind::open);
    EXPECT_EQ(frames.last(), (RelayFrame{9, FrameKind::end, {}}));
    QByteArray joined;
    for (qsizetype index = 0; index < GetParam().chunks.size(); ++index) {
        const RelayFrame &frame = frames.at(index + 1);
        EXPECT_EQ(frame.stream, 9u);
        EXPECT_EQ(frame.kind, FrameKind::data);
        EXPECT_EQ(frame.payload.size(), GetParam().chunks.at(index));
        joined += frame.payload;
    }
    EXPECT_EQ(joined, body);
}

// The sizes sit on both sides of the 65536 limit: a full chunk must not be followed by an empty
// one, and 200000 leaves 200000 - 3 * 65536 = 3392.
INSTANTIATE_TEST_SUITE_P(Bodies, RelayRequestSplit,
                         testing::Values(SplitCase{0, {}}, SplitCase{1, {1}}, SplitCase{65536, {65536}},
                                         SplitCase{65537, {65536, 1}}, SplitCase{200000, {65536, 65536, 65536, 3392}}));

TEST(RelayRequestHead, CarriesOnlyPathQueryMethodAndLowerCasedHeaders)
{
    struct Case
    {
        const char *url;
        QByteArray method;
        const char *path;
    };
    // Scheme, host and port are dropped. What is left must stay as written: `%2F` must not turn
    // into a slash, and a bare `?` survives. An empty path becomes "/", an empty method GET.
    const Case cases[] = {
        {"http://127.0.0.1:7777/v1/jobs?limit=50", "GET", "/v1/jobs?limit=50"},
        {"talvo-relay://mac", "", "/"},
        {"talvo-relay://mac/v1/jobs/a%2Fb?x=%20y", "DELETE", "/v1/jobs/a%2Fb?x=%20y"},
        {"talvo-relay://mac/v1/status?", "GET", "/v1/status?"},
    };
    for (const Case &row : cases) {
        const RunnerRequest request{row.method,
                                    QUrl(QString::fromLatin1(row.url), QUrl::StrictMode),
                                    {{"Content-Type", "application/json"}, {"X-Two", "a"}, {"x-two", "b"}},
                                    std::nullopt};
        const RelayRequestHead head = relayRequestHead(request);
        EXPECT_EQ(head.path, QString::fromLatin1(row.path)) << row.url;
        EXPECT_EQ(head.method, row.method.isEmpty() ? u"GET"_s : QString::fromLatin1(row.method));
        // Names that differ only in case fall together, and the later value wins: "b" replaces
        // "a".
        EXPECT_EQ(head.headers,
                  (QMap<QString, QString>{{u"content-type"_s, u"application/json"_s}, {u"x-two"_s, u"b"_s}}));

        // The other end reads back what was sent, and slashes stay unescaped.
        const QByteArray json = relayRequestFrames(1, request).first().payload;
        EXPECT_FALSE(json.contains("\\/")) << json.constData();
        EXPECT_EQ(fromJson<RelayRequestHead>(json), head);
    }
}

TEST(RelayResponseHead, ReadsStatusAndOptionalHeaders)
{
    EXPECT_EQ(fromJson<RelayResponseHead>(QByteArray(R"({"status": 204})")), (RelayResponseHead{204, {}}));
    EXPECT_EQ(fromJson<RelayResponseHead>(QByteArray(R"({"status": 200, "headers": {"a": "b"}, "more": 1})")),
              (RelayResponseHead{200, {{u"a"_s, u"b"_s}}}));
    // A missing status, a wrong type or a fraction is refused and not turned into a default, while
    // missing headers read as empty and an unknown key is skipped.
    for (const char *unreadable : {R"({"headers": {}})", R"({"status": "200"})", "[]", "7", R"({"status": 1.5})",
                                   R"({"status": 200, "headers": {"a": 1}})"})
        EXPECT_THROW(fromJson<RelayResponseHead>(QByteArray(unreadable)), DecodeError) << unreadable;
}

} // namespace
} // namespace talvo
