// The runner's wording of inbox items: read field by field beside the item, by id from a
// list, and the text that puts a teammate's ask to the user.

#include "core/records/inbox/inboxwords.h"
#include "core/records/api/runnermode.h"

#include "recordtesting.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::json;

InboxWords wordsOf(const char *object) { return fromJson<InboxWords>(json(object)); }

// Reading is lenient one field at a time: a value of the wrong type counts as missing and the rest
// of the object still reads.
TEST(InboxWords, ABadFieldLeavesOnlyThatFieldAbsent)
{
    const InboxWords full = wordsOf(R"({"id":"i1","headline":"Merge it?","happened":"CI passed","recommended":1,
        "why":"Green","conversation":"c1","confirm":{"action":"merge","target":"#12","payload":{"words":"ok"}},
        "talvi":{"type":"review_request","fromOwner":"ana","quoted":{"text":"Look at this"}}})");
    // Shows that these fields do read when well formed, so their absence in the cases below comes
    // from the bad value.
    ASSERT_TRUE(full.headline && full.recommended && full.confirm && full.talvi);
    EXPECT_EQ(full.talvi->fromOwner, QStringLiteral("ana"));

    // Each bad field stands beside a good "why", so a case fails if the bad field is kept or if
    // its neighbour is lost. An ask is strict inside: a number as fromOwner or a text as quoted
    // drops the whole ask, not just that part. A confirm without an action goes the same way.
    const struct
    {
        const char *name;
        const char *object;
        InboxWords expected;
    } cases[] = {
        {"number headline", R"({"headline":5,"why":"w"})", {.why = QStringLiteral("w")}},
        {"text recommended", R"({"recommended":"1","why":"w"})", {.why = QStringLiteral("w")}},
        {"ask without type", R"({"talvi":{"fromOwner":"ana"},"why":"w"})", {.why = QStringLiteral("w")}},
        {"ask with number owner", R"({"talvi":{"type":"t","fromOwner":3},"why":"w"})", {.why = QStringLiteral("w")}},
        {"ask quoting a text", R"({"talvi":{"type":"t","quoted":"x"},"why":"w"})", {.why = QStringLiteral("w")}},
        {"confirm without action", R"({"confirm":{"target":"x"},"why":"w"})", {.why = QStringLiteral("w")}},
        {"null everywhere", R"({"headline":null,"confirm":null,"why":"w"})", {.why = QStringLiteral("w")}},
        {"no keys at all", R"({})", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wordsOf(c.object), c.expected) << c.name;

    // The leniency ends at the outermost value, which must be an object.
    EXPECT_THROW(wordsOf(R"(["headline"])"), DecodeError);
}

