// The extras the runner sends in each job object beside the job record: every field read
// on its own, the job's facts from the same object, and the lists keyed by job id.

#include "core/records/api/jobextras.h"
#include "core/records/api/runnermode.h"

#include "apitesting.h"
#include "recordtesting.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::edited;
using test::json;

// A job object with every extra set, beside a few keys of the job record itself.
const char *const fullJob = R"json({
    "id": "j1", "status": "running", "agent": "claude", "request": "Fix it",
    "mode": "plan",
    "permission": {"id": "p1", "tool": "Bash", "title": "Run tests", "detail": "npm test",
                   "rule": "Bash(npm test)", "always": "Always allow npm test"},
    "question": {"text": "Which one?", "options": ["A", "B"], "recommended": 1},
    "conversation": "c1", "turn": "t1",
    "artifacts": [{"id": "a1", "version": 2}],
    "routine": {"id": "r1", "name": "Nightly"},
    "teammates": {"prs": [{"number": 4, "author": "ana", "files": ["a.swift"]}]},
    "plexum": {"connected": true, "calls": {"search": 2}, "saved": ["s1"]},
    "context": "Read the upload code first",
    "archived": "2026-03-01T10:00:00Z",
    "runsOn": {"talvi": "mac-2", "owner": "ana"}
})json";

// Decodes one job object. It throws DecodeError when the object has no text id, while other fields
// that cannot be read come back unset.
RunnerJobExtras extrasOf(const QJsonValue &job) { return fromJson<RunnerJobExtras>(job); }

TEST(RunnerJobExtras, ReadsEveryExtraOfAJobObject)
{
    const RunnerJobExtras extras = extrasOf(json(fullJob));
    EXPECT_EQ(extras.id, QStringLiteral("j1"));
    EXPECT_EQ(extras.mode, QStringLiteral("plan"));
    // This assertion, like those for question and facts, ends the test before the dereference that
    // follows it.
    ASSERT_TRUE(extras.permission);
    EXPECT_EQ(extras.permission->always, QStringLiteral("Always allow npm test"));
    ASSERT_TRUE(extras.question);
    EXPECT_EQ(extras.question->recommended, 1);
    EXPECT_EQ(extras.conversation, QStringLiteral("c1"));
    EXPECT_EQ(extras.turn, QStringLiteral("t1"));
    // The parentheses around the expected list keep its commas from being taken as separators
    // between macro arguments.
    EXPECT_EQ(extras.artifacts, (QList<ArtifactRef>{{QStringLiteral("a1"), 2}}));
    EXPECT_EQ(extras.routine->name, QStringLiteral("Nightly"));
    EXPECT_EQ(extras.teammates->prs.at(0).author, QStringLiteral("ana"));
    EXPECT_EQ(extras.plexum->saved, QList<QString>{QStringLiteral("s1")});
    ASSERT_TRUE(extras.facts);
    // The context key sits at the top level of the job object, yet it is reached through facts,
    // which is decoded from that same object.
    EXPECT_EQ(extras.facts->context, QStringLiteral("Read the upload code first"));
    EXPECT_EQ(extras.archived, test::utc(2026, 3, 1, 10));
    EXPECT_EQ(extras.runsOn, (RunnerJobExtras::RunsOnMac{QStringLiteral("mac-2"), QStringLiteral("ana")}));
}

