// Plan text cut into headings, list items, fenced code and paragraphs.

#include "core/records/inbox/planblock.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

QString s(const char *text) { return QString::fromUtf8(text); }

PlanBlock heading(const char *text) { return PlanBlock::heading(s(text)); }
PlanBlock item(const char *marker, const char *text) { return PlanBlock::item(s(marker), s(text)); }
PlanBlock code(const char *text) { return PlanBlock::code(s(text)); }
PlanBlock para(const char *text) { return PlanBlock::paragraph(s(text)); }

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
        {"paragraphs", "First line\n  second line \n\nThird", {para("First line second line"), para("Third")}},
        {"heading right after prose", "Intro\n## Steps", {para("Intro"), heading("Steps")}},
        {"heading marks", "###\n##Word\n# #Tag", {heading(""), heading("Word"), heading("#Tag")}},
        {"bullets", "- one\n*  two \n+ three", {item("•", "one"), item("•", "two"), item("•", "three")}},
        {"hyphen glued to a word", "-flag\n- ", {para("-flag -")}},
        {"numbers of one to three digits",
         "1. a\n22) b\n333. c\n4444. d",
         {item("1.", "a"), item("22.", "b"), item("333.", "c"), para("4444. d")}},
        {"two spaces after the number", "7.  spaced", {item("7.", " spaced")}},
        {"no space after the number", "7.x", {para("7.x")}},
        {"other digits keep their form", "\u0663. three", {item("\u0663.", "three")}},
        {"fence",
         "Before\n  ```swift\n    let x = 1\n# not a heading\n- not an item\n```\nAfter",
         {para("Before"), code("    let x = 1\n# not a heading\n- not an item"), para("After")}},
        {"unclosed fence", "```\na\n\nb", {code("a\n\nb")}},
        {"fence as the last line", "text\n```", {para("text"), code("")}},
        {"fence with text after the marks closes", "```\nx\n``` trailing", {code("x")}},
        {"heading wins over a bullet", "# - item", {heading("- item")}},
        {"bullet wins over a number", "- 1. first", {item("•", "1. first")}},
        {"windows line ends",
         "Step one\r\n\r\n- item\r\n```\r\ncode\r\n```",
         {para("Step one"), item("•", "item"), code("code")}},
        {"non-breaking spaces trimmed", "\u00a0Text\u00a0", {para("Text")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlanBlock::parse(s(c.text)), c.expected) << c.name;
}

} // namespace
} // namespace talvo
