// Cutting the event stream into events: line rules, chunk boundaries and limits.
#include "core/runner/eventframer.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerrequest.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using Event = EventFramer::Event;
using Events = QList<Event>;

} // namespace

// GoogleTest finds this by argument-dependent lookup in the namespace of EventFramer, which does
// not look into an unnamed namespace. That is why the unnamed one is closed above and opened again
// below. The data is printed quoted and escaped, so line feeds show up in a failure.
void PrintTo(const EventFramer::Event &event, std::ostream *out)
{
    *out << '{' << event.name.toStdString() << ": " << testing::PrintToString(event.data.toStdString()) << '}';
}

namespace {

// One framer takes all pieces, so a line, a character or an event begun in one piece can finish in
// the next. feed adds to events, and nothing tells the framer that the stream is over, so an
// unfinished event stays inside it.
Events frame(const QList<QByteArray> &pieces)
{
    EventFramer framer;
    Events events;
    for (const QByteArray &piece : pieces)
        framer.feed(piece, events);
    return events;
}

Events frame(const QByteArray &stream) { return frame(QList<QByteArray>{stream}); }

// Every rule at least once: CRLF and LF endings, comments, id and retry lines, a value
// spread over two data lines, multi-byte characters, trimming, a name without data, an
// upper-case field and a last event that never completes.
const QByteArray canonicalStream = ": hello\r\n"
                                   "retry: 3000\n"
                                   "event: job\r\n"
                                   "id: 7\r\n"
                                   "data: {\"id\":\"j1\",\r\n"
                                   "data:  \"title\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}\t\r\n"
                                   "\r\n"
                                   ":keep-alive\n"
                                   "\n"
                                   "event:routine\n"
                                   "\n"
                                   "EVENT: job\n"
                                   "data: ignored name\n"
                                   "\n"
                                   "event: \xe3\x80\x80"
                                   "delta \n"
                                   "data:\n"
                                   "data: x\n"
                                   "\n"
                                   "event: job\n"
                                   "data: never completed\n";

// The two data lines of the first event are trimmed and joined by a line feed, which is why the
// second blank before "title" and the tab are gone. The upper-case EVENT sets no name, so its
// block gives nothing. For delta, the wide space before the name and the blank after it are
// trimmed, and the empty first data line adds no line feed.
const Events canonicalEvents = {
    {"job", "{\"id\":\"j1\",\n\"title\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}"},
    {"routine", ""},
    {"delta", "x"},
};

TEST(EventFramer, EverySplitOfTheStreamGivesTheSameEvents)
{
    // Checks the uncut stream first, so that a wrong rule isn't reported as a fault of some split.
    ASSERT_EQ(frame(canonicalStream), canonicalEvents);
    for (qsizetype first = 0; first <= canonicalStream.size(); ++first) {
        // Starting at first makes the middle piece empty on the first pass, so empty feeds are
        // covered as well. The step of 7 thins out the pairs, while first still cuts at each byte,
        // inside CRLF pairs and multi-byte characters included.
        for (qsizetype second = first; second <= canonicalStream.size(); second += 7) {
            const Events events = frame(
                {canonicalStream.left(first), canonicalStream.mid(first, second - first), canonicalStream.mid(second)});
            ASSERT_EQ(events, canonicalEvents) << "split at " << first << " and " << second;
        }
    }
    QList<QByteArray> bytes;
    for (const char byte : canonicalStream)
        bytes.append(QByteArray(1, byte));
    EXPECT_EQ(frame(bytes), canonicalEvents);
}

// These rules differ from the server-sent events standard in places: there a lone carriage return
// ends a line, and an event without data is not dispatched. One carriage return is dropped before
// blanks are trimmed, and trimming leaves others alone, so "a\r\r\n" gives "a\r".
TEST(EventFramer, LineRules)
{
    // The last row states its length, 27, because a QByteArray made from a plain literal would
    // stop at the leading NUL. That NUL belongs to the field name, so "event" isn't recognised,
    // and the empty name after it gives no event either.
    const struct
    {
        const char *why;
        QByteArray stream;
        Events expected;
    } cases[] = {
        {"line feeds", "event: job\ndata: {}\n\n", {{"job", "{}"}}},
        {"carriage return and line feed", "event: job\r\ndata: {}\r\n\r\n", {{"job", "{}"}}},
        {"carriage returns alone end no line", "event: job\rdata: {}\r\r", {}},
        {"only one carriage return is dropped", "event: job\ndata: a\r\r\n\n", {{"job", "a\r"}}},
        {"no blank after the colon", "event:job\ndata:{}\n\n", {{"job", "{}"}}},
        {"spaces, tabs and wide spaces trimmed",
         "event: \t job\xc2\xa0 \ndata:\t {} \xe2\x80\x83\n\n",
         {{"job", "{}"}}},
        {"inner spaces kept", "event: job\ndata: a  b\n\n", {{"job", "a  b"}}},
        {"data lines joined by line feeds", "event: job\ndata: {\"a\":\ndata: 1}\n\n", {{"job", "{\"a\":\n1}"}}},
        {"an empty first data line adds nothing", "event: job\ndata:\ndata: x\n\n", {{"job", "x"}}},
        {"an empty later data line adds a line feed", "event: job\ndata: x\ndata:\n\n", {{"job", "x\n"}}},
        {"comments, ids, retries and unknown fields",
         ": ping\nevent: job\nid: 1\nretry: 5\nfoo: bar\ndata\ndata: 1\n\n",
         {{"job", "1"}}},
        {"field names are lower case", "EVENT: job\nData: 1\n\n", {}},
        {"data without a name", "data: 1\n\nevent: job\n\n", {{"job", ""}}},
        {"two blank lines dispatch once", "event: job\ndata: 1\n\n\n", {{"job", "1"}}},
        {"the last name wins", "event: a\nevent: b\ndata: 1\n\n", {{"b", "1"}}},
        {"data does not outlive its event", "event: a\ndata: 1\n\nevent: b\n\n", {{"a", "1"}, {"b", ""}}},
        {"an unfinished event at the end", "event: job\ndata: 1\n", {}},
        {"an unfinished line at the end", "event: job\ndata: 1\n\nevent: x", {{"job", "1"}}},
        {"invalid bytes become replacement characters",
         "event: job\ndata: a\xff"
         "b\n\n",
         {{"job",
           "a\xef\xbf\xbd"
           "b"}}},
        // Once an empty value reached the UTF-8 validator, which copies from it.
        {"a line after a NUL byte, then empty values", QByteArray("\0event: job\n\ndata:\nevent:\n\n", 27), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(frame(c.stream), c.expected);
        QList<QByteArray> bytes;
        for (const char byte : c.stream)
            bytes.append(QByteArray(1, byte));
        // Fed this way, a line's end, its carriage return and its colon all arrive in separate
        // calls, so no rule may depend on seeing a line whole.
        EXPECT_EQ(frame(bytes), c.expected) << "byte by byte";
    }
}

// Data that is not valid UTF-8 reads as Qt's decoder reads it; valid data is kept byte for byte.
TEST(EventFramer, DataReadsAsUtf8Decodes)
{
    // Some literals are split because a hex escape takes all hex digits that follow: "\x80b" would
    // be one escape, not a byte and a letter. A value must not begin or end with a blank or
    // contain a line feed, or the framer would change it for reasons other than decoding.
    const QByteArray values[] = {
        "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80",
        "\xef\xbf\xbe \xf4\x8f\xbf\xbf", // a noncharacter and the last code point
        "a\xed\xa0\x80"
        "b", // an encoded surrogate
        "a\xc0\xaf"
        "b", // an overlong slash
        "a\xf4\x90\x80\x80"
        "b", // beyond U+10FFFF
        "a\xf8\x88\x80\x80\x80"
        "b", // five bytes
        "a\xe2\x9c", // cut short at the end
        "\x80"
        "a", // a lone continuation byte
    };
    for (const QByteArray &value : values) {
        SCOPED_TRACE(testing::PrintToString(value.toStdString()));
        const Events events = frame("event: e\ndata: " + value + "\n\n");
        ASSERT_EQ(events.size(), 1);
        // The round trip through QString gives the expected bytes: valid text comes back
        // unchanged, and invalid bytes come back as Qt's replacement characters.
        EXPECT_EQ(events.at(0).data, QString::fromUtf8(value).toUtf8());
    }
}

// Names are kept to be shared by later events; a stream of many names must still give each
// event its own.
TEST(EventFramer, ManyDifferentNamesEachComeThrough)
{
    QByteArray stream;
    Events expected;
    // The second round repeats names already seen, with data 1 instead of 0, so a reused name must
    // not bring its old data along.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 100; ++i) {
            const QByteArray name = "e" + QByteArray::number(i);
            stream += "event: " + name + "\ndata: " + QByteArray::number(round) + "\n\n";
            expected.append({name, QByteArray::number(round)});
        }
    }
    // "e" is new and a prefix of all the others, while "e10" and "e1" were seen before and differ
    // by one character. A lookup that compared only beginnings would mix them up.
    stream += "event: e\n\nevent: e10\n\nevent: e1\n\n";
    expected += Events{{"e", ""}, {"e10", ""}, {"e1", ""}};
    EXPECT_EQ(frame(stream), expected);
}

