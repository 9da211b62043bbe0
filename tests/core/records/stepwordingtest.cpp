/*
 * Checks the words shown for the steps of a turn: the line for a single step, the summary of many,
 * and when a group of steps counts as settled. The steps come from one builder, which fills in
 * just the fields a case is about. Single lines run as a parameterised suite with one named test
 * per row, while summaries and settling are checked on lists built in place.
 */
#include "core/records/conversation/stepwording.h"

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

TurnStep step(std::optional<QString> tool, std::optional<QString> detail = std::nullopt, QString text = {},
              TurnStep::State state = TurnStep::State::done)
{
    TurnStep made;
    made.turn = u"t"_s;
    // The action follows the tool: a step made without a tool name has no action either, which
    // stands for a step that is no tool call.
    made.action = tool ? std::optional(u"tool"_s) : std::nullopt;
    made.tool = tool;
    made.detail = detail;
    made.text = text;
    made.state = state;
    return made;
}

struct WordingCase
{
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char *name;
    TurnStep step;
    StepWords::Line line;
};

class StepWordingTable : public testing::TestWithParam<WordingCase>
{ };

TEST_P(StepWordingTable, WordsOneStep) { EXPECT_EQ(StepWords::wording(GetParam().step), GetParam().line); }

// An unknown tool falls back to the step's text, then to its detail, then to "Working". "Read"
// with a capital counts as unknown, so its text "Peeking" wins over the detail "x". Details are
// trimmed, and one of blanks alone counts as none. A fetched address is cut down to its host, and
// a detail that is no address is shown as it is.
const WordingCase wordingCases[] = {
    {"ReadTrimsItsObject", step(u"read"_s, u"  notes.md \n"_s), {u"Reading"_s, u"notes.md"_s}},
    {"ReadOfBlanksHasNoObject", step(u"read"_s, u"   "_s), {u"Reading"_s, std::nullopt}},
    {"WebSearchQuotes",
     step(u"web_search"_s, u"release notes"_s),
     {u"Searching the web for \u201crelease notes\u201d"_s, std::nullopt}},
    {"WebSearchBare", step(u"web_search"_s), {u"Searching the web"_s, std::nullopt}},
    {"WebFetchShowsTheHost",
     step(u"web_fetch"_s, u"https://docs.example.org/a/b?c=d"_s),
     {u"Reading"_s, u"docs.example.org"_s}},
    {"WebFetchNotAURL", step(u"web_fetch"_s, u"some page"_s), {u"Reading"_s, u"some page"_s}},
    {"WebFetchBare", step(u"web_fetch"_s), {u"Reading"_s, std::nullopt}},
    {"ToolNamesAreCaseSensitive", step(u"Read"_s, u"x"_s, u"Peeking"_s), {u"Peeking"_s, std::nullopt}},
    {"UnknownFallsToDetail", step(u"mystery"_s, u" it "_s), {u"it"_s, std::nullopt}},
    {"NothingIsWorking", step(std::nullopt), {u"Working"_s, std::nullopt}},
    {"Inbox", step(u"talvo_inbox"_s, u"x"_s), {u"Checking the inbox"_s, std::nullopt}},
    {"Bash", step(u"bash"_s, u"make test"_s), {u"Running"_s, u"make test"_s}},
};

INSTANTIATE_TEST_SUITE_P(Cases, StepWordingTable, testing::ValuesIn(wordingCases),
                         [](const testing::TestParamInfo<WordingCase> &info) { return info.param.name; });

TEST(StepWords, SummarisesInTableOrderWithFailures)
{
    const auto many = [](const QString &tool, int n, TurnStep::State state = TurnStep::State::done) {
        // Fills the list with n copies of one step, so they differ in nothing, index included.
        return QList<TurnStep>(n, step(tool, {}, {}, state));
    };
    // The inbox step and the step without a tool have no phrase of their own here, so they are
    // counted together as "took 2 steps".
    EXPECT_EQ(StepWords::summary(many(u"read"_s, 3) + many(u"bash"_s, 1) + many(u"talvo_inbox"_s, 1)
                                 + QList<TurnStep>{step(std::nullopt)}),
              u"Read 3 files, ran a command, took 2 steps"_s);
    EXPECT_EQ(StepWords::summary(many(u"search"_s, 2) + many(u"web_fetch"_s, 1)),
              u"Searched 2 times, searched the web"_s);
    // Searches and fetches share one phrase without a count, so three steps still read as a single
    // mention.
    EXPECT_EQ(StepWords::summary(many(u"web_search"_s, 1) + many(u"web_fetch"_s, 2)), u"Searched the web"_s);
    // Failed steps still count among the commands run, and the failures are added at the end.
    EXPECT_EQ(StepWords::summary(many(u"bash"_s, 2, TurnStep::State::failed)), u"Ran 2 commands \u00b7 2 failed"_s);
    EXPECT_EQ(StepWords::summary(many(u"read"_s, 1) + many(u"write"_s, 1) + many(u"talvo_inbox"_s, 1)),
              u"Read a file, wrote a file, took a step"_s);
    EXPECT_EQ(StepWords::summary({}), QString());
}

TEST(StepWords, SettlesOnWordsOrWhenNothingRuns)
{
    const TurnStep running = step(u"read"_s, {}, {}, TurnStep::State::running);
    const QList<TurnStep> five(5, running);
    // The flag says whether words have arrived. Without them, steps still running keep the group
    // unsettled.
    EXPECT_FALSE(StepWords::settled(five, false));
    EXPECT_TRUE(StepWords::settled(five, true));
    EXPECT_TRUE(StepWords::settled({}, false));
    EXPECT_TRUE(StepWords::settled({step(u"read"_s)}, false));
    QList<TurnStep> numbered;
    // The steps are otherwise identical, so the index is what shows which ones were kept.
    for (int i = 0; i < 5; ++i) {
        numbered.append(running);
        numbered.last().index = i;
    }
    const QList<TurnStep> recent = StepWords::recent(numbered);
    ASSERT_EQ(recent.size(), 4);
    // Of indexes 0 to 4 the last four remain, so the list starts at 1 and keeps its order.
    EXPECT_EQ(recent.first().index, 1);
}

} // namespace
} // namespace talvo::test
