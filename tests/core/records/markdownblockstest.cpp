/*
 * Checks how MarkdownBlocks::parse cuts a text into headings, code and plain text, and what it
 * does with a text beyond its limits. Short inputs are compared with whole lists of blocks made by
 * small helpers. Long ones are generated, and must end in a single text block that holds the uncut
 * rest, with the cut flag set.
 */
#include "core/records/artifacts/markdownblocks.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using BlockKind = MarkdownBlock::Kind;

MarkdownBlock headingBlock(int level, const char *title)
{
    return {BlockKind::heading, level, QString::fromUtf8(title)};
}
// Blocks other than headings are expected with level 0.
MarkdownBlock codeBlock(const char *text) { return {BlockKind::code, 0, QString::fromUtf8(text)}; }
MarkdownBlock textBlock(const char *text) { return {BlockKind::text, 0, QString::fromUtf8(text)}; }

// A heading takes one to six marks, white space and some text; otherwise the line is plain text.
// Its trailing spaces stay, while a paragraph is trimmed at both ends. A fence must start its
// line: indented by one space it is text. Code is kept as written, and a fence that never closes
// runs to the end.
TEST(MarkdownBlocks, CutsHeadingsCodeAndParagraphs)
{
    const struct
    {
        const char *markdown;
        QList<MarkdownBlock> blocks;
    } cases[] = {
        {"# Title", {headingBlock(1, "Title")}},
        {"###### Six", {headingBlock(6, "Six")}},
        {"####### Seven", {textBlock("####### Seven")}},
        {"#Word", {textBlock("#Word")}},
        {"##  Two  ", {headingBlock(2, "Two  ")}},
        {"#   ", {headingBlock(1, " ")}},
        {"# ", {textBlock("#")}},
        {"one\n   \ntwo", {textBlock("one"), textBlock("two")}},
        {"  first\nsecond  ", {textBlock("first\nsecond")}},
        {"para\n# Head\nafter", {textBlock("para"), headingBlock(1, "Head"), textBlock("after")}},
        {"```swift\n# not a heading\n\n  kept  \n```", {codeBlock("# not a heading\n\n  kept  ")}},
        {"```\nnever closed", {codeBlock("never closed")}},
        {"```\n```", {codeBlock("")}},
        {" ```\nx", {textBlock("```\nx")}},
        {"", {}},
        {"\n  \n\t\n", {}},
        // Windows line ends end lines too.
        {"# Title\r\n\r\nfirst\r\nsecond\r\n```\r\ncode\r\n```",
         {headingBlock(1, "Title"), textBlock("first\nsecond"), codeBlock("code")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.markdown);
        const MarkdownBlocks parsed = MarkdownBlocks::parse(QString::fromUtf8(c.markdown));
        EXPECT_EQ(parsed.blocks, c.blocks);
        EXPECT_FALSE(parsed.cut);
    }
}

TEST(MarkdownBlocks, LongDocumentsEndInOnePlainBlock)
{
    QString many;
    // 2100 headings pass the limit of 2000 blocks: H0 to H1999 fill them, and H2000 opens the
    // rest.
    for (int i = 0; i < 2100; ++i)
        many += QStringLiteral("# H%1\n").arg(i);
    many += QStringLiteral("last line");
    const MarkdownBlocks headings = MarkdownBlocks::parse(many);
    // The extra one is the block that holds the rest.
    ASSERT_EQ(headings.blocks.size(), MarkdownBlocks::maxBlocks + 1);
    EXPECT_TRUE(headings.cut);
    EXPECT_EQ(headings.blocks[1999], headingBlock(1, "H1999"));
    EXPECT_EQ(headings.blocks.last().kind, BlockKind::text);
    // The marks are still there, which shows that the rest isn't parsed.
    EXPECT_TRUE(headings.blocks.last().text.startsWith(u"# H2000\n# H2001\n"));
    EXPECT_TRUE(headings.blocks.last().text.endsWith(u"last line"));

    // The paragraph under way when the limit comes starts the rest: nothing is lost or doubled.
    QString paragraphs;
    for (int i = 0; i < 2000; ++i)
        paragraphs += QStringLiteral("p%1\n\n").arg(i);
    paragraphs += QStringLiteral("tail one\ntail two");
    const MarkdownBlocks atLimit = MarkdownBlocks::parse(paragraphs);
    ASSERT_EQ(atLimit.blocks.size(), 2001);
    EXPECT_EQ(atLimit.blocks.last(), textBlock("tail one\ntail two"));
    EXPECT_TRUE(atLimit.cut);

    // Exactly the limit, then blank lines: nothing is cut.
    QString exact;
    for (int i = 0; i < 2000; ++i)
        exact += QStringLiteral("p\n\n");
    // Blank lines hold no content, so they open no block for a rest.
    const MarkdownBlocks whole = MarkdownBlocks::parse(exact + QStringLiteral("\n \n"));
    EXPECT_EQ(whole.blocks.size(), 2000);
    EXPECT_FALSE(whole.cut);

    // A fence still open at the size limit goes to the rest with its opening line.
    const QString big = QStringLiteral("intro\n\n```\n") + QString(MarkdownBlocks::maxCharacters, u'x')
        + QStringLiteral("\n```\n# After");
    // The intro and the opening fence take 11 characters, so the limit falls within the long line
    // of code.
    const MarkdownBlocks sized = MarkdownBlocks::parse(big);
    ASSERT_EQ(sized.blocks.size(), 2);
    EXPECT_EQ(sized.blocks[0], textBlock("intro"));
    EXPECT_TRUE(sized.blocks[1].text.startsWith(u"```\nxxx"));
    // The closing fence and the heading after it stay in the same plain block.
    EXPECT_TRUE(sized.blocks[1].text.endsWith(u"```\n# After"));
    EXPECT_TRUE(sized.cut);
}

} // namespace
} // namespace talvo
