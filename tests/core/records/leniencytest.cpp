// Which fields of the runner's records are strict (a value of the wrong type fails the
// record, naming the key) and which are lenient (the value reads as absent or as the
// field's default, and the rest of the record stands).
#include "core/records/api/conversation.h"
#include "core/records/api/memory.h"
#include "core/records/api/modelsettings.h"
#include "core/records/api/plannedturn.h"
#include "core/records/api/runnermode.h"
#include "core/records/api/runnerturn.h"
#include "core/records/api/turnstep.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/transcript/transcript.h"
#include "core/records/watch/plexumstatus.h"
#include "core/records/watch/watchnotice.h"
#include "core/records/watch/watchstatus.h"

#include "apitesting.h"

namespace talvo {
namespace {

using namespace test;

// One row of the table: a valid record, the key to spoil and the outcome to expect. The record
// type is hidden behind the two functions, so rows for different types fit in one vector.
struct LeniencyCase
{
    std::string name;
    const char *base; // a record that decodes
    // Names the top-level member to replace and, for a strict row, also the text the failure has
    // to begin with.
    const char *key;
    const char *bad; // JSON of a value of the wrong type
    // Lenient: decodes the record and tells whether the field holds its default and the
    // other fields survived. Strict: null.
    std::function<bool(const QJsonValue &)> readsAsDefault;
    // Gives "decoded" when the record reads, otherwise a text that starts with the path of the
    // offending key. Both kinds of row use it, since the base has to decode in either case.
    std::function<std::string(const QJsonValue &)> failure;
};

// T is named explicitly at each call, which lets a plain lambda convert to the std::function
// parameter. The wrapper holds its own copy of the check, because the row outlives this call.
template<class T>
LeniencyCase lenient(const char *name, const char *base, const char *key, const char *bad,
                     std::function<bool(const T &)> check)
{
    // The wrapper decodes again and lets an exception through, so call it only once the failure
    // function has answered "decoded".
    return {
        name, base, key, bad, [check](const QJsonValue &json) { return check(fromJson<T>(json)); }, &decodeFailure<T>};
}

// The null pointer leaves readsAsDefault empty, and that emptiness is what marks the row as strict
// in the test.
template<class T>
LeniencyCase strict(const char *name, const char *base, const char *key, const char *bad)
{
    return {name, base, key, bad, nullptr, &decodeFailure<T>};
}

// In these base records a field under a lenient check needs a value that differs from its default,
// otherwise the check could not tell a reset from a value left alone. Here pinned and deleted are
// true for that reason.
const char *conversation = R"({"id":"c1","title":"T","pinned":true,"created":"2026-03-01T08:00:00Z",
    "lastActivity":"2026-03-02T08:00:00Z","deleted":true,"turn":{"who":"user","text":"x"}})";
// The strict and lenient rows for a turn share this text. The artifacts, ended and routine members
// also vouch for each other: when one is spoiled, another must still be there.
const char *turn = R"({"id":"t","who":"talvo","text":"x","at":"2026-03-02T09:00:00Z","jobs":["j"],"details":"d",
    "conversation":"c","artifacts":[{"id":"a","version":1}],"ended":true,"routine":{"id":"r","name":"R"}})";
// The state is running because a wrong type reads as done; starting from done would hide the
// fallback.
const char *step = R"({"turn":"t","index":1,"action":"tool","text":"x","state":"running","at":"2026-03-02T09:00:00Z",
    "conversation":"c","tool":"read","detail":"d"})";
const char *artifact = R"({"id":"a","title":"T","kind":"html","conversation":"c","job":"j",
    "versions":[{"version":1,"files":["index.html"]}]})";
// Deleted is false on purpose. The version row still expects e.deleted to hold, so that test asks
// whether the field is present, not whether it is true.
const char *artifactEvent = R"({"id":"a","version":2,"title":"T","kind":"pdf","deleted":false})";
const char *delta = R"({"conversation":"c","turn":"t","text":"x"})";
const char *entry = R"({"n":4,"at":"2026-03-02T09:00:00Z","kind":"tool","tool":"bash","exit":0,"seconds":1.5,
    "todos":[{"text":"a"}]})";
// Later and triage are both set so that each can show the record survived when the other is
// spoiled.
const char *notice = R"({"kind":"watch","id":"w1","job":"j","title":"T","text":"x","options":["Open"],
    "created":"2026-03-02T09:00:00Z","later":"2026-03-02T10:00:00Z","triage":"needs_you"})";
// Used by strict rows only, so its values just have to decode; no default is compared against
// them.
const char *rule = R"({"id":"r1","rule":"Bash: git push","repo":"o/r","decision":"deny",
    "created":"2026-03-02T09:00:00Z"})";
const char *memory = R"({"id":"m","scope":"user","repo":"o/r","kind":"habit","title":"T","text":"x","from":"chat",
    "created":"2026-03-02T09:00:00Z"})";

