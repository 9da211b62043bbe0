// Records with hand-written decoders read parsed bytes exactly as they read Qt's JSON: the
// same record, or the same failure at the same key.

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

#include <QFile>

namespace talvo {
namespace {

// The record, or the key path of the failure.
template<class T>
std::variant<T, QString> outcome(const auto &read)
{
    // Only DecodeError becomes a value to compare. Any other exception leaves this function, and
    // GoogleTest reports it as a failure of the running test.
    try {
        return read();
    } catch (const DecodeError &error) {
        return error.keyPath();
    }
}

// Reads one text straight from its bytes and once more through a parsed Qt value, then demands the
// same outcome. Two failures at the same key also pass, so this alone does not show that a text is
// readable. T needs an equality operator.
template<class T>
void expectSameBothWays(const QByteArray &text)
{
    SCOPED_TRACE(text.constData());
    const auto fromView = outcome<T>([&] { return fromJson<T>(text); });
    const auto fromQt = outcome<T>([&] { return fromJson<T>(parseJson(text)); });
    // The index tells whether each way gave a record or a failure, so a mismatch here shows at
    // once that only one of them read. The line below then compares the records or the key paths.
    EXPECT_EQ(fromView.index(), fromQt.index());
    EXPECT_TRUE(fromView == fromQt);
}

// Both ways, and whether it reads at all.
template<class T>
void expectBothWays(const char *text, bool reads)
{
    expectSameBothWays<T>(text);
    // Adds what the comparison cannot tell, because two matching failures would satisfy it too.
    // One way is enough here, as the line above has already compared both.
    EXPECT_EQ(std::holds_alternative<T>(outcome<T>([&] { return fromJson<T>(QByteArray(text)); })), reads) << text;
}

QByteArray fixtureBytes(const char *name)
{
    QFile file(QStringLiteral(TALVO_TEST_DATA_DIR "/records/") + QLatin1StringView(name));
    // ASSERT cannot be used in a function that returns a value, so after a failed open the test
    // goes on with empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(TwoWaysRead, AccountStates)
{
    expectSameBothWays<QList<AccountState>>(fixtureBytes("account-states.json"));
    // No row states whether it should read, only that both ways agree. They cover an explicit
    // null, a missing id, a fraction in `running` and an array in place of an object.
    for (const char *text : {
             R"({"id":"a","agent":"claude","name":"n","running":3,"signedIn":false,"label":"Max"})",
             R"({"id":"a","agent":"claude","name":"n","payer":null,"reserveLiftedUntil":"2026-03-01T09:30:00Z"})",
             R"({"agent":"claude","name":"n"})",
             R"({"id":"a","agent":"claude","name":"n","running":1.5})",
             R"(["not an object"])",
         }) {
        expectSameBothWays<AccountState>(text);
    }
}

TEST(TwoWaysRead, GitHubWork)
{
    expectSameBothWays<GitHubWork>(fixtureBytes("github-work.json"));
    // Wrong types sit at different depths: a count given as text, a number inside a list of
    // objects, and null for the whole record.
    for (const char *text : {
             R"({"signedIn":false,"reviews":null})",
             R"({"signedIn":true,"counts":{"reviews":2,"mine":"3"},"mine":[{"id":"m1"},7]})",
             R"({"login":"ada"})",
             R"(null)",
         }) {
        expectSameBothWays<GitHubWork>(text);
    }
}

TEST(TwoWaysRead, PlexumJobReportAndOutgoing)
{
    // Lists with a wrong element, such as "noResults" beside a "missing" that mixes text and a
    // number, show whether both ways drop or keep the same parts.
    for (const char *text : {
             R"({"saved": [], "stamps": {"sessions": ["s2"]}})",
             R"({"saved": [1], "stamps": {"sessions": ["s2"]}})",
             R"({"stamps": {"commits": 3, "sessions": ["px-1", "px-2"]}, "connected": true})",
             R"({"gaps": {"missing": ["m", 2], "noResults": ["q"]}, "calls": {"s": 1}})",
             R"([1])",
         }) {
        expectSameBothWays<PlexumJobReport>(text);
    }
    // An unknown action word and an action that is no text at all are separate cases, since a
    // decoder may treat them differently.
    for (const char *text : {
             R"({"action":"push","repo":"brindle/talvo","id":"j1","branch":"b","date":"2026-03-01T09:30:00Z"})",
             R"({"action":"somethingNew","repo":"r","id":"j1","date":"2026-03-01T09:30:00Z"})",
             R"({"action":4,"repo":"r","id":"j1","date":"2026-03-01T09:30:00Z"})",
         }) {
        expectSameBothWays<Outgoing>(text);
    }
}

TEST(TwoWaysRead, RunnerConfirmAndAccountSignIn)
{
    // A payload or target of the wrong type does not stop the record from reading, but a missing
    // action does.
    const struct
    {
        const char *text;
        bool reads;
    } confirms[] = {
        // Only a payload's text values count; of a key given twice, only the last.
        {R"({"action":"run","payload":{"words":"go","n":2}})", true},
        {R"({"action":"run","payload":{"words":"go","words":2}})", true},
        {R"({"action":"run","payload":{"words":2,"words":"go"}})", true},
        {R"({"action":"run","payload":{}})", true},
        {R"({"action":"run","payload":["go"],"target":5})", true},
        {R"({"target":"t"})", false},
    };
    for (const auto &c : confirms)
        expectBothWays<RunnerConfirm>(c.text, c.reads);
    // The last `words` is 2, which is not text, so the earlier "go" must not come back. What
    // remains is a map that is present and empty, not an absent payload.
    EXPECT_EQ(fromJson<RunnerConfirm>(QByteArray(R"({"action":"run","payload":{"words":"go","words":2}})")).payload,
              std::optional(QMap<QString, QString>()));

    // The address keeps the runner's own spelling beside the parsed one.
    expectBothWays<AccountSignIn>(R"({"account":"a","url":"HTTPS://claude.ai/x","userCode":"C-1","pasteCode":true})",
                                  true);
    // A url of the wrong type fails the whole record, unlike the `target` of a RunnerConfirm
    // above.
    expectBothWays<AccountSignIn>(R"({"account":"a","url":5})", false);
}

TEST(TwoWaysRead, WatchNoticesPlannedTurnsAndTheWorkspaceMembership)
{
    expectBothWays<WatchNotice>(
        R"({"kind":"watch","id":"w","title":"t","text":"x","created":"2026-03-01T09:00:00Z","options":["a"],)"
        R"("watch":{"source":"github","pr":{"url":"https://github.com/o/r/pull/1"},"review":"r"}})",
        true);
    // The number in `done` is no date, yet the notice must still read.
    expectBothWays<WatchNotice>(
        R"({"kind":"pluginEvent","id":"w","title":"t","text":"x","created":"2026-03-01T09:00:00Z",)"
        R"("plugin":{"id":"sentry","quoted":{"url":"https://acme.sentry.io/i/1"}},"done":5})",
        true);
    // Without `text` the notice fails, though its other basic keys are there.
    expectBothWays<WatchNotice>(R"({"kind":"watch","id":"w","title":"t","created":"2026-03-01T09:00:00Z"})", false);

    // An unknown kind still reads, and so does a reply whose conversation is a number. The last
    // row has neither a text nor a filled-in job, and fails.
    const struct
    {
        const char *text;
        bool reads;
    } turns[] = {
        {R"({"kind":"question","said":"s","question":{"text":"q","options":["a"]},"conversation":"c"})", true},
        {R"({"kind":"reply","text":"t","jobs":[],"conversation":5})", true},
        {R"({"kind":"other"})", true},
        {R"({"kind":"reply","jobs":[{}]})", false},
    };
    for (const auto &c : turns)
        expectBothWays<PlannedTurn>(c.text, c.reads);

    expectBothWays<SphereMembership>(
        R"({"state":"joined","owner":"o","delegation":{"scope":"a b","expiresAt":"2026-03-01T09:00:00Z"},)"
        R"("accepts":["x"],"card":{"name":"n"}})",
        true);
    // One wrong element in `accepts` fails the membership, and the next line shows that leaving
    // out the owner does too.
    expectBothWays<SphereMembership>(R"({"state":"joined","owner":"o","accepts":[1]})", false);
    expectBothWays<SphereMembership>(R"({"state":"joined"})", false);
    // The two pins differ in their optional keys: one has `verified`, the other `changedTo`.
    expectBothWays<QList<SpherePin>>(
        R"([{"owner":"o","fingerprint":"f","verified":true},{"owner":"p","fingerprint":"g","changedTo":"h"}])", true);
}

} // namespace
} // namespace talvo
