// Inputs that fast JSON readers tend to get wrong, read through every entry point that takes
// the runner's bytes. Each case puts its members into one record of the answer; the record's
// probed key then reads as the expected text, or the record does not read at all.

#include "core/records/api/plannedturn.h"
#include "core/records/api/runnerturn.h"
#include "core/records/github/githubwork.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/pairing/pairing.h"
#include "core/records/sphere/spheremembership.h"
#include "core/records/transcript/transcript.h"
#include "core/records/watch/watchnotice.h"
#include "core/runner/eventframer.h"
#include "core/runner/runnerevent.h"

#include "jobfixture.h"
#include "recordtesting.h"

#include <functional>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// What the probed key read as; no value when the record or the whole answer did not read.
using Outcome = std::optional<QString>;

// Both sides of a comparison go through this, so a failed case prints as readable text. Since they
// are then compared as strings, no case may expect the literal text "<does not read>".
std::string shown(const Outcome &outcome) { return outcome ? outcome->toStdString() : std::string("<does not read>"); }

// A key that was dropped reads as "absent", which is not the same as a record that did not read.
// An entry point that quietly skipped 9223372036854775808 and kept the record would therefore fail
// the "2^63" case.
QString number(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("absent");
}

// Only DecodeError counts as not reading. Any other exception, such as the
// std::bad_optional_access or std::bad_variant_access that the start condition's reader can raise,
// passes through and fails the test.
template<class Read>
Outcome outcome(Read read)
{
    try {
        return read();
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

// A JSON object with `members` added at its end.
QByteArray withMembers(QByteArray object, const QByteArray &members)
{
    // Cuts the closing brace and puts one back after the members. The object needs a member of its
    // own, since "{}" would become "{,...}". What is added comes last, so it wins over the same
    // key written earlier in the object.
    object.chop(1);
    return object + ',' + members + '}';
}

QByteArray jobObject(const QByteArray &members) { return withMembers(toJsonBytes(test::makeJob()), members); }

// One way into the readers. `members` goes inside the probed record, `suffix` after the whole JSON
// document, and `probesNumber` picks which of the two keys is reported. A reader that has just one
// key leaves that last parameter unnamed.
struct EntryPoint
{
    const char *name;
    const char *numberKey; // nullptr: the record has no whole number to probe
    const char *textKey; // nullptr: nor a text
    std::function<Outcome(const QByteArray &members, const QByteArray &suffix, bool probesNumber)> read;
};

const EntryPoint entryPoints[] = {
    {"job list", "rounds", "title",
     [](const QByteArray &members, const QByteArray &suffix, bool probesNumber) {
         return outcome([&]() -> Outcome {
             const auto jobs = fromJson<QList<Job>>('[' + jobObject(members) + ']' + suffix);
             return probesNumber ? number(jobs.at(0).rounds) : jobs.at(0).title.value_or(QStringLiteral("absent"));
         });
     }},
    {"inbox list", "recommended", "title",
     [](const QByteArray &members, const QByteArray &suffix, bool probesNumber) {
         return outcome([&]() -> Outcome {
             InboxItem base;
             base.id = u"i1"_s;
             base.created = test::at(9);
             const QByteArray item = toJsonBytes(base);
             const auto items = InboxItem::decodeList('[' + withMembers(item, members) + ']' + suffix);
             // decodeList drops an item it cannot read instead of throwing, so the one bad item
             // shows up as an empty list, while broken JSON arrives as a DecodeError.
             if (items.isEmpty())
                 return std::nullopt;
             return probesNumber ? number(items.at(0).recommended) : items.at(0).title;
         });
     }},
    {"conversation page", nullptr, "text",
     [](const QByteArray &members, const QByteArray &suffix, bool) {
         return outcome([&]() -> Outcome {
             const QByteArray turn = R"({"id":"t1","who":"user","at":"2026-03-01T09:00:00Z"})";
             return fromJson<QList<RunnerTurn>>('[' + withMembers(turn, members) + ']' + suffix).at(0).text;
         });
     }},
    {"transcript page", "next", nullptr,
     [](const QByteArray &members, const QByteArray &suffix, bool) {
         return outcome([&]() -> Outcome {
             return number(TranscriptPage::parse(withMembers(R"({"entries":[]})", members) + suffix).next);
         });
     }},
    {"job's start condition", "pr", "job",
     [](const QByteArray &members, const QByteArray &suffix, bool probesNumber) {
         return outcome([&]() -> Outcome {
             // The added key decides which case the condition becomes: "pr" has to give a
             // PullRequestCase and "job" a JobCase. The condition lies inside a list, inside a
             // job, inside the job list, so the nesting cases start deeper here than at the other
             // entry points.
             const QByteArray condition = withMembers(R"({"room":false})", members);
             const auto jobs =
                 fromJson<QList<Job>>('[' + jobObject("\"startWhen\":[" + condition + ']') + ']' + suffix);
             const StartCondition &read = jobs.at(0).startWhen.value().at(0);
             if (probesNumber)
                 return number(std::get<StartCondition::PullRequestCase>(read.value).pr);
             return std::get<StartCondition::JobCase>(read.value).job;
         });
     }},
    {"watch notices", nullptr, "title",
     [](const QByteArray &members, const QByteArray &suffix, bool) -> Outcome {
         // There is no outcome() around this one: decodeList is expected to answer unreadable
         // input with an empty list, and an exception from it fails the test.
         const QByteArray notice = R"({"kind":"watch","id":"w1","text":"t","created":"2026-03-01T09:00:00Z"})";
         const auto notices = WatchNotice::decodeList('[' + withMembers(notice, members) + ']' + suffix);
         if (notices.isEmpty())
             return std::nullopt;
         return notices.at(0).title;
     }},
    {"planned turn", nullptr, "text",
     [](const QByteArray &members, const QByteArray &suffix, bool) {
         return outcome([&]() -> Outcome {
             const auto turn = fromJson<PlannedTurn>(withMembers(R"({"kind":"reply"})", members) + suffix);
             return turn.result.reply()->text;
         });
     }},
    {"workspace membership", nullptr, "owner",
     [](const QByteArray &members, const QByteArray &suffix, bool) {
         return outcome([&]() -> Outcome {
             const auto membership =
                 fromJsonOrNull<SphereMembership>(withMembers(R"({"state":"joined"})", members) + suffix);
             // A JSON null would give no membership without throwing; that too is reported as not
             // reading.
             return membership ? std::optional(membership->owner) : std::nullopt;
         });
     }},
    {"job event", "rounds", "title",
     [](const QByteArray &members, const QByteArray &suffix, bool probesNumber) -> Outcome {
         // The job stands alone here, not in a list. Bad data gives no event instead of a
         // DecodeError, and the pointer is null as well when the event is of another kind.
         const auto event = dispatchRunnerEvent("job", jobObject(members) + suffix);
         const auto *job = event ? event->get<RunnerEvent::Job>() : nullptr;
         if (!job)
             return std::nullopt;
         return probesNumber ? number(job->job.rounds) : job->job.title.value_or(QStringLiteral("absent"));
     }},
};

// nested(2) gives "[[]]". The enclosing record and lists add a few levels, so a limit only just
// above 1000 would already fail the first of the two depth cases.
QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// Each case runs through each entry point that has a key of the wanted sort, so a row added to
// either table is tried against the whole of the other.
TEST(HostileInput, EveryEntryPointReadsTheSame)
{
    // An unpaired surrogate escape becomes this character and the record still reads, whereas raw
    // bytes that are not UTF-8 make the record unreadable.
    const QString replacement(QChar(0xFFFD));
    const struct
    {
        const char *name;
        bool probesNumber;
        QByteArray members; // "%1" stands for the probed key
        Outcome expected;
        QByteArray suffix = {};
    } cases[] = {
        {"largest 64-bit", true, R"("%1":9223372036854775807)", u"9223372036854775807"_s},
        {"2^63", true, R"("%1":9223372036854775808)", std::nullopt},
        {"smallest 64-bit", true, R"("%1":-9223372036854775808)", u"-9223372036854775808"_s},
        {"beyond any double", true, R"("%1":1e400)", std::nullopt},
        {"negative zero", true, R"("%1":-0)", u"0"_s},
        {"integral double", true, R"("%1":12.0)", u"12"_s},
        {"duplicate key: the last wins", false, R"("%1":"first","%1":"last")", u"last"_s},
        {"invalid UTF-8", false, "\"%1\":\"caf\xC3\"", std::nullopt},
        {"overlong UTF-8", false, "\"%1\":\"\xC0\xAF\"", std::nullopt},
        {"lone high surrogate", false, R"("%1":"a\ud800b")", u"a"_s + replacement + u"b"_s},
        {"lone low surrogate", false, R"("%1":"\udc00")", replacement},
        {"paired surrogates", false, R"("%1":"\ud83d\ude00")", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"escaped backslash before u", false, R"("%1":"\\ud800")", u"\\ud800"_s},
        {"a leading U+FEFF is a character, not a byte-order mark", false, "\"%1\":\"\xEF\xBB\xBF\xEF\xBF\xBF\"",
         u"\uFEFF\uFFFF"_s},
        {"an escaped leading U+FEFF", false, R"("%1":"\ufeffx")", u"\uFEFFx"_s},
        {"deep but within the limit", false, R"("%1":"x","deep":)" + nested(1000), u"x"_s},
        {"nesting beyond the limit", false, R"("%1":"x","deep":)" + nested(5000), std::nullopt},
        {"trailing value", false, R"("%1":"x")", std::nullopt, " {}"},
        {"trailing garbage", false, R"("%1":"x")", std::nullopt, "x"},
        {"trailing white space", false, R"("%1":"x")", u"x"_s, " \n\t"},
    };
    for (const EntryPoint &entry : entryPoints) {
        for (const auto &c : cases) {
            const char *key = c.probesNumber ? entry.numberKey : entry.textKey;
            // The record has no value of this sort: the transcript page, for one, has no text key,
            // so the text cases pass it by.
            if (!key)
                continue;
            SCOPED_TRACE(std::string(entry.name) + ": " + c.name);
            // A copy, because replace() works in place and the next entry point needs "%1" again.
            // It fills in every occurrence, and the duplicate-key case has two.
            QByteArray members = c.members;
            members.replace("%1", key);
            EXPECT_EQ(shown(entry.read(members, c.suffix, c.probesNumber)), shown(c.expected));
        }
    }
}

// A key is a text like any other: one that opens with U+FEFF keeps it, as its value does.
TEST(HostileInput, AKeyOpeningWithUFeffKeepsIt)
{
    // The literal is split after \xBF because a hex escape takes in all the hex digits that follow
    // it, and the key's "a" is one.
    const QByteArray json = "{\"\xEF\xBB\xBF"
                            "a\":\"\xEF\xBB\xBF"
                            "x\",\"a\":\"y\"}";
    // If the mark were stripped, both keys would become "a" and the map would hold one entry
    // instead of two.
    const QMap<QString, QString> expected{{u"\uFEFFa"_s, u"\uFEFFx"_s}, {u"a"_s, u"y"_s}};
    EXPECT_EQ((fromJson<QMap<QString, QString>>(json)), expected);
    // Going by way of a QJsonValue must give the same map as the direct read above; the last check
    // adds a trip through serializeJson.
    EXPECT_EQ((fromJson<QMap<QString, QString>>(parseJson(json))), expected);
    EXPECT_EQ(parseJson(serializeJson(parseJson(json))), parseJson(json));
}

TEST(HostileInput, TopLevelScalarsAndEmptyInput)
{
    EXPECT_EQ(fromJsonOrNull<Job>("null"), std::nullopt);
    EXPECT_EQ(fromJsonOrNull<Job>(" null "), std::nullopt);
    // The digits alone, 9223372036854775808, do not fit in a qint64, so reading them first and
    // negating afterwards would overflow.
    EXPECT_EQ(fromJson<qint64>(QByteArray("-9223372036854775808")), std::numeric_limits<qint64>::min());
    // A text may hold a NUL: the result is one character long, not empty.
    EXPECT_EQ(fromJson<QString>(QByteArray(R"("\u0000")")), QString(QChar(0)));
    for (const char *bad : {"", " ", "nul", "1 2", "[1,]", "{\"a\":1,}", "'a'"}) {
        SCOPED_TRACE(bad);
        // QJsonValue can hold JSON of any type, so a throw here comes from the syntax and not from
        // a type that does not fit.
        EXPECT_THROW(fromJson<QJsonValue>(QByteArray(bad)), DecodeError);
    }
}

// An empty body is a null QByteArray, whose data pointer is null: every reader of the runner's
// bytes takes it as no JSON, without handing the parser that pointer (a sanitized build reports
// a copy from it).
TEST(HostileInput, AnEmptyBodyIsNoJsonAtEveryEntryPoint)
{
    const QByteArray empty;
    // Makes sure of the premise: the view passes on the null pointer, where QByteArray's own
    // data() gives a pointer to a terminator.
    ASSERT_EQ(QByteArrayView(empty).data(), nullptr);

    EventFramer framer;
    QList<EventFramer::Event> events;
    // Two ways for an event stream to carry empty data: a "data:" field with nothing after the
    // colon, and a "data" line without a colon. The blank line ends each event.
    framer.feed("event: github\ndata:\n\nevent: job\ndata\n\n", events);
    ASSERT_EQ(events.size(), 2);
    for (const EventFramer::Event &event : std::as_const(events)) {
        SCOPED_TRACE(event.name.toStdString());
        EXPECT_TRUE(event.data.isEmpty());
        EXPECT_EQ(dispatchRunnerEvent(event.name, event.data), std::nullopt);
    }

    GatewayInvitation invitation;
    invitation.url = u"https://box.example"_s;
    invitation.secret = u"s"_s;
    EXPECT_EQ(invitation.qrPayload(), std::nullopt);

    EXPECT_THROW(fromJson<GitHubWork>(empty), DecodeError);
    // No bytes at all are not the same as null: the text "null" gives no value here, while an
    // empty body throws.
    EXPECT_THROW(fromJsonOrNull<GitHubWork>(empty), DecodeError);
    EXPECT_THROW(parseJson(empty), DecodeError);
}

} // namespace
} // namespace talvo