// The table is built on the first call and shared afterwards. Each lenient check tests two things:
// the spoiled field holds its default, and some other part of the record kept its value. The
// second half matters, since a decoder that returned an empty record would satisfy the first
// alone.
const std::vector<LeniencyCase> &cases()
{
    // How much a bad value takes with it depends on the field. In the turn artifacts row the
    // second element lacks a version, and the whole list becomes absent, not just that element. In
    // the artifact version files row the bad file list [1] empties only the files, and the version
    // itself stays, so versions still has size 1. When adding a row, choose the bad value for the
    // level that is meant to absorb it.
    static const std::vector<LeniencyCase> all = {
        strict<RunnerConversation>("conversation id", conversation, "id", "5"),
        lenient<RunnerConversation>("conversation title", conversation, "title", "5",
                                    [](const RunnerConversation &c) { return c.title.isEmpty() && c.pinned; }),
        lenient<RunnerConversation>("conversation pinned", conversation, "pinned", R"("yes")",
                                    [](const RunnerConversation &c) { return !c.pinned && c.deleted; }),
        lenient<RunnerConversation>("conversation created", conversation, "created", "12",
                                    [](const RunnerConversation &c) { return !c.created && c.lastActivity; }),
        lenient<RunnerConversation>("conversation deleted", conversation, "deleted", "1",
                                    [](const RunnerConversation &c) { return !c.deleted && c.turn; }),
        lenient<RunnerConversation>("conversation match", conversation, "turn", R"({"who":3,"text":"x"})",
                                    [](const RunnerConversation &c) { return !c.turn && c.pinned; }),
        strict<RunnerTurn>("turn id", turn, "id", "1"),
        strict<RunnerTurn>("turn jobs", turn, "jobs", R"("j")"),
        strict<RunnerTurn>("turn details", turn, "details", "[]"),
        strict<RunnerTurn>("turn conversation", turn, "conversation", "{}"),
        strict<RunnerTurn>("turn at", turn, "at", R"("2026-03-02T09:00:00.250Z")"),
        lenient<RunnerTurn>("turn artifacts", turn, "artifacts", R"([{"id":"a","version":1},{"id":"b"}])",
                            [](const RunnerTurn &t) { return !t.artifacts && t.ended; }),
        lenient<RunnerTurn>("turn ended", turn, "ended", R"("true")",
                            [](const RunnerTurn &t) { return !t.ended && t.artifacts; }),
        lenient<RunnerTurn>("turn routine", turn, "routine", R"({"id":"r"})",
                            [](const RunnerTurn &t) { return !t.routine && t.ended; }),
        strict<TurnStep>("step turn", step, "turn", "1"),
        strict<TurnStep>("step text", step, "text", "null"),
        lenient<TurnStep>("step action", step, "action", "1", [](const TurnStep &s) { return !s.action && s.tool; }),
        lenient<TurnStep>("step at", step, "at", R"("soon")", [](const TurnStep &s) { return !s.at && s.tool; }),
        lenient<TurnStep>("step conversation", step, "conversation", "2",
                          [](const TurnStep &s) { return !s.conversation && s.at; }),
        lenient<TurnStep>("step tool", step, "tool", "[]", [](const TurnStep &s) { return !s.tool && s.detail; }),
        lenient<TurnStep>("step detail", step, "detail", "{}", [](const TurnStep &s) { return !s.detail && s.tool; }),
        lenient<TurnStep>("step state", step, "state", "1",
                          [](const TurnStep &s) { return s.state == TurnStep::State::done && s.tool; }),
        lenient<PlannedTurn>("planned conversation", R"({"kind":"reply","conversation":"c"})", "conversation", "42",
                             [](const PlannedTurn &p) { return !p.conversation && p.result.reply(); }),
        strict<RunnerArtifact>("artifact id", artifact, "id", "1"),
        lenient<RunnerArtifact>("artifact title", artifact, "title", "5",
                                [](const RunnerArtifact &a) { return a.title.isEmpty() && a.kind == u"html"; }),
        lenient<RunnerArtifact>("artifact kind", artifact, "kind", "[]",
                                [](const RunnerArtifact &a) { return a.kind.isEmpty() && a.job; }),
        lenient<RunnerArtifact>("artifact job", artifact, "job", "3",
                                [](const RunnerArtifact &a) { return !a.job && a.conversation; }),
        lenient<RunnerArtifact>("artifact versions", artifact, "versions", R"([{"version":1},{"files":[]}])",
                                [](const RunnerArtifact &a) { return a.versions.isEmpty() && a.job; }),
        lenient<RunnerArtifact>(
            "artifact version files", artifact, "versions", R"([{"version":1,"files":[1]}])",
            [](const RunnerArtifact &a) { return a.versions.size() == 1 && a.versions[0].files.isEmpty(); }),
        strict<ArtifactEvent>("artifact event id", artifactEvent, "id", "{}"),
        lenient<ArtifactEvent>("artifact event version", artifactEvent, "version", R"("2")",
                               [](const ArtifactEvent &e) { return !e.version && e.deleted; }),
        lenient<ArtifactEvent>("artifact event deleted", artifactEvent, "deleted", R"("no")",
                               [](const ArtifactEvent &e) { return !e.deleted && e.version; }),
        strict<TurnDelta>("delta conversation", delta, "conversation", "3"),
        strict<TurnDelta>("delta text", delta, "text", "null"),
        strict<TranscriptEntry>("entry n", entry, "n", R"("4")"),
        strict<TranscriptEntry>("entry kind", entry, "kind", "null"),
        lenient<TranscriptEntry>("entry exit", entry, "exit", R"("3")",
                                 [](const TranscriptEntry &e) { return !e.exit && e.seconds && e.at; }),
        lenient<TranscriptEntry>("entry at", entry, "at", R"("2026-03-02 09:00:00")",
                                 [](const TranscriptEntry &e) { return !e.at && e.exit; }),
        lenient<TranscriptEntry>("entry todos", entry, "todos", R"("a")",
                                 [](const TranscriptEntry &e) { return !e.todos && e.exit; }),
        strict<WatchNotice>("notice created", notice, "created", "0"),
        strict<WatchNotice>("notice title", notice, "title", "null"),
        lenient<WatchNotice>("notice job", notice, "job", "5",
                             [](const WatchNotice &n) { return n.job.isEmpty() && n.later; }),
        lenient<WatchNotice>("notice options", notice, "options", R"(["Open",1])",
                             [](const WatchNotice &n) { return n.options.isEmpty() && n.later; }),
        lenient<WatchNotice>("notice later", notice, "later", R"("tomorrow")",
                             [](const WatchNotice &n) { return !n.later && n.triage; }),
        lenient<WatchNotice>("notice triage", notice, "triage", "true",
                             [](const WatchNotice &n) { return !n.triage && n.later; }),
        lenient<SlackStatus>("slack connected", R"({"connected":true,"socket":true})", "connected", R"("yes")",
                             [](const SlackStatus &s) { return !s.connected && s.socket; }),
        lenient<SentryStatus>("sentry repos", R"({"connected":true,"repos":["o/r"]})", "repos", R"(["o/r",1])",
                              [](const SentryStatus &s) { return s.repos.isEmpty() && s.connected; }),
        lenient<PlexumStatus>("plexum sign-in", R"({"connected":true,"signIn":{"url":"https://p.example/s"}})",
                              "signIn", R"({"server":"https://p.example"})",
                              [](const PlexumStatus &p) { return !p.signIn && p.connected; }),
        strict<WatchStatus>("watch rules", R"({"rules":{"name":"n","live":true,"enabled":true}})", "rules",
                            R"({"name":"n","live":true})"),
        strict<RunnerMemory>("memory repo", memory, "repo", "5"),
        strict<RunnerMemory>("memory created", memory, "created", R"("2026-03-02")"),
        strict<RunnerRule>("rule repo", rule, "repo", "1"),
        strict<RunnerRule>("rule created", rule, "created", R"("March")"),
        strict<RunnerRule>("rule decision", rule, "decision", "null"),
        strict<JobSettings>("job settings failover", R"({"accountFailover":true})", "accountFailover", R"("true")"),
    };
    return all;
}

