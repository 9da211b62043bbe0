// Inline Markdown of an assistant turn's details as styled runs.

#include "core/records/conversation/saidmarkdown.h"
#include "core/records/turn.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The runs written back with markers: *em*, **strong**, `code`, ~~struck~~, [text](link).
std::string marked(const QString &text)
{
    // Braces enclose each run, so a case fails when text is split into different runs even if its
    // styles are right. Markers go on from the inside out, code first and link last, which is why
    // strong emphasis comes out as ***both***.
    QString out;
    for (const StyledRun &run : inlineMarkdown(text)) {
        QString piece = run.text;
        if (run.code)
            piece = u'`' + piece + u'`';
        if (run.emphasis)
            piece = u'*' + piece + u'*';
        if (run.strong)
            piece = QStringLiteral("**") + piece + QStringLiteral("**");
        if (run.strikethrough)
            piece = QStringLiteral("~~") + piece + QStringLiteral("~~");
        if (run.link)
            piece = u'[' + piece + QStringLiteral("](") + run.link->toString() + u')';
        out += u'{' + piece + u'}';
    }
    return out.toStdString();
}

TEST(SaidMarkdown, InlineRuns)
{
    const struct
    {
        const char *markdown;
        const char *expected;
    } cases[] = {
        {"", ""},
        {"plain text", "{plain text}"},
        {"a *b* c", "{a }{*b*}{ c}"},
        {"a _b_ c", "{a }{*b*}{ c}"},
        {"**bold** and __bold__", "{**bold**}{ and }{**bold**}"},
        {"***both***", "{***both***}"},
        {"**a *b* c**", "{**a **}{***b***}{** c**}"},
        {"~~gone~~ ~one~", "{~~gone~~}{ ~one~}"},
        {"run `a *b* c` now", "{run }{`a *b* c`}{ now}"},
        {"``a ` b``", "{`a ` b`}"},
        {"` padded `", "{`padded`}"},
        {"snake_case_name stays", "{snake_case_name stays}"},
        {"2 * 3 * 4", "{2 * 3 * 4}"},
        {"**not closed", "{**not closed}"},
        {"\\*literal\\*", "{*literal*}"},
        {"see [the docs](https://example.com/a) here", "{see }{[the docs](https://example.com/a)}{ here}"},
        {"[**bold** link](https://a.io \"title\")", "{[**bold**](https://a.io)}{[ link](https://a.io)}"},
        {"[script](javascript:alert(1))", "{script}"},
        {"[relative](docs/a.md)", "{relative}"},
        {"[file](file:///etc/passwd)", "{file}"},
        {"<https://a.io/x> and <file:///x>", "{[https://a.io/x](https://a.io/x)}{ and <file:///x>}"},
        {"[no target]", "{[no target]}"},
        {"# not a heading\n- not a list\n\n  kept", "{# not a heading\n- not a list\n\n  kept}"},
        {"*spans\nlines*", "{*spans\nlines*}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(marked(QString::fromUtf8(c.markdown)), c.expected) << c.markdown;
}

TEST(SaidMarkdown, HostileInputStaysText)
{
    // Joins the text of the runs without their styles, so a comparison with the input shows
    // whether characters were lost or added.
    const auto joined = [](const QString &text) {
        QString all;
        for (const StyledRun &run : inlineMarkdown(text))
            all += run.text;
        return all;
    };
    // None of these brackets is ever closed, so the parser must give back all 20,000 as plain
    // text.
    const QString brackets(20'000, u'[');
    EXPECT_EQ(joined(brackets), brackets);

    // Links nested far deeper than any real text: the outer ones link, the rest is text.
    QString nested;
    // The openers all come first and the closers after, so the pairs nest 100,000 deep instead of
    // standing side by side.
    for (int i = 0; i < 100'000; ++i)
        nested += QStringLiteral("[a");
    for (int i = 0; i < 100'000; ++i)
        nested += QStringLiteral("](https://a.io)");
    const QList<StyledRun> runs = inlineMarkdown(nested);
    // This has to stop the test, since first() on an empty list is undefined.
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_TRUE(runs.first().link);
    // An opener left as text would show its bracket here, so four leading letters mean that at
    // least the four outermost pairs became links.
    EXPECT_TRUE(joined(nested).startsWith(QStringLiteral("aaaa")));
}

TEST(SaidMarkdown, OnlyAnAssistantTurnsDetails)
{
    Turn turn;
    turn.who = Turn::Who::talvo;
    // A turn without details gives nullopt even when the speaker is right.
    EXPECT_EQ(saidMarkdown(turn), std::nullopt);
    turn.details = QStringLiteral("**Done**");
    const auto runs = saidMarkdown(turn);
    ASSERT_TRUE(runs);
    // The parentheses around StyledRun keep the preprocessor from splitting the macro's arguments
    // at the comma between its members.
    EXPECT_EQ(*runs, QList<StyledRun>{(StyledRun{.text = QStringLiteral("Done"), .strong = true})});
    // Only the speaker changes and the details stay, so the nullopt that follows is due to who
    // spoke.
    turn.who = Turn::Who::user;
    EXPECT_EQ(saidMarkdown(turn), std::nullopt);
}

} // namespace
} // namespace talvo
