/*
 * Checks the small records that make up a job, using JSON written out in the tests. One table
 * reads records and writes them back, another reads broken ones and expects the key path of the
 * fault; both go through the same kind of re-encoding function. The remaining tests cover values
 * compared in code: outgoing actions, agent events and the names shown for agents.
 */
#include "core/records/agentevent.h"
#include "core/records/agentnames.h"
#include "core/records/connectionuse.h"
#include "core/records/jobparts.h"
#include "core/records/maccheck.h"
#include "core/records/outgoing.h"
#include "core/records/permission.h"
#include "core/records/plexumuse.h"
#include "core/records/pullrequest.h"
#include "core/records/review.h"
#include "core/records/xcodecloud.h"

#include "recordtesting.h"

namespace talvo {
namespace {

using namespace test;

struct Case
{
    // Reads the input as one record type and writes it back. A failed read throws, and both tables
    // depend on that.
    Reencode decode;
    const char *input;
    const char *expected; // the key path of the failure, or the JSON written back ("" = as read)
};

// An optional that is null on input is dropped on output, just like one that was never there. So a
// JobStalled with a null why and a note comes back with the note alone.
TEST(RecordParts, AbsentOptionalsAreLeftOutWhenWrittenBack)
{
    const Case cases[] = {
        {&reencode<Permission>, R"({"id":"p","tool":"Bash","title":"Run","detail":"ls"})", ""},
        {&reencode<JobStalled>, R"({})", ""},
        {&reencode<JobStalled>, R"({"why":null,"note":"Take it from here"})", R"({"note":"Take it from here"})"},
        {&reencode<JobWaiting>, R"({"kind":"schedule","text":"Starts at nine"})", ""},
        {&reencode<JobMove>, R"({"from":"a","to":"b","date":"2026-03-01T09:30:00Z"})", ""},
        {&reencode<PullRequestStatus>,
         R"({"state":"MERGED","reviewDecision":null,"base":"dev","checkedAt":"2026-03-01T09:30:00Z"})",
         R"({"state":"MERGED","base":"dev","checkedAt":"2026-03-01T09:30:00Z"})"},
        {&reencode<JobStage>, R"({"id":"cloud","title":"Xcode Cloud","state":"skipped"})", ""},
        {&reencode<XcodeCloud>,
         R"({"head":"h","state":"passed","details":"","conflict":true,"checkedAt":"2026-03-01T09:30:00Z",
             "rounds":0,"handedOff":false,"problem":null,"stops":2})",
         R"({"head":"h","state":"passed","details":"","conflict":true,"checkedAt":"2026-03-01T09:30:00Z",
             "rounds":0,"handedOff":false,"stops":2})"},
        {&reencode<MacCheck::Report>, R"({"passed":false,"steps":[],"failures":["T.test"],"log":null})",
         R"({"passed":false,"steps":[],"failures":["T.test"]})"},
        {&reencode<MacCheck>,
         R"({"id":"k3m9x2q7","job":"j","repo":"r","pr":1,"branch":"b","base":"dev","head":"h","round":1,
             "state":"error","created":"2026-03-01T09:30:00Z"})",
         ""},
        {&reencode<PlexumUse>, R"({"calls":{},"rounds":null})", R"({"calls":{}})"},
        {&reencode<ConnectionUse>,
         R"({"job":"j","connection":"c","tool":"t","access":"write","allowed":false,"secret":"s","host":"h",
             "date":"2026-03-01T09:30:00Z"})",
         ""},
        {&reencode<Review>,
         R"({"verdict":"changesRequested","job":"j","agent":"a","account":"c","round":4,
             "date":"2026-03-01T09:30:00Z"})",
         ""},
        {&reencode<Outgoing>, R"({"action":"Push","repo":"r","id":"abc","date":"2026-03-01T09:30:00Z"})", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        // Declared outside the macro because ASSERT_NO_THROW runs its statement in a block of its
        // own, where a new variable would end.
        QJsonValue written;
        // A throw here ends the whole test, so the cases after it are not run.
        ASSERT_NO_THROW(written = c.decode(json(c.input)));
        // An empty expected text means that the input itself must come back. Both sides are parsed
        // and printed the same way, so line breaks in the literals make no difference.
        EXPECT_EQ(text(written), text(json(*c.expected ? c.expected : c.input)));
    }
}

