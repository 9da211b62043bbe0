#include "core/composer/talkturn.h"
#include "core/composer/voice.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using Decision = TalkTurn::Decision;

TEST(TalkTurnTest, ARepliedTurnDecidesAndForgetsTheHandsFreeAsk)
{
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
        turn.announced = !c.announced; // a held key clears an earlier announcement
        const bool before = turn.announced;
        EXPECT_EQ(turn.replied(c.text, c.keyHeld, c.listening), c.decision) << c.what;
        EXPECT_FALSE(turn.handsFreeAsk) << c.what;
        EXPECT_EQ(turn.relistening, c.relistening) << c.what;
        const bool decides = c.decision == Decision::showHeld || c.decision == Decision::announce;
        EXPECT_EQ(turn.announced, decides ? c.announced : before) << c.what;
    }
}

TEST(VoiceVocabularyTest, AddsEachRepositoryWholeAndByNameOnce)
{
    const QList<QString> phrases = voiceVocabulary(
        {QStringLiteral("brindle/talvo"), QStringLiteral("brindle/talvo"), QStringLiteral("acme/docs")});
    EXPECT_TRUE(phrases.contains(QStringLiteral("brindle/talvo")));
    EXPECT_TRUE(phrases.contains(QStringLiteral("docs")));
    EXPECT_EQ(phrases.count(QStringLiteral("brindle/talvo")), 1);
    EXPECT_EQ(voiceVocabulary({}).size() + 4, phrases.size());
}

} // namespace
} // namespace talvo
