/*
 * Checks how a start condition is read from JSON, which of its cases is chosen when several keys
 * are present, and how it is written back. The tables of accepted and refused input go through a
 * parsed JSON value, comparing the decoded condition or the key path and reason of the
 * DecodeError. A last table decodes the same input a second time straight from its bytes and
 * requires the same outcome, so the two ways of reading must change together.
 */
#include "core/records/startcondition.h"

#include "recordtesting.h"

#include <QTimeZone>

namespace talvo {
namespace {

using namespace test;
using C = StartCondition;

// The day of these conditions, at a time of it (named apart from the tests' utc(): a batch shares it).
QDateTime onTheDay(int hour, int minute, int second, int millisecond = 0)
{
    // Built in UTC, so the expected moments don't depend on the time zone of the machine running
    // the tests.
    return QDateTime(QDate(2026, 10, 13), QTime(hour, minute, second, millisecond), QTimeZone::utc());
}

TEST(StartCondition, DecodesEachCaseAndWritesItsOwnMembers)
{
    // Writing spells out the defaults that reading fills in: a job alone waits for done, a pull
    // request alone for merged. Keys that the chosen case doesn't use are dropped, such as "is"
    // beside an account's window. Times are written in UTC, so 11:00 at +02:00 comes back as
    // 09:00Z.
    const struct
    {
        const char *input;
        StartCondition expected;
        const char *written; // nullptr: written as read
    } cases[] = {
        {R"({"job":"j-1"})", {C::JobCase{QStringLiteral("j-1"), C::JobState::done}}, R"({"job":"j-1","is":"done"})"},
        {R"({"job":"j-1","is":"published"})", {C::JobCase{QStringLiteral("j-1"), C::JobState::published}}, nullptr},
        {R"({"pr":401})", {C::PullRequestCase{401, C::PullRequestState::merged}}, R"({"pr":401,"is":"merged"})"},
        {R"({"pr":401,"is":"closed"})", {C::PullRequestCase{401, C::PullRequestState::closed}}, nullptr},
        {R"({"account":"a","window":"fiveHour","under":0.5})",
         {C::WindowCase{QStringLiteral("a"), C::Window::fiveHour, 0.5}},
         nullptr},
        {R"({"account":"a","window":"sevenDay","is":"closed"})",
         {C::WindowCase{QStringLiteral("a"), C::Window::sevenDay, std::nullopt}},
         R"({"account":"a","window":"sevenDay"})"},
        {R"({"account":"a","onPace":true})", {C::OnPaceCase{QStringLiteral("a")}}, nullptr},
        {R"({"room":true})", {C::RoomCase{std::nullopt}}, nullptr},
        {R"({"room":true,"agent":"codex"})", {C::RoomCase{QStringLiteral("codex")}}, nullptr},
        // Room takes precedence over everything else; a false room selects nothing.
        {R"({"room":true,"job":"j-1","pr":4})", {C::RoomCase{std::nullopt}}, R"({"room":true})"},
        {R"({"room":false,"job":"j-1"})",
         {C::JobCase{QStringLiteral("j-1"), C::JobState::done}},
         R"({"job":"j-1","is":"done"})"},
        // A job wins over a pull request, a pull request over an account, an account over a time.
        {R"({"job":"j-1","pr":4})",
         {C::JobCase{QStringLiteral("j-1"), C::JobState::done}},
         R"({"job":"j-1","is":"done"})"},
        {R"({"pr":4,"account":"a","onPace":true})",
         {C::PullRequestCase{4, C::PullRequestState::merged}},
         R"({"pr":4,"is":"merged"})"},
        {R"({"at":"2026-10-13T09:00:00Z"})", {C::AtCase{onTheDay(9, 0, 0)}}, nullptr},
        {R"({"at":"2026-10-13T11:00:00+02:00"})", {C::AtCase{onTheDay(9, 0, 0)}}, R"({"at":"2026-10-13T09:00:00Z"})"},
        // A fraction of a second is read by the second parse and dropped on the way out.
        {R"({"at":"2026-10-13T09:00:00.750Z"})",
         {C::AtCase{onTheDay(9, 0, 0, 750)}},
         R"({"at":"2026-10-13T09:00:00Z"})"},
        {R"({"at":"2026-10-13T11:00:00.5+0200"})",
         {C::AtCase{onTheDay(9, 0, 0, 500)}},
         R"({"at":"2026-10-13T09:00:00Z"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        StartCondition decoded;
        // The variable is declared outside the macro because the checks after it need the result.
        // A throw ends the whole test here, so later rows don't run.
        ASSERT_NO_THROW(decoded = fromJson<StartCondition>(json(c.input)));
        EXPECT_EQ(decoded, c.expected);
        const QJsonValue written = encodeJson(decoded);
        // Compared as JSON values, so the order of the keys in the table's text doesn't matter.
        EXPECT_EQ(written, json(c.written ? c.written : c.input)) << text(written);
        // Only the kind of case is compared after the round trip, not the full value: 09:00:00.750
        // is written without its fraction and so reads back as a different time.
        EXPECT_EQ(fromJson<StartCondition>(written).value.index(), decoded.value.index());
    }
}

TEST(StartCondition, FailuresSayWhatIsWrong)
{
    // These sentences are compared in full, so a change of wording in the decoder has to be made
    // here too.
    const char *account = "An account condition has a window or onPace true.";
    const char *at = "at is an ISO 8601 time, like 2026-10-13T09:00:00Z.";
    const char *none = "A condition has job, pr, account, room or at.";
    // An empty path means the condition as a whole is at fault, as when no key selects a case.
    // Each "is" has its own set of words: a pull request refuses done, and a job refuses failed. A
    // time needs a zone, and one with a fraction is refused with the offset +02:00, although the
    // table above reads +0200.
    const struct
    {
        const char *input;
        const char *path;
        const char *reason; // nullptr: any reason
    } cases[] = {
        {R"({"account":"a"})", "account", account},
        {R"({"account":"a","onPace":false})", "account", account},
        {R"({"at":"next tuesday"})", "at", at},
        {R"({"at":"2026-10-13T09:00:00"})", "at", at},
        {R"({"at":"2026-10-13T09:00:00.5+02:00"})", "at", at},
        {R"({})", "", none},
        {R"({"agent":"codex"})", "", none},
        {R"({"room":false})", "", none},
        {R"({"job":7})", "job", nullptr},
        {R"({"job":null})", "job", nullptr},
        {R"({"job":"j","is":"failed"})", "is", nullptr},
        {R"({"pr":1.5})", "pr", nullptr},
        {R"({"pr":4,"is":"done"})", "is", nullptr},
        {R"({"account":"a","window":"daily"})", "window", nullptr},
        {R"({"account":"a","window":"fiveHour","under":"half"})", "under", nullptr},
        {R"({"room":"yes"})", "room", nullptr},
        {R"("tomorrow")", "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        try {
            fromJson<StartCondition>(json(c.input));
            // Reached only when nothing was thrown. It records the failure and lets the remaining
            // rows run.
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError &error) {
            EXPECT_EQ(error.keyPath().toStdString(), c.path);
            if (c.reason) {
                EXPECT_EQ(error.reason().toStdString(), c.reason);
                // The reasons for these rows already end in a full stop, so the sentence built
                // around one must not add a second.
                EXPECT_FALSE(error.sentence().endsWith(QStringLiteral(".."))) << error.sentence().toStdString();
            }
        }
    }
}

// What a decode gave: the condition as written back, or where and why it failed.
template<class Decode>
std::string outcomeOf(Decode decode)
{
    // The decode is passed in as a callable so that it runs inside this try. Success and failure
    // both become plain text, which lets two ways of decoding be compared with a single equality.
    try {
        return text(encodeJson(decode()));
    } catch (const DecodeError &error) {
        return "fails at \"" + error.keyPath().toStdString() + "\": " + error.reason().toStdString();
    }
}

TEST(StartCondition, ParsedBytesReadAsQtsValueDoes)
{
    // A null is treated differently by place: "job":null still selects the job case, which then
    // fails, while "window":null counts as absent and lets onPace decide. Unused keys may hold the
    // wrong type without harm, as "pr":"x" does beside a job. Successful outcomes list their keys
    // alphabetically, the order QJsonObject keeps, so "is" comes before "job".
    const struct
    {
        const char *input;
        const char *outcome;
    } cases[] = {
        // A named key picks its case, even with a null the case then refuses.
        {R"({"job":null,"pr":4})", R"(fails at "job": the key is missing)"},
        {R"({"at":null})", R"(fails at "at": the key is missing)"},
        // Each case reads only its own keys.
        {R"({"job":"j-1","pr":"x","agent":5})", R"({"is":"done","job":"j-1"})"},
        {R"({"room":true,"job":5})", R"({"room":true})"},
        {R"({"account":"a","window":"fiveHour","onPace":"x"})", R"({"account":"a","window":"fiveHour"})"},
        {R"({"account":"a","window":null,"onPace":true,"under":"x"})", R"({"account":"a","onPace":true})"},
        // Within a case, the first failing key in reading order is named.
        {R"({"account":5,"window":"daily"})", R"(fails at "account": expected text but found a number)"},
        {R"({"pr":"4","is":"done"})", R"(fails at "pr": expected a whole number but found text)"},
        {R"({"room":true,"agent":5})", R"(fails at "agent": expected text but found a number)"},
        {R"({"account":"a","onPace":false})",
         R"(fails at "account": An account condition has a window or onPace true.)"},
        {R"([])", R"(fails at "": expected an object but found a list)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        const QByteArray bytes(c.input);
        const std::string fromValue = outcomeOf([&] { return fromJson<StartCondition>(json(c.input)); });
        // The first check shows that both ways agree, the second that they agree on the right
        // answer. Either alone would miss a change that the other catches.
        EXPECT_EQ(fromValue, outcomeOf([&] { return fromJson<StartCondition>(bytes); }));
        EXPECT_EQ(fromValue, c.outcome);
    }
}

} // namespace
} // namespace talvo
