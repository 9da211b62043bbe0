/*
 * Checks the text rules behind the alerts: cutting to a length, dropping blank lines, finding
 * hidden characters and judging whether a text fits the banner. The tests call static functions of
 * Alert with tables of strings and share no state. The last one runs two of these tests and the
 * whole of AlertTest again in a process without a GUI.
 */
#include "core/feed/alert.h"

#include "support/coreonlyhost.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The limit includes the ellipsis: 201 letters become 199 plus one. In the last row 198 letters,
// an accented e, x and y make 201 characters; the cut falls after the 199th, the e with its mark,
// though that takes two UTF-16 units.
TEST(AlertTextTest, TruncatedCountsUserPerceivedCharactersAfterTrimming)
{
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // one character, four UTF-16 units
    const struct
    {
        const char *name;
        QString text;
        QString expected;
    } cases[] = {
        {"exactly 200 stays whole", QStringLiteral("  ") + QString(200, u'a') + QStringLiteral("\n"),
         QString(200, u'a')},
        {"201 becomes 199 and an ellipsis", QString(201, u'a'), QString(199, u'a') + QChar(0x2026)},
        {"emoji count once", thumb.repeated(201), thumb.repeated(199) + QChar(0x2026)},
        {"a combining mark stays with its letter", QString(198, u'a') + QStringLiteral("e\u0301xy"),
         QString(198, u'a') + QStringLiteral("e\u0301") + QChar(0x2026)},
    };
    for (const auto &test : cases)
        EXPECT_EQ(Alert::truncated(test.text, 200), test.expected) << test.name;
}

// A carriage return followed by a line feed is one break, not two, and whatever break came in, the
// kept lines are joined with a line feed.
TEST(AlertTextTest, WithoutBlankLinesDropsBlankLinesAndKeepsTheOthersAsTheyAre)
{
    const struct
    {
        const char *name;
        QString text;
        QString expected;
    } cases[] = {
        {"blank lines go", QStringLiteral("a\n\n \t \nb"), QStringLiteral("a\nb")},
        {"kept lines keep their spaces", QStringLiteral("  a \nb"), QStringLiteral("  a \nb")},
        {"every line break splits", QStringLiteral("a\r\nb\rc\u2028d\u0085e\vf"), QStringLiteral("a\nb\nc\nd\ne\nf")},
        {"a no-break space is blank", QStringLiteral("a\n\u00a0\u3000\nb"), QStringLiteral("a\nb")},
        {"an invisible character is not blank", QStringLiteral("a\n\u200b"), QStringLiteral("a\n\u200b")},
        {"nothing but blanks", QStringLiteral("\n \n"), QString()},
    };
    for (const auto &test : cases)
        EXPECT_EQ(Alert::withoutBlankLines(test.text), test.expected) << test.name;
}

// Text the banner would hide must never be approved from it; a tab hides nothing.
TEST(AlertTextTest, HiddenCharactersNeverFitWhileATabDoes)
{
    const struct
    {
        const char *name;
        QString text;
        bool hidden;
    } cases[] = {
        {"plain", QStringLiteral("rm -rf build"), false},
        {"tab", QStringLiteral("rm\t-rf build"), false},
        {"line feed", QStringLiteral("rm\nbuild"), false},
        {"empty", QString(), false},
        {"zero-width space", QStringLiteral("rm -rf \u200bbuild"), true},
        {"right-to-left mark", QStringLiteral("rm \u200f-rf"), true},
        {"right-to-left override", QStringLiteral("rm \u202egnp.exe"), true},
        {"escape", QStringLiteral("rm \x1b[8m-rf"), true},
        {"carriage return", QStringLiteral("ls\rrm -rf ~"), true},
        {"line separator", QStringLiteral("ls\u2028rm"), true},
        {"lone surrogate", QStringLiteral("ls ") + QChar(0xd800), true},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(Alert::hasHiddenCharacters(test.text), test.hidden) << test.name;
        // Each text is short enough to fit by size, so a false here can come from the hidden
        // character alone.
        EXPECT_EQ(Alert::fitsBanner(test.text), !test.hidden) << test.name;
    }
}

TEST(AlertTextTest, ThreeLinesFitTheBannerAndFourDoNot)
{
    const QString wide(120, u'x'); // far wider than the column without a break
    // Wrapped lines count like written ones: a and b take two, and 60 letters need at least two
    // more. An empty line counts here too.
    const struct
    {
        const char *name;
        QString text;
        bool fits;
    } cases[] = {
        {"three lines", QStringLiteral("Run the tests\nin web/\nwith coverage"), true},
        {"four lines", QStringLiteral("Run the tests\nin web/\nwith coverage\nand upload"), false},
        {"a long word wraps instead of overflowing", wide, false},
        {"words wrap", QStringLiteral("word ").repeated(80), false},
        {"two lines and a wrapped one", QStringLiteral("a\nb\n") + QString(60, u'x'), false},
        {"an empty line counts", QStringLiteral("a\n\nb\nc"), false},
    };
    for (const auto &test : cases)
        EXPECT_EQ(Alert::fitsBanner(test.text), test.fits) << test.name;
}

// A host without a GUI has no font database: asking it for a font aborts the process.
TEST(AlertTextTest, BannerTextIsJudgedInACoreOnlyHost)
{
    // Also ends the chain when this test is itself run in the core-only process.
    if (!test::isGuiHost())
        GTEST_SKIP() << "the core-only run itself";
    // A colon-separated gtest filter that names tests as strings: a renamed test drops out of this
    // run unless it is renamed here too.
    EXPECT_TRUE(test::runsInCoreOnlyHost(QStringLiteral(
        "AlertTextTest.ThreeLinesFitTheBannerAndFourDoNot:AlertTextTest.HiddenCharacters*:AlertTest.*")));
}

} // namespace
} // namespace talvo