TEST(RunnerJobExtras, AnUndecodableExtraReadsAsAbsent)
{
    const QJsonValue full = json(fullJob);
    const RunnerJobExtras expected = extrasOf(full);
    // Each row damages one key of the full job. Where the path has two parts the fault lies inside
    // a nested object, and the whole outer field is lost: a permission without its title, or with
    // a question that is a number, is no permission at all. A list behaves the same way, so one
    // text among the artifacts drops them all. A date has to be a readable text, so a number under
    // archived does not count.
    const struct
    {
        const char *path;
        const char *value; // nullptr removes the key
    } cases[] = {
        {"mode", "3"},
        {"permission.title", nullptr},
        {"permission.question", R"({"question": 5})"},
        {"question", R"("Which one?")"},
        {"conversation", "[]"},
        {"turn", "{}"},
        {"artifacts", R"([{"id": "a1", "version": 2}, "a2"])"},
        {"routine", R"({"id": "r1"})"},
        {"teammates", R"({"prs": "none"})"},
        {"archived", "1700000000"},
        {"archived", R"("yesterday")"},
        {"runsOn.owner", nullptr},
    };
    for (const auto &c : cases) {
        const QString path = QString::fromLatin1(c.path);
        // Takes the part before the first dot, so "runsOn.owner" gives "runsOn", the field
        // expected to be missing as a whole.
        const QString key = path.section(u'.', 0, 0);
        // A removed key is passed on as no value, which differs from passing a JSON null.
        const auto value = c.value ? std::optional<QJsonValue>(json(c.value)) : std::nullopt;
        // The constant full job is the starting point of every row, so damage from one row does
        // not reach the next.
        const RunnerJobExtras read = extrasOf(edited(full, c.path, value));

        // Only the field of the edited key is gone; every other one reads as before.
        RunnerJobExtras want = expected;
        // For each row exactly one of these branches applies. A new row with another top-level key
        // needs its own branch, or the test will expect that edit to change nothing. There is none
        // for plexum, since its report falls back to an empty one instead of becoming absent.
        if (key == u"mode")
            want.mode.reset();
        if (key == u"permission")
            want.permission.reset();
        if (key == u"question")
            want.question.reset();
        if (key == u"conversation")
            want.conversation.reset();
        if (key == u"turn")
            want.turn.reset();
        if (key == u"artifacts")
            want.artifacts.reset();
        if (key == u"routine")
            want.routine.reset();
        if (key == u"teammates")
            want.teammates.reset();
        if (key == u"archived")
            want.archived.reset();
        if (key == u"runsOn")
            want.runsOn.reset();
        // The whole record is compared, so a fault that spills over into a neighbouring field is
        // caught as well as one that is not dropped.
        EXPECT_EQ(read, want) << c.path << " = " << (c.value ? c.value : "(removed)");
    }
}

TEST(RunnerJobExtras, OnlyAnObjectWithATextIDReads)
{
    // The id is the one strict field: without it, or with a number in its place, the decode fails,
    // just as it does for a value that is no object.
    for (const char *bad : {R"({"mode": "plan"})", R"({"id": 7})", R"(["j1"])", "null"})
        EXPECT_THROW(extrasOf(json(bad)), DecodeError) << bad;
    // Everything but the id stays unset, which the designated initializer leaves at its defaults.
    EXPECT_EQ(extrasOf(json(R"({"id": "j1"})")), RunnerJobExtras{.id = QStringLiteral("j1")});
}

TEST(RunnerJobExtras, FactsAndModesStayAsTheRunnerSentThem)
{
    // A job with none of the facts keys has no facts, not an empty set of them.
    EXPECT_EQ(extrasOf(json(R"({"id": "j1"})")).facts, std::nullopt);
    // A facts key of the wrong type counts as missing, so with no other facts key present the
    // result is still no facts.
    EXPECT_EQ(extrasOf(json(R"({"id": "j1", "context": 5})")).facts, std::nullopt);
    const auto onlyContext = extrasOf(json(R"({"id": "j1", "context": "ctx"})")).facts;
    ASSERT_TRUE(onlyContext);
    EXPECT_EQ(*onlyContext, JobFacts{.context = QStringLiteral("ctx")});

    // A word that is no mode of ours stays as text; only the caller's conversion drops it.
    const auto extras = extrasOf(json(R"({"id": "j1", "mode": "yolo"})"));
    EXPECT_EQ(extras.mode, QStringLiteral("yolo"));
    EXPECT_EQ(enumFromRaw<RunnerMode>(*extras.mode), std::nullopt);

    // The Plexum report itself never fails: a text reads as an empty report.
    EXPECT_EQ(extrasOf(json(R"({"id": "j1", "plexum": "off"})")).plexum, PlexumJobReport{});
}

TEST(RunnerJobExtras, DecodeByIDKeepsTheLastExtrasOfEachID)
{
    // Of these six entries three count. The one without an id, the one with a number as id and the
    // bare text are skipped without failing the list. Entry b stays although its mode is
    // unreadable, and the second a replaces the first.
    const QByteArray list = R"([
        {"id": "a", "mode": "ask"},
        {"mode": "plan"},
        {"id": 3, "mode": "plan"},
        "j9",
        {"id": "b", "mode": 4},
        {"id": "a", "mode": "bypass"}
    ])";
    const auto byID = RunnerJobExtras::decodeByID(list);
    EXPECT_EQ(byID.size(), 2);
    EXPECT_EQ(byID.value(QStringLiteral("a")).mode, QStringLiteral("bypass"));
    // A default record has an empty id, so finding "b" here also proves that the entry exists and
    // was not just made up by value().
    EXPECT_EQ(byID.value(QStringLiteral("b")), RunnerJobExtras{.id = QStringLiteral("b")});

    // Input that is not a JSON array gives an empty result and no exception, so callers cannot
    // tell it from a list without jobs.
    for (const char *bad : {"", "not json", R"({"id": "a"})", "[]"})
        EXPECT_TRUE(RunnerJobExtras::decodeByID(bad).isEmpty()) << bad;
}