// Fixed sets of names match exactly, with case: "Allow" and "Job" are refused. An optional may be
// absent but not wrong: MacCheck reads without a kind in the table above, yet fails here on an
// unknown one. Types are not converted either, so "yes" is no boolean and 7 is no action.
TEST(RecordParts, MissingOrWrongValuesFail)
{
    // For a record that is a bare string, such as PermissionMode, the fault lies in the value
    // itself, so the expected path is empty. Deeper faults give the full way down, such as
    // "failing[0].message".
    const Case cases[] = {
        {&reencode<Permission>, R"({"id":"p","tool":"Bash","title":"Run"})", "detail"},
        {&reencode<Permission>, R"({"id":"p","tool":"Bash","title":"Run","detail":"ls","question":{}})",
         "question.question"},
        {&reencode<PermissionMode>, R"("AcceptEdits")", ""},
        {&reencode<PermissionMode>, R"("accept_edits")", ""},
        {&reencode<PermissionMode>, R"("dontAsk")", ""},
        {&reencode<PermissionDecision>, R"("Allow")", ""},
        {&reencode<JobWaiting>, R"({"kind":"job"})", "text"},
        {&reencode<JobWaiting>, R"({"kind":"Job","text":"t"})", "kind"},
        {&reencode<JobMove>, R"({"from":"a","to":"b","why":"limit"})", "date"},
        {&reencode<JobStage>, R"({"id":"work","state":"current"})", "title"},
        {&reencode<JobStage>, R"({"id":"deploy","title":"t","state":"current"})", "id"},
        {&reencode<PullRequestStatus>, R"({"state":"OPEN","base":"dev"})", "checkedAt"},
        {&reencode<XcodeCloud>,
         R"({"head":"h","state":"running","details":"","conflict":false,"checkedAt":"2026-03-01T09:30:00Z",
             "rounds":0,"handedOff":false,"stops":0})",
         "state"},
        {&reencode<ConnectionUse>,
         R"({"job":"j","connection":"c","tool":"t","access":"read","allowed":true,"host":"h",
             "date":"2026-03-01T09:30:00Z"})",
         "secret"},
        {&reencode<ConnectionUse>,
         R"({"job":"j","connection":"c","tool":"t","access":"read","allowed":"yes","secret":"s","host":"h",
             "date":"2026-03-01T09:30:00Z"})",
         "allowed"},
        {&reencode<Review>, R"({"verdict":"rejected","job":"j","agent":"a","account":"c","round":1,
             "date":"2026-03-01T09:30:00Z"})",
         "verdict"},
        {&reencode<PlexumUse>, R"({"calls":{"search":"four"}})", "calls.search"},
        {&reencode<MacCheck::Step>, R"({"name":"build","passed":true})", "seconds"},
        {&reencode<MacCheck::Step>, R"({"name":"test","passed":false,"seconds":3,"failing":[{"test":"T"}]})",
         "failing[0].message"},
        {&reencode<MacCheck::Report>, R"({"passed":true,"steps":[]})", "failures"},
        {&reencode<MacCheck>,
         R"({"id":"k3m9x2q7","job":"j","repo":"r","pr":1,"branch":"b","base":"dev","head":"h","round":1,
             "state":"passed","created":"2026-03-01T09:30:00Z","kind":"linux"})",
         "kind"},
        {&reencode<Outgoing>, R"({"action":7,"repo":"r","id":"abc","date":"2026-03-01T09:30:00Z"})", "action"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(failurePath(c.decode, json(c.input)), c.expected);
    }
}

// An action wraps whatever text it is given instead of choosing from a fixed set. That is why
// "Push" can be read and written back in the first table although it differs from the constant
// push.
TEST(RecordParts, OutgoingActionsStayOpenAndCompareByText)
{
    const auto action = [](const char *raw) { return Outgoing::Action{QString::fromLatin1(raw)}; };
    EXPECT_EQ(action("push"), Outgoing::Action{QString(Outgoing::Action::push)});
    EXPECT_NE(action("Push"), action("push"));
    // Equal actions must have equal hashes, or a lookup in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(action("merge")), qHash(Outgoing::Action{QString(Outgoing::Action::merge)}));
    const auto decoded = fromJson<Outgoing::Action>(json(R"("labelAdded")"));
    EXPECT_EQ(decoded, action("labelAdded"));
}

// Equality looks at the case first and then at its payload. Comparing payloads alone would make
// the end of a turn equal to the end of the run of events, since both hold the same text and flag
// here.
TEST(RecordParts, AgentEventsDifferByCaseEvenWithEqualPayloads)
{
    using E = AgentEvent;
    using Seen = PlexumUse::Seen;
    // Built before the macro is used: the preprocessor splits arguments at commas inside braces,
    // so this expression written directly in EXPECT_NE would not compile.
    const E turnEnded{E::TurnEndedCase{QStringLiteral("s"), false}};
    const E finished{E::FinishedCase{QStringLiteral("s"), false}};
    EXPECT_NE(turnEnded, finished);
    EXPECT_NE(E{E::SessionCase{QStringLiteral("x")}}, E{E::StepCase{QStringLiteral("x")}});
    // The text sits three levels down, so the next two checks show that equality reaches through
    // the nested cases.
    const E search{E::PlexumCase{Seen{Seen::CallCase{QStringLiteral("search")}}}};
    EXPECT_EQ(search, (E{E::PlexumCase{Seen{Seen::CallCase{QStringLiteral("search")}}}}));
    EXPECT_NE(search, (E{E::PlexumCase{Seen{Seen::CallCase{QStringLiteral("stamp")}}}}));
    // Within one case the payload still decides.
    EXPECT_NE(Seen{Seen::ConnectedCase{true}}, Seen{Seen::ConnectedCase{false}});
}

// Known names are matched exactly, in lower case. Anything else comes back as given, including an
// upper-case spelling of a known name and the empty string.
TEST(RecordParts, AgentDisplayNames)
{
    const struct
    {
        const char *agent;
        const char *shown;
    } cases[] = {{"claude", "Claude Code"},
                 {"codex", "Codex"},
                 {"cursor", "Cursor"},
                 {"gemini", "gemini"},
                 {"Codex", "Codex"},
                 {"CLAUDE", "CLAUDE"},
                 {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(agentDisplayName(QString::fromLatin1(c.agent)), QString::fromLatin1(c.shown)) << c.agent;
}

} // namespace
} // namespace talvo