TEST(EventFramer, LinesAndDataAreBounded)
{
    const QByteArray longValue(runnerSizeLimit, 'x');
    EventFramer framer;
    Events events;
    // No line feed follows, so the limit has to apply while a line is still being gathered, not
    // when it ends.
    EXPECT_THROW(framer.feed("data: " + longValue, events), RunnerError);

    // The same unfinished line, now grown over several feeds: what earlier calls left behind
    // counts too. Any of the 20 calls may be the one that throws.
    EventFramer unbroken;
    EXPECT_THROW(
        {
            for (int i = 0; i < 20; ++i)
                unbroken.feed(QByteArray(1024 * 1024, 'x'), events);
        },
        RunnerError);

    // These lines do end, but no blank line completes the event, so their joined data keeps
    // growing and must be bounded as well.
    EventFramer manyLines;
    const QByteArray line = "data: " + QByteArray(1024 * 1024, 'y') + '\n';
    EXPECT_THROW(
        {
            for (int i = 0; i < 20; ++i)
                manyLines.feed(line, events);
        },
        RunnerError);

    EventFramer justFits;
    // The data line is 6 characters of "data: " plus runnerSizeLimit - 7, so together with its
    // line feed it is exactly runnerSizeLimit long and must still pass.
    justFits.feed("event: big\ndata: " + QByteArray(runnerSizeLimit - 7, 'z') + "\n\n", events);
    // The list is shared with the framers above. The count of 1 also shows that none of them gave
    // an event before throwing.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).data.size(), runnerSizeLimit - 7);
}

} // namespace
} // namespace talvo
