/*
 * Checks how a talk turn settles once its reply arrives, and how a word list is built from
 * repository names. Both are tested with tables, and each row of the turn test gets a fresh
 * TalkTurn, so no flag leaks from one row to the next. The word-list test ends with 200
 * repositories to pin down the size limit and what is cut.
 */
#include "core/composer/talkturn.h"
#include "core/composer/voice.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

using Decision = TalkTurn::Decision;

TEST(TalkTurnTest, ARepliedTurnDecidesAndForgetsTheHandsFreeAsk)
{
    // The rows also fix the order of precedence: listening beats a hands-free ask, and a held key
    // beats listening again. The last row is what is left when none of these applies.
    struct Case
    {
        const char *what;
        QString text;
        bool handsFreeAsk, keyHeld, listening;
        Decision decision;
        bool relistening, announced;
    };
    const QList<Case> cases{
        {"blank", QStringLiteral(" \n"), true, false, false, Decision::dismiss, false, false},
        {"listening wins over a hands-free ask", QStringLiteral("Done."), true, false, true, Decision::listening, false,
         false},
        {"hands-free ask", QStringLiteral("Which one?"), true, false, false, Decision::listenAgain, true, false},
        {"hands-free ask, key held", QStringLiteral("Which one?"), true, true, false, Decision::showHeld, false, false},
        {"key held", QStringLiteral("Done."), false, true, false, Decision::showHeld, false, false},
        {"key let go", QStringLiteral("Done."), false, false, false, Decision::announce, false, true},
    };
    for (const Case &c : cases) {
        TalkTurn turn;
        turn.handsFreeAsk = c.handsFreeAsk;
        // Starting from the opposite of the expected value makes a decision that forgets to write
        // the flag fail. For rows that must leave the flag alone, this start value is what has to
        // survive.
        turn.announced = !c.announced; // a held key clears an earlier announcement
        const bool before = turn.announced;
        EXPECT_EQ(turn.replied(c.text, c.keyHeld, c.listening), c.decision) << c.what;
        EXPECT_FALSE(turn.handsFreeAsk) << c.what;
        EXPECT_EQ(turn.relistening, c.relistening) << c.what;
        const bool decides = c.decision == Decision::showHeld || c.decision == Decision::announce;
        EXPECT_EQ(turn.announced, decides ? c.announced : before) << c.what;
    }
}

TEST(ContextualWordsTest, NamesAndRepositoriesOnceEach)
{
    const QList<QString> base{u"Talvo"_s,        u"Claude"_s, u"Cursor"_s,      u"Gemini"_s, u"GitHub"_s,
                              u"pull request"_s, u"PR"_s,     u"Claude Code"_s, u"Codex"_s};
    struct Case
    {
        QList<QString> repos;
        QList<QString> added;
    };
    // A name with separators is added as written and again with spaces. The two Talvo rows add
    // nothing, since the base list has that word and case is ignored. For "owner/" the empty part
    // after the slash is passed over.
    const Case cases[] = {
        {{}, {}},
        {{u"acme/web-app_docs.site"_s}, {u"web-app_docs.site"_s, u"web app docs site"_s}},
        {{u"acme/notes"_s}, {u"notes"_s}},
        {{u"acme/Talvo"_s, u"acme/talvo"_s}, {}},
        {{u"owner/"_s, u"plain"_s}, {u"owner"_s, u"plain"_s}},
    };
    for (const Case &one : cases)
        EXPECT_EQ(contextualWords(one.repos), base + one.added) << one.repos.join(u',').toStdString();

    QList<QString> many;
    for (int index = 0; index < 200; ++index)
        many.append(u"acme/repo%1"_s.arg(index));
    const QList<QString> words = contextualWords(many);
    ASSERT_EQ(words.size(), 100);
    EXPECT_EQ(words.mid(0, 9), base);
    EXPECT_EQ(words[9], u"repo0"_s);
    // The 9 base words leave room for 91 repositories in 100, so the last one kept is repo90.
    EXPECT_EQ(words[99], u"repo90"_s);
}

} // namespace
} // namespace talvo