// Inside a quote the reading is lenient again: the numeric goal is dropped while the text stays,
// and a condition with an unreadable index keeps its note.
TEST(InboxWords, QuotesAndConfirmationsKeepWhatTheyCanRead)
{
    const InboxWords words = wordsOf(R"({"talvi":{"type":"t","quoted":{"text":"Do it","goal":7,
        "choices":["a",2],"acceptance":[{"index":"x","note":"n"}]}},
        "confirm":{"action":"push","payload":{"words":"yes","count":2,"flag":true,"none":null,"list":[]}}})");
    ASSERT_TRUE(words.talvi && words.talvi->quoted);
    const TalviAsk::Quoted &quoted = *words.talvi->quoted;
    EXPECT_EQ(quoted.text, QStringLiteral("Do it"));
    EXPECT_FALSE(quoted.goal);
    EXPECT_FALSE(quoted.choices) << "one element of the wrong kind makes the list unreadable";
    ASSERT_TRUE(quoted.acceptance);
    EXPECT_EQ(quoted.acceptance->at(0), (TalviAsk::Quoted::Condition{std::nullopt, QStringLiteral("n"), std::nullopt}));

    ASSERT_TRUE(words.confirm);
    EXPECT_EQ(words.confirm->target, QString()) << "a missing target reads as empty";
    // Only text values enter the payload; the number, the flag, the null and the list are left out
    // without spoiling the rest.
    EXPECT_EQ(words.confirm->payload, (QMap<QString, QString>{{QStringLiteral("words"), QStringLiteral("yes")}}));

    const auto confirm = [](const char *object) { return fromJson<RunnerConfirm>(json(object)); };
    EXPECT_EQ(confirm(R"({"action":"a","target":4,"payload":{"n":1}})"),
              (RunnerConfirm{QStringLiteral("a"), QString(), QMap<QString, QString>{}}))
        << "a payload without text values is empty, not absent";
    // A payload that is not an object is absent, unlike an object without texts, which gives an
    // empty map.
    EXPECT_EQ(confirm(R"({"action":"a","payload":"x"})").payload, std::nullopt);

    const RunnerConfirm written{QStringLiteral("a"), QStringLiteral("t"), std::nullopt};
    // An absent payload is left out of the JSON, not written as null.
    EXPECT_EQ(test::text(encodeJson(written)), R"({"action":"a","target":"t"})");
    const RunnerConfirm withPayload{QStringLiteral("a"), QString(),
                                    QMap<QString, QString>{{QStringLiteral("k"), QStringLiteral("v")}}};
    EXPECT_EQ(fromJson<RunnerConfirm>(encodeJson(withPayload)), withPayload);
}

// Entries without a text id and elements that are not objects are skipped. For "a", which occurs
// twice, the later entry replaces the earlier one.
TEST(InboxWords, DecodeByIDKeepsTheLastWordsOfEachID)
{
    const QByteArray list = R"([
        {"id":"a","headline":"first"},
        {"headline":"no id"},
        {"id":7,"headline":"number id"},
        "not an object",
        {"id":"b"},
        {"id":"a","headline":"second"}
    ])";
    const auto byID = InboxWords::decodeByID(list);
    // The size is what proves that "b" is present: value() returns default words for a missing key
    // too, so the check on "b" below could not tell.
    EXPECT_EQ(byID.size(), 2);
    EXPECT_EQ(byID.value(QStringLiteral("a")).headline, QStringLiteral("second"));
    EXPECT_EQ(byID.value(QStringLiteral("b")), InboxWords{});

    // Unreadable input gives an empty map and no exception, so a bad answer costs the wording but
    // raises no error, unlike InboxItem::decodeList.
    for (const char *bad : {"", "{not json", R"({"id":"a"})", "null", "[]"})
        EXPECT_TRUE(InboxWords::decodeByID(bad).isEmpty()) << bad;
}

// A headline of white space counts as none, and the fallback is then returned as it is, with its
// own spaces. Only the runner's wording is trimmed.
TEST(InboxWords, HeadlineAndHappenedAreTrimmed)
{
    const QString fallback = QStringLiteral("  Item title ");
    EXPECT_EQ((InboxWords{.headline = QStringLiteral("   ")}).headlineOr(fallback), fallback);
    EXPECT_EQ((InboxWords{}).headlineOr(fallback), fallback);
    EXPECT_EQ((InboxWords{.headline = QStringLiteral("\n Ship it \t")}).headlineOr(fallback),
              QStringLiteral("Ship it"));
    EXPECT_EQ((InboxWords{.happened = QStringLiteral(" \n")}).happenedText(), std::nullopt);
    EXPECT_EQ((InboxWords{.happened = QStringLiteral(" Done. ")}).happenedText(), QStringLiteral("Done."));
}

