#include "ui/pages/home/homeview.h"
#include "support/feedviewfixture.h"
#include "ui/pages/home/stagedtalvo.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace talvo {
namespace {

// The sentence follows the connection as the store changes, with no runner behind it. Without
// the engine's line, the runner on this computer says why in the connection's own words too.
TEST(HomeView, SaysWhyTheRunnerIsOfflineOnlyWhileItIsAndHasWordsForIt)
{
    const QString refused = QStringLiteral("Talvo can't reach the runner at 10.0.0.7:7777. Connection refused.");
    const QString noToken = QStringLiteral("Talvo can't read the runner's token on this computer.");
    const struct
    {
        const char *name;
        RunnerConnection connection;
        bool local;
        QString sentence;
    } steps[] = {
        {"connecting", RunnerConnection::connecting(), false, {}},
        {"offline elsewhere", RunnerConnection::offline(refused), false, refused},
        {"offline without words", RunnerConnection::offline({}), false, {}},
        {"offline here, with no engine line", RunnerConnection::offline(noToken), true, noToken},
        {"live again", RunnerConnection::live(), true, {}},
    };
    test::FeedViewFixture feed;
    HomeView home(feed.view());
    home.show();
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        feed.setRunner(step.connection, step.local);
        EXPECT_EQ(home.offlineSentence(), step.sentence);
    }
}

// The sentence under the column takes its height from the space above it: at every height the
// window allows, the character stands whole inside the page, above the sentence.
TEST(HomeView, TheCharacterStaysWholeAboveTheOfflineSentence)
{
    const QString sentence = QStringLiteral("Talvo can't reach the runner at 10.0.0.7:7777. Connection refused, and "
                                            "the address has not answered for a while now.");
    test::FeedViewFixture feed;
    feed.setRunner(RunnerConnection::offline(sentence), false);
    HomeView home(feed.view());
    home.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(home.offlineSentence(), sentence);
    const auto *stage = home.findChild<StagedTalvo *>();
    ASSERT_NE(stage, nullptr);
    QLabel *words = nullptr;
    for (QLabel *label : home.findChildren<QLabel *>())
        words = label->text() == sentence ? label : words;
    ASSERT_NE(words, nullptr);
    for (const int height : {1000, 760, home.minimumSizeHint().height()}) {
        SCOPED_TRACE(height);
        home.resize(1340, height);
        QCoreApplication::processEvents();
        const QRect drawn(stage->mapTo(&home, QPoint()), stage->size());
        EXPECT_TRUE(home.rect().contains(drawn))
            << "the stage lies at " << drawn.y() << ", " << drawn.height() << " tall";
        EXPECT_LE(drawn.bottom(), words->mapTo(&home, QPoint()).y());
        EXPECT_GT(stage->height(), 0);
    }
}

} // namespace
} // namespace talvo
