#include "ui/pages/home/homeview.h"
#include "support/feedviewfixture.h"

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

} // namespace
} // namespace talvo