// Runs each row in two steps: the untouched base has to decode, then the same record with one
// member replaced has to behave as the row says.
TEST(Leniency, StrictFieldsFailAndLenientFieldsReadAsAbsent)
{
    for (const LeniencyCase &c : cases()) {
        SCOPED_TRACE(c.name);
        const QJsonValue base = parseJson(QByteArray(c.base));
        // Without this, a broken base could pass for a strict failure. As an ASSERT it ends the
        // whole test, so the rows after a bad base do not run.
        ASSERT_EQ(c.failure(base), "decoded");
        const QJsonValue bad = edited(base, c.key, parseJson(QByteArray(c.bad)));
        // An empty std::function converts to false, which sends strict rows to the else branch.
        if (c.readsAsDefault) {
            EXPECT_EQ(c.failure(bad), "decoded");
            // The expectation above does not stop the test when it fails, and the check would
            // throw on a record that does not decode. This condition keeps that as a single
            // reported failure.
            if (c.failure(bad) == "decoded") {
                EXPECT_TRUE(c.readsAsDefault(bad));
            }
            // Null reads like the wrong type for a lenient field.
            EXPECT_EQ(c.failure(edited(base, c.key, QJsonValue())), "decoded");
        } else {
            const std::string failure = c.failure(bad);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. A prefix is enough because the path may go deeper than the key, as with a
            // member missing inside rules. If the bad value is accepted, the text is "decoded",
            // which begins with none of the strict keys and therefore fails; a key that is itself
            // a prefix of that word would defeat this.
            EXPECT_TRUE(failure.rfind(c.key, 0) == 0) << failure;
        }
    }
}

} // namespace
} // namespace talvo