// The parts come in a fixed order, whatever the order of the keys: text, goal, title, summary,
// then conditions, then choices, with a blank line between them. Parts are trimmed and blank ones
// dropped; if nothing is left there is no prompt at all.
TEST(TalviAsk, PromptText)
{
    // A condition's number is its index plus one, or else its place in the list: index 4 gives
    // "Condition 5". The blank third entry is dropped but still counts, so the fourth is
    // "Condition 4", once for its note and once for its text. For index 9223372036854775807 the
    // sum no longer fits in a qint64, so it must not be added in that type.
    const struct
    {
        const char *name;
        const char *ask;
        std::optional<QString> expected;
    } cases[] = {
        {"no quote", R"({"type":"review_request"})", std::nullopt},
        {"only blank text", R"({"type":"t","quoted":{"text":"  \n "}})", std::nullopt},
        {"heads in text, goal, title, summary order",
         R"({"type":"t","quoted":{"summary":"S","title":" T ","goal":"G","text":"X"}})",
         QStringLiteral("X\n\nG\n\nT\n\nS")},
        {"conditions numbered by index, else position",
         R"({"type":"t","quoted":{"acceptance":[{"note":"first note"},{"index":4,"text":"by index"},
            {"note":" "},{"note":"N","text":"T"}]}})",
         QStringLiteral("Condition 1: first note\n\nCondition 5: by index\n\nCondition 4: N\n\nCondition 4: T")},
        {"largest index", R"({"type":"t","quoted":{"acceptance":[{"index":9223372036854775807,"text":"x"}]}})",
         QStringLiteral("Condition 9223372036854775808: x")},
        {"empty choices dropped", R"({"type":"t","quoted":{"choices":["Yes"," ","No "]}})",
         QStringLiteral("Their choices: Yes \u00b7 No")},
        {"all parts", R"({"type":"t","quoted":{"goal":"G","choices":["A"],"acceptance":[{"text":"C"}]}})",
         QStringLiteral("G\n\nCondition 1: C\n\nTheir choices: A")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fromJson<TalviAsk>(json(c.ask)).promptText(), c.expected) << c.name;

    // Not the same set as the types that give an inbox item its kind: "run_request" is rewritten
    // to start there, yet is not a known type here.
    EXPECT_TRUE(TalviAsk::isKnownType(u"host_approval"));
    EXPECT_FALSE(TalviAsk::isKnownType(u"run_request"));
}

TEST(RunnerMode, RawTextsAreExact)
{
    EXPECT_EQ(enumFromRaw<RunnerMode>(u"acceptEdits"), RunnerMode::acceptEdits);
    for (const char16_t *other : {u"AcceptEdits", u"accept_edits", u"Ask", u""})
        EXPECT_EQ(enumFromRaw<RunnerMode>(other), std::nullopt);
    // Pins the full set and its order, so adding or moving a mode means changing this list as
    // well.
    const auto all = allCases<RunnerMode>();
    EXPECT_EQ(QList<RunnerMode>(all.begin(), all.end()),
              (QList<RunnerMode>{RunnerMode::ask, RunnerMode::acceptEdits, RunnerMode::plan, RunnerMode::bypass,
                                 RunnerMode::sandbox}));
    EXPECT_THROW(fromJson<RunnerMode>(json(R"("auto")")), DecodeError);
}

// "words" comes before "answer", and a blank "words" falls through to it. The result is trimmed,
// and other keys are ignored. An absent payload and an empty one both give no words.
TEST(RunnerConfirm, PayloadWords)
{
    using Payload = QMap<QString, QString>;
    const struct
    {
        std::optional<Payload> payload;
        std::optional<QString> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {Payload{}, std::nullopt},
        {Payload{{QStringLiteral("words"), QStringLiteral(" ship it ")},
                 {QStringLiteral("answer"), QStringLiteral("no")}},
         QStringLiteral("ship it")},
        {Payload{{QStringLiteral("words"), QStringLiteral("  ")}, {QStringLiteral("answer"), QStringLiteral("Yes")}},
         QStringLiteral("Yes")},
        {Payload{{QStringLiteral("other"), QStringLiteral("x")}}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunnerConfirm::payloadWords(c.payload), c.expected);
}

} // namespace
} // namespace talvo
