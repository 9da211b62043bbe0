// Plan text cut into headings, list items, fenced code and paragraphs.

#include "core/records/inbox/planblock.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The cases contain bullets, non-breaking spaces and other non-ASCII characters, so the literals
// are read as UTF-8.
QString planText(const char *text) { return QString::fromUtf8(text); }

// No level is kept: "## Steps" gives just "Steps". A space after the marks isn't needed, and only
// the first run of marks goes, so "# #Tag" leaves "#Tag".
PlanBlock planHeading(const char *text) { return PlanBlock::heading(planText(text)); }
// Bullets written as "-", "*" or "+" all get the marker "•". Numbers keep their digits and end in
// a dot, so "22) b" has the marker "22.".
PlanBlock planItem(const char *marker, const char *text) { return PlanBlock::item(planText(marker), planText(text)); }
PlanBlock planCode(const char *text) { return PlanBlock::code(planText(text)); }
// Lines of one paragraph are trimmed and joined by single spaces.
PlanBlock planPara(const char *text) { return PlanBlock::paragraph(planText(text)); }

// Where a line fits two rules, a heading wins over a bullet and a bullet over a number. A number
// needs one to three digits and a space after its mark, so "4444. d" and "7.x" stay prose. Only
// one space is taken off: "7.  spaced" keeps the second. Unclosed code runs to the end.
TEST(PlanBlock, Parse)
{
    const struct
    {
        const char *name;
        const char *text;
        QList<PlanBlock> expected;
    } cases[] = {
        {"empty", "", {}},
        {"blank lines", "\n  \n\t\n", {}},
        {"paragraphs", "First line\n  second line \n\nThird", {planPara("First line second line"), planPara("Third")}},
        {"heading right after prose", "Intro\n## Steps", {planPara("Intro"), planHeading("Steps")}},
        {"heading marks", "###\n##Word\n# #Tag", {planHeading(""), planHeading("Word"), planHeading("#Tag")}},
        {"bullets", "- one\n*  two \n+ three", {planItem("•", "one"), planItem("•", "two"), planItem("•", "three")}},
        {"hyphen glued to a word", "-flag\n- ", {planPara("-flag -")}},
        {"numbers of one to three digits",
         "1. a\n22) b\n333. c\n4444. d",
         {planItem("1.", "a"), planItem("22.", "b"), planItem("333.", "c"), planPara("4444. d")}},
        {"two spaces after the number", "7.  spaced", {planItem("7.", " spaced")}},
        {"no space after the number", "7.x", {planPara("7.x")}},
        {"other digits keep their form", "\u0663. three", {planItem("\u0663.", "three")}},
        {"fence",
         "Before\n  ```swift\n    let x = 1\n# not a heading\n- not an item\n```\nAfter",
         {planPara("Before"), planCode("    let x = 1\n# not a heading\n- not an item"), planPara("After")}},
        {"unclosed fence", "```\na\n\nb", {planCode("a\n\nb")}},
        {"fence as the last line", "text\n```", {planPara("text"), planCode("")}},
        {"fence with text after the marks closes", "```\nx\n``` trailing", {planCode("x")}},
        {"heading wins over a bullet", "# - item", {planHeading("- item")}},
        {"bullet wins over a number", "- 1. first", {planItem("•", "1. first")}},
        {"windows line ends",
         "Step one\r\n\r\n- item\r\n```\r\ncode\r\n```",
         {planPara("Step one"), planItem("•", "item"), planCode("code")}},
        {"non-breaking spaces trimmed", "\u00a0Text\u00a0", {planPara("Text")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlanBlock::parse(planText(c.text)), c.expected) << c.name;
}

} // namespace
} // namespace talvo
