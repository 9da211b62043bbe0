// Links, code, references and paths in said text, and the word-by-word reveal.

#include "core/records/conversation/saidtokens.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace SaidTokens;
using namespace Qt::Literals::StringLiterals;

// Each token as its kind and the text it covers: "url:https://x", joined by " | ".
std::string found(const char *text)
{
    const QString said = QString::fromUtf8(text);
    // Indexed by the number of the token's kind, so the names must stand in the order of Kind's
    // enumerators.
    static const char *const names[] = {"url", "code", "ref", "path"};
    QStringList parts;
    for (const Token &token : tokens(said))
        parts.append(QLatin1StringView(names[int(token.kind)]) + u':' + said.mid(token.start, token.length));
    return parts.join(QStringLiteral(" | ")).toStdString();
}

TEST(SaidTokens, FindsTokens)
{
    // Punctuation that closes a sentence or a parenthesis is left out of a token. Code needs its
    // closing backtick and hides what is inside it, so a path or address between backticks is no
    // token of its own. A reference must stand free: #12a, a#1b and ##3 give nothing.
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"", ""},
        {"See https://example.com/docs.", "url:https://example.com/docs"},
        {"(https://example.com/a)", "url:https://example.com/a"},
        {"Open https://github.com/acme/web/pull/12 now", "url:https://github.com/acme/web/pull/12"},
        {"Run `npm test` first", "code:`npm test`"},
        {"Split `a\nb and ``", ""},
        {"Fixed acme/web#12 and web#3 and #45", "ref:acme/web#12 | ref:web#3 | ref:#45"},
        {"Not #12a, not a#1b, not ##3", ""},
        {"Edit src/app/main.cpp.", "path:src/app/main.cpp"},
        {"See ~/Library/Logs/talvo.log and ../x/y", "path:~/Library/Logs/talvo.log | path:../x/y"},
        {"A word alone is no path", ""},
        {"Look in `src/app/main.cpp` first", "code:`src/app/main.cpp`"},
        {"In `see https://a.io/x` code", "code:`see https://a.io/x`"},
        {"https://a.io/`x` y", "url:https://a.io/ | code:`x`"},
        {"Mail me at ana@acme.io/today", "path:ana@acme.io/today"},
        {"x/y\u00e9/z\u00fc", "path:x/y\u00e9/z\u00fc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(found(c.text), c.expected) << c.text;
}

// A control character, a long run of "." or "-", then "#": once a freeze of seconds.
TEST(SaidTokens, LongRunsOfReferenceCharactersFinish)
{
    for (const QChar mark : {u'.', u'-'}) {
        SCOPED_TRACE(mark.toLatin1());
        // One control character and 16,000 marks put the "#" at index 16,001.
        const QString run = QChar(0x01) + QString(16'000, mark);
        EXPECT_TRUE(tokens(run + u'#').isEmpty());
        // The reference takes in the whole run but not the control character: it starts at 1 and
        // covers 16,000 marks plus the three characters of "#12", 16,003 in all.
        EXPECT_EQ(tokens(run + u"#12"_s), (QList<Token>{{1, 16'003, Kind::ref}}));
    }
}

TEST(SaidTokens, SplitsWords)
{
    EXPECT_TRUE(words(QString()).isEmpty());
    // White space belongs to the word before it, and leading white space is dropped, so the words
    // joined again need not equal the text.
    EXPECT_EQ(words(QStringLiteral("  two words")), (QStringList{QStringLiteral("two "), QStringLiteral("words")}));
    EXPECT_EQ(words(QStringLiteral("a \n\tb  ")), (QStringList{QStringLiteral("a \n\t"), QStringLiteral("b  ")}));
}

TEST(SaidTokens, RevealTimes)
{
    // Each word comes at its earliest time or 0.035 after the word before it, whichever is later.
    // For {0, 1.0, 0.5} that is 0.035, then 1.0, then 1.035, because the third may not overtake
    // the second. Missing earliest times hold nothing back, and surplus ones are ignored.
    const struct
    {
        qsizetype count;
        QList<double> earliest;
        QList<double> expected;
    } cases[] = {
        {0, {1.0}, {}},
        {3, {}, {0.035, 0.07, 0.105}},
        {3, {0, 1.0, 0.5}, {0.035, 1.0, 1.035}},
        {2, {0.5, 0.5, 9.0}, {0.5, 0.535}},
    };
    for (const auto &c : cases) {
        const QList<double> times = revealTimes(c.count, c.earliest);
        // The sizes must agree before the loop, which indexes both lists.
        ASSERT_EQ(times.size(), c.expected.size());
        for (qsizetype i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.expected[i], 1e-12) << c.count << " words, word " << i;
    }
}

TEST(SaidTokens, RevealsWordByWord)
{
    const QString text = QStringLiteral("One two three");
    // These give reveal times of 0.035, 1.0 and 1.035, which the clock readings below are chosen
    // around.
    const QList<double> earliest{0, 1.0, 0.5};

    EXPECT_EQ(revealed(text, earliest, 0.0), Revealed{});

    const Revealed first = revealed(text, earliest, 0.2);
    EXPECT_EQ(first.text, QStringLiteral("One "));
    ASSERT_EQ(first.fading.size(), 1);
    // A fade lasts 0.24, so at 0.2 the first word is 0.165 / 0.24 = 0.6875 of the way in.
    EXPECT_NEAR(first.fading[0], (0.2 - 0.035) / 0.24, 1e-12);

    const Revealed second = revealed(text, earliest, 1.0);
    EXPECT_EQ(second.text, QStringLiteral("One two "));
    // The list holds progress just for words still fading. The first was done at 0.035 + 0.24 =
    // 0.275, so the single entry belongs to the last word shown.
    EXPECT_EQ(second.fading, QList<double>{0.0}) << "the first word has faded in; the second just begins";

    // A word is due at its time even when the clock reads a hair earlier.
    EXPECT_EQ(revealed(text, earliest, 1.0 - 1e-10).text, QStringLiteral("One two "));
    // The last word finishes at 1.035 + 0.24 = 1.275, so by now nothing is left fading.
    EXPECT_EQ(revealed(text, earliest, 2.0), (Revealed{text, {}}));
}

} // namespace
} // namespace talvo