// Here a wrong type under an optional key fails the whole record, in contrast to RunnerJobExtras,
// which catches that failure and leaves its permission unset.
TEST(RunnerPermission, IsStrictAndWritesOnlyWhatItHas)
{
    const RunnerPermission bare{.id = QStringLiteral("p1"), .title = QStringLiteral("Run tests")};
    // Unset fields are left out of the JSON and not written as null.
    EXPECT_EQ(test::text(encodeJson(bare)), R"({"id":"p1","title":"Run tests"})");

    // The values are given by position: id, tool, title, detail, rule, always and the question
    // asked. Reordering the fields of RunnerPermission would silently shift these texts, as most
    // share a type.
    const RunnerPermission full{QStringLiteral("p1"),
                                QStringLiteral("Bash"),
                                QStringLiteral("Run tests"),
                                QStringLiteral("npm test"),
                                QStringLiteral("Bash(npm *)"),
                                QStringLiteral("Always"),
                                RunnerPermission::Asked{QStringLiteral("Which?")}};
    EXPECT_EQ(fromJson<RunnerPermission>(encodeJson(full)), full);
    // The question is an object with a key of the same name inside it, so the text sits two levels
    // deep.
    EXPECT_EQ(test::text(encodeJson(full).toObject().value(QStringLiteral("question"))), R"({"question":"Which?"})");

    // A key the record does not know is ignored.
    EXPECT_EQ(fromJson<RunnerPermission>(json(R"({"id":"p1","title":"Run tests","extra":1})")), bare);
    // The failure names the key at fault, whether it is missing, as here, or has the wrong type,
    // as in the next check.
    EXPECT_EQ(test::decodeFailure<RunnerPermission>(json(R"({"id":"p1"})")), "title");
    EXPECT_EQ(test::decodeFailure<RunnerPermission>(json(R"({"id":"p1","title":"t","tool":2})")), "tool");

    EXPECT_EQ(enumFromRaw<RunnerPermission::Decision>(u"always"), RunnerPermission::Decision::always);
    // Raw values match by exact text, so a capital letter is enough to find no decision.
    EXPECT_EQ(enumFromRaw<RunnerPermission::Decision>(u"Allow"), std::nullopt);
}

TEST(PlexumJobReport, ReadsKeyByKeyAndFallsBackToStampedSessions)
{
    const auto report = [](const char *object) { return fromJson<PlexumJobReport>(json(object)); };
    EXPECT_EQ(report(R"({"saved": [], "stamps": {"sessions": ["s2"]}})").saved, QList<QString>())
        << "an empty saved list is still a list";
    // One number makes the saved list unreadable, and an unreadable list is treated like a missing
    // one: the sessions under stamps take its place. The empty list above was readable, so it did
    // not fall back.
    EXPECT_EQ(report(R"({"saved": [1], "stamps": {"sessions": ["s2"]}})").saved, QList<QString>{QStringLiteral("s2")});
    // A text where a count belongs drops the calls, while context from the same object is kept.
    EXPECT_EQ(report(R"({"calls": {"a": "x"}, "context": true})"), (PlexumJobReport{.context = true}));
    EXPECT_EQ(report(R"({"gaps": {"missing": ["m", 2], "noResults": ["q"], "failed": [{"tool": "t"}]}})").gaps,
              (PlexumJobReport::Gaps{.noResults = {QStringLiteral("q")}}))
        << "one bad element empties its whole list";
    // Gaps of the wrong type read as empty gaps, and the key beside them is still read.
    EXPECT_EQ(report(R"({"gaps": "none", "unreachable": "down"})"),
              (PlexumJobReport{.unreachable = QStringLiteral("down")}));
    EXPECT_EQ(report("[1]"), PlexumJobReport{});

    // The fallback is settled while reading: the sessions from stamps are written under saved, and
    // stamps itself does not come back. A connected value of false is written too, because it was
    // set and is not the same as absent.
    const PlexumJobReport written = report(R"({"connected": false, "calls": {"s": 1}, "stamps": {"sessions": ["x"]}})");
    EXPECT_EQ(test::text(encodeJson(written)), R"({"calls":{"s":1},"connected":false,"saved":["x"]})");
}

} // namespace
} // namespace talvo
