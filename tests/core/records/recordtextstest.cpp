/*
 * Checks short English texts and small decisions made from records: sentences for outgoing
 * actions, when a review gives up and what it then says, cancel phrases, answered questions,
 * overlapping pull requests, share titles and decision kinds. The functions under test get their
 * whole input as arguments, so the tests share no state and can run in any order. Most are tables
 * whose rows pin one rule each, often a boundary such as the last round before giving up.
 */
#include "core/records/outgoingsentence.h"
#include "core/records/reviewrules.h"
#include "core/records/teamtexts.h"
#include "core/records/turntext.h"

#include "jobfixture.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace test;

TEST(RecordTexts, OutgoingSentences)
{
    // A full hash of 40 digits, of which a push sentence keeps the first seven, 9fceb02.
    const QString hash = QStringLiteral("9fceb02d0ae598e95dc970b74767f19372d61af8");
    const struct
    {
        // Matching is case-sensitive. "Push" and "labelAdded" have no sentence of their own and
        // fall back to the action's name followed by the whole id, so the hash isn't shortened
        // there.
        const char *action;
        // A push counts seven characters as a reader sees them, not code units: the family emoji,
        // joined from several code points, counts as one and leaves room for the six letters
        // abcdef. An id that is shorter, such as abc, stays whole.
        QString id;
        // If it is absent, push and merge sentences say "its branch" instead of a name.
        std::optional<QString> branch;
        QString expected;
    } cases[] = {
        {"push", hash, std::nullopt, QStringLiteral("Pushed 9fceb02 to its branch in acme/web")},
        {"push", QStringLiteral("abc"), QStringLiteral("talvo/x"), QStringLiteral("Pushed abc to talvo/x in acme/web")},
        {"push", QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467abcdefgh"), QStringLiteral("b"),
         QStringLiteral("Pushed \U0001F469\u200D\U0001F469\u200D\U0001F467abcdef to b in acme/web")},
        {"pullRequest", QStringLiteral("#12"), {}, QStringLiteral("Opened pull request #12")},
        {"pullRequestEdit", QStringLiteral("#12"), {}, QStringLiteral("Updated the description of #12")},
        {"comment", QStringLiteral("c-1"), {}, QStringLiteral("Commented c-1")},
        {"checkRun", QStringLiteral("r-1"), {}, QStringLiteral("Posted the check r-1")},
        {"merge", QStringLiteral("#12"), QStringLiteral("talvo/x"),
         QStringLiteral("Squash-merged #12 into dev and deleted talvo/x")},
        {"merge", QStringLiteral("#12"), {}, QStringLiteral("Squash-merged #12 into dev and deleted its branch")},
        {"issue", QStringLiteral("#7"), {}, QStringLiteral("Filed issue #7")},
        {"Push", hash, QStringLiteral("b"), QStringLiteral("Push ") + hash},
        {"labelAdded", QStringLiteral("bug"), {}, QStringLiteral("labelAdded bug")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        // The merge sentences name dev although no value given here does.
        const Outgoing entry{{QString::fromUtf8(c.action)}, QStringLiteral("acme/web"), c.id, c.branch, at(10)};
        EXPECT_EQ(sentence(entry), c.expected);
    }
}

TEST(RecordTexts, ReviewGivesUpAndHandsOver)
{
    // This text goes with repeated being true, whatever the verdict, round or policy: even the
    // approved row expects it. The other rows expect the text that counts the rounds.
    const QString blocker = QStringLiteral("Talvo's review found a blocker it asked to fix before. Take it from here.");
    const struct
    {
        const char *name;
        // An approved review doesn't give up, even in round 9 with repeated set to true.
        Review::Verdict verdict;
        qint64 round;
        // Under policy 2 the round decides and repeated has no say: rounds 2 and 3 go on although
        // it is true, and round 5 gives up although it is false. The limit is therefore round 4.
        std::optional<qint64> policy;
        // Without policy 2, a value here decides alone: false goes on even in round 7, and true
        // gives up in round 1. Only if it is absent does the round count, with 1 going on and 2
        // giving up.
        std::optional<bool> repeated;
        bool gaveUp;
        QString handOff;
    } cases[] = {
        {"approved never gives up", Review::Verdict::approved, 9, {}, true, false, blocker},
        {"round 1",
         Review::Verdict::changesRequested,
         1,
         {},
         {},
         false,
         QStringLiteral("Talvo requested changes 1 times. Take it from here.")},
        {"round 2",
         Review::Verdict::changesRequested,
         2,
         {},
         {},
         true,
         QStringLiteral("Talvo requested changes 2 times. Take it from here.")},
        {"repeated false keeps going", Review::Verdict::changesRequested, 7, 1, false, false,
         QStringLiteral("Talvo requested changes 7 times. Take it from here.")},
        {"repeated true gives up at once", Review::Verdict::changesRequested, 1, {}, true, true, blocker},
        {"policy 2, round 3, repeated", Review::Verdict::changesRequested, 3, 2, true, false, blocker},
        {"policy 2, round 2, repeated", Review::Verdict::changesRequested, 2, 2, true, false, blocker},
        {"policy 2, round 4",
         Review::Verdict::changesRequested,
         4,
         2,
         {},
         true,
         QStringLiteral("Talvo requested changes 4 times. Take it from here.")},
        {"policy 2, round 5, not repeated", Review::Verdict::changesRequested, 5, 2, false, true,
         QStringLiteral("Talvo requested changes 5 times. Take it from here.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Review r = review(c.verdict, c.round);
        // Both optionals are assigned even when the row leaves them empty, so nothing set by
        // review() can affect the case.
        r.policyVersion = c.policy;
        r.repeated = c.repeated;
        EXPECT_EQ(gaveUp(r), c.gaveUp);
        EXPECT_EQ(handOffText(r), c.handOff);
    }
}

TEST(RecordTexts, CancelPhrases)
{
    const struct
    {
        // The text is lowercased and split into words before it is compared, so "STOP!!!" becomes
        // stop and "never-mind" becomes never mind. Digits separate words too, which leaves just
        // stop of "stop 2". The whole phrase has to match: "stop it" and "nevermind me" contain a
        // cancel phrase but don't cancel.
        QString text;
        bool cancels;
    } cases[] = {
        {QStringLiteral("Never mind."), true},
        {QStringLiteral("  STOP!!! "), true},
        {QStringLiteral("never-mind"), true},
        {QStringLiteral("No, wait"), true},
        {QStringLiteral("Cancel that!"), true},
        {QStringLiteral("leave it\u2026"), true},
        {QStringLiteral("stop 2"), true},
        {QStringLiteral("\tforget\nit"), true},
        {QStringLiteral("NOTHING"), true},
        {QStringLiteral("stop it"), false},
        {QStringLiteral("wait what"), false},
        {QStringLiteral("nevermind me"), false},
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("st\u00f6p"), false}, // a letter outside a to z splits the word
        {QStringLiteral("stop\u0301"), false}, // a combining mark joins its letter, which is then no letter
        {QStringLiteral("cancel\u00a0that"), true}, // a non-breaking space is a separator
        {QStringLiteral("don\u2019t"), false},
        {QStringLiteral("'stop'"), false}, // the ASCII apostrophe is kept
        {QStringLiteral("\u2019stop\u2019"), true}, // the typographic one is a separator
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(isCancelPhrase(c.text), c.cancels);
    }
}

TEST(RecordTexts, AnsweredQuestion)
{
    EXPECT_EQ(answeredQuestionText(QStringLiteral("Sure"), QStringLiteral("Which repo?"), QStringLiteral("the app")),
              QStringLiteral("Sure\n\n(Talvo asked: Which repo? The user answered: the app)"));
    // The parts are inserted untrimmed, and empty ones are not skipped: the blank lines stay at
    // the start and the answer's label stays at the end.
    EXPECT_EQ(answeredQuestionText(QString(), QStringLiteral(" Q "), QString()),
              QStringLiteral("\n\n(Talvo asked:  Q  The user answered: )"));
}

// clashText accepts a list of this type, which is declared only here, so it has to be a template
// that reads the members by name. Renaming a member breaks the call.
struct TeammatePR
{
    qint64 number = 0;
    QString author;
    QList<QString> files;
    // Absent and empty both mean no clash: ann has no list and bob an empty one, and together they
    // still read "Also changed".
    std::optional<QList<QString>> clash;
};

TEST(RecordTexts, ClashText)
{
    const TeammatePR ann{12, QStringLiteral("ann"), {QStringLiteral("a.swift"), QStringLiteral("b.swift")}, {}};
    const TeammatePR bob{
        7, QStringLiteral("bob"), {QStringLiteral("b.swift"), QStringLiteral("c.swift")}, QList<QString>{}};
    // The only one with a clash, which is enough to change the opening for the whole list to "Same
    // code changed".
    const TeammatePR cy{30,
                        QStringLiteral("cy"),
                        {QStringLiteral("d.swift"), QStringLiteral("e.swift")},
                        QList<QString>{QStringLiteral("Uploader.retry()")}};
    const struct
    {
        const char *name;
        // Files are merged in the order first seen, without duplicates. For ann, bob and cy that
        // gives a, b, c, d and e, of which three are named and the other 2 counted. Pull requests
        // are not merged, so ann and bob appear twice in the last row.
        QList<TeammatePR> prs;
        // An empty list gives no text, not an empty one.
        std::optional<QString> expected;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"one", {ann}, QStringLiteral("Also changed in @ann's #12 (a.swift, b.swift)")},
        {"two, three files with a duplicate dropped",
         {ann, bob},
         QStringLiteral("Also changed in @ann's #12 and @bob's #7 (a.swift, b.swift, c.swift)")},
        {"three, five files, one clash",
         {ann, bob, cy},
         QStringLiteral("Same code changed in @ann's #12, @bob's #7 and @cy's #30 (a.swift, b.swift, c.swift and 2 "
                        "more)")},
        {"four",
         {ann, bob, ann, bob},
         QStringLiteral("Also changed in @ann's #12, @bob's #7, @ann's #12 and @bob's #7 (a.swift, b.swift, c.swift)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clashText(c.prs), c.expected);
    }
}

TEST(RecordTexts, ShareTitleAndDecisionKind)
{
    EXPECT_EQ(shareTitle(QStringLiteral("ann"), QStringLiteral("work")), QStringLiteral("Ann\u2019s work"));
    // Capitalising the first letter works beyond ASCII.
    EXPECT_EQ(shareTitle(QStringLiteral("\u00f8ystein"), QStringLiteral("max")),
              QStringLiteral("\u00d8ystein\u2019s max"));
    // An empty name has no first letter to raise, so the title starts with the apostrophe.
    EXPECT_EQ(shareTitle(QString(), QStringLiteral("max")), QStringLiteral("\u2019s max"));

    const struct
    {
        // Outranks the ask type: the first two rows differ only in this flag.
        bool confirms;
        // "review_request" and "host_approval" become the kind themselves. With "question" or no
        // type, the kind passed as the first argument stays.
        std::optional<QString> askType;
        const char *expected;
    } cases[] = {
        {true, QStringLiteral("review_request"), "confirm"},
        {false, QStringLiteral("review_request"), "review_request"},
        {false, QStringLiteral("host_approval"), "host_approval"},
        {false, QStringLiteral("question"), "agentQuestion"},
        {false, std::nullopt, "agentQuestion"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(decisionKind(QStringLiteral("agentQuestion"), c.confirms, c.askType), QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace talvo
