// Records whose coders are written by hand over both readings, the runner's parsed bytes and
// Qt's JSON value: each input must read the same both ways, or fail at the same key for the
// same reason.

#include "core/records/account.h"
#include "core/records/api/plannedturn.h"
#include "core/records/api/signin.h"
#include "core/records/github/githubwork.h"
#include "core/records/inbox/inboxwords.h"
#include "core/records/outgoing.h"
#include "core/records/sphere/spheremembership.h"
#include "core/records/watch/plexumjobreport.h"
#include "core/records/watch/watchnotice.h"

#include "recordtesting.h"

namespace talvo {
namespace {

// Holds the result of one reading. Either value is set and failure is empty, or value is empty and
// failure has a text; outcome() relies on an empty failure meaning success.
template<class T>
struct Reading
{
    std::optional<T> value;
    std::string failure;
};

// Runs read and turns a DecodeError into text, so that two attempts can be compared as plain data.
// Other exceptions pass through and fail the test. T appears only in the result, so callers must
// name it, while Read is deduced from the lambda.
template<class T, class Read>
Reading<T> reading(Read read)
{
    try {
        return {read(), {}};
    } catch (const DecodeError &error) {
        // Key path and reason go into one string, so comparing two failures compares both at once.
        // The text is never empty, even for a failure at the top level, where the path itself is
        // empty.
        return {std::nullopt, "fails at \"" + error.keyPath().toStdString() + "\": " + error.reason().toStdString()};
    }
}

// "reads" or where and why it fails, when both readings agree; else what differs.
template<class T>
std::string outcome(const QByteArray &bytes)
{
    // Parsing happens inside the lambda, so a DecodeError from parseJson is caught like one from
    // the record's own coder.
    const Reading<T> fromValue = reading<T>([&] { return fromJson<T>(parseJson(bytes)); });
    const Reading<T> fromBytes = reading<T>([&] { return fromJson<T>(bytes); });
    // Failures are compared before values: once they are equal, either both values are set or both
    // are empty, and the comparison of values below can only differ over the records' contents.
    if (fromValue.failure != fromBytes.failure)
        return "Qt's value " + (fromValue.failure.empty() ? "reads" : fromValue.failure) + "; parsed bytes "
            + (fromBytes.failure.empty() ? "read" : fromBytes.failure);
    if (fromValue.value != fromBytes.value)
        return "the two readings give different records";
    // Both readings agree by now, so either failure would do.
    return fromValue.failure.empty() ? "reads" : fromValue.failure;
}

TEST(BothReadings, EachInputReadsTheSameFromParsedBytesAsFromQtsValue)
{
    const struct
    {
        const char *input;
        // A pointer to an instance of outcome() hides the record type, which lets rows for
        // different records share one table and one loop.
        std::string (*outcome)(const QByteArray &);
        // States which agreement is expected. Without it, an input that both readings wrongly
        // refuse for the same reason would pass, since outcome() reports only differences between
        // the two.
        bool reads;
    } cases[] = {
        // The saved sessions, and the older runners' place for them.
        {R"({"saved":["a"],"stamps":{"sessions":["b"]}})", &outcome<PlexumJobReport>, true},
        {R"({"saved":5,"stamps":{"sessions":["b"]}})", &outcome<PlexumJobReport>, true},
        {R"({"stamps":{"sessions":["b"]},"connected":true})", &outcome<PlexumJobReport>, true},
        {R"({"stamps":[],"calls":"x"})", &outcome<PlexumJobReport>, true},
        {R"({"stamps":{"sessions":7}})", &outcome<PlexumJobReport>, true},
        {R"([])", &outcome<PlexumJobReport>, true},
        // Only a payload's text values count; of a key given twice, only the last.
        {R"({"action":"run","payload":{"words":"go","n":2}})", &outcome<RunnerConfirm>, true},
        {R"({"action":"run","payload":{"words":"go","words":2}})", &outcome<RunnerConfirm>, true},
        {R"({"action":"run","payload":{"words":2,"words":"go"}})", &outcome<RunnerConfirm>, true},
        {R"({"action":"run","payload":{}})", &outcome<RunnerConfirm>, true},
        {R"({"action":"run","payload":["go"],"target":5})", &outcome<RunnerConfirm>, true},
        {R"({"target":"t"})", &outcome<RunnerConfirm>, false},
        // The account's fields stand flat beside its state's.
        {R"({"id":"a","agent":"claude","name":"n","running":2,"label":"Work"})", &outcome<AccountState>, true},
        {R"({"id":"a","agent":"claude","name":"n","running":"2"})", &outcome<AccountState>, false},
        {R"({"agent":"claude","name":"n"})", &outcome<AccountState>, false},
        {R"({"account":"a","url":"HTTPS://claude.ai/x","userCode":"C-1","pasteCode":true})", &outcome<AccountSignIn>, true},
        {R"({"account":"a","url":5})", &outcome<AccountSignIn>, false},
        {R"({"signedIn":true,"login":"o","counts":{"reviews":2,"mine":1},"mine":[5]})", &outcome<GitHubWork>, true},
        {R"({"signedIn":true,"counts":{"mine":"3"}})", &outcome<GitHubWork>, true},
        {R"({"signedIn":"yes"})", &outcome<GitHubWork>, false},
        {R"([{"action":"push","repo":"r","id":"i","date":"2026-03-01T09:00:00Z"}])", &outcome<QList<Outgoing>>, true},
        {R"([{"action":5,"repo":"r","id":"i","date":"2026-03-01T09:00:00Z"}])", &outcome<QList<Outgoing>>, false},
        // The link, source and review come from the nested objects.
        {R"({"kind":"watch","id":"w","title":"t","text":"x","created":"2026-03-01T09:00:00Z","options":["a"],)"
         R"("watch":{"source":"github","pr":{"url":"https://github.com/o/r/pull/1"},"review":"r"}})",
         &outcome<WatchNotice>, true},
        {R"({"kind":"pluginEvent","id":"w","title":"t","text":"x","created":"2026-03-01T09:00:00Z",)"
         R"("plugin":{"id":"sentry","quoted":{"url":"https://acme.sentry.io/i/1"}},"done":5})",
         &outcome<WatchNotice>, true},
        {R"({"kind":"watch","id":"w","title":"t","created":"2026-03-01T09:00:00Z"})", &outcome<WatchNotice>, false},
        {R"({"kind":"question","said":"s","question":{"text":"q","options":["a"]},"conversation":"c"})",
         &outcome<PlannedTurn>, true},
        {R"({"kind":"reply","text":"t","jobs":[],"conversation":5})", &outcome<PlannedTurn>, true},
        {R"({"kind":"other"})", &outcome<PlannedTurn>, true},
        {R"({"kind":"reply","jobs":[{}]})", &outcome<PlannedTurn>, false},
        {R"({"state":"joined","owner":"o","delegation":{"scope":"a b","expiresAt":"2026-03-01T09:00:00Z"},)"
         R"("accepts":["x"],"card":{"name":"n"}})",
         &outcome<SphereMembership>, true},
        {R"({"state":"joined","owner":"o","accepts":[1]})", &outcome<SphereMembership>, false},
        {R"({"state":"joined"})", &outcome<SphereMembership>, false},
        {R"([{"owner":"o","fingerprint":"f","verified":true},{"owner":"p","fingerprint":"g","changedTo":"h"}])",
         &outcome<QList<SpherePin>>, true},
    };
    for (const auto &c : cases) {
        // outcome() does not mention the input, so the trace is what tells a failing row from the
        // others.
        SCOPED_TRACE(c.input);
        const std::string outcome = c.outcome(QByteArray(c.input));
        // A disagreement fails in either branch, because its text begins with "Qt's value" or "the
        // two readings" and so is neither "reads" nor a "fails at" text. For refused inputs the
        // key and reason are compared between the readings but not with a fixed wording, so a
        // reason can be reworded without touching this table.
        if (c.reads)
            EXPECT_EQ(outcome, "reads");
        else
            EXPECT_TRUE(outcome.starts_with("fails at")) << outcome;
    }
}

} // namespace
} // namespace talvo
