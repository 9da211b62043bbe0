#include "ui/app/talkpill.h"
#include "core/app/islandmodel.h"
#include "core/app/macavailability.h"
#include "core/app/updater.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/thiscomputer.h"
#include "ui/app/talkpillpanel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

QCoro::Task<std::optional<int>> noInhibitor() { co_return std::nullopt; }

// An island model over an idle feed; nothing reaches outside.
class PillFixture : public testing::Test
{
protected:
    static MacAvailability::Functions power()
    {
        MacAvailability::Functions functions;
        functions.take = [] { return noInhibitor(); };
        functions.release = [](int) {};
        functions.onMains = [] { return true; };
        functions.watch = [](MacAvailability *) {};
        return functions;
    }

    QTemporaryDir folder{test::TestHome::path() + QStringLiteral("/pill-XXXXXX")};
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    test::ThisComputer here{settings};
    RunnerFeed feed{here.checks, here.device, nullptr, &settings};
    Updater updater{Updater::Environment{}};
    MacAvailability availability{power(), settings};
    IslandModel model{feed, updater, availability};
};

TEST_F(PillFixture, ThePillShowsEachStageAndFollowsTheModel)
{
    TalkPillPanel panel(model);
    EXPECT_EQ(panel.size(), QSize(460, 160));
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));

    struct Case
    {
        const char *screen;
        std::optional<TalkStage> stage;
        std::optional<QString> reply;
        QString text;
    };
    const QString longReply = QStringLiteral(
        "I started two jobs: one fixes the upload retry in brindle/talvo and the other adds a test for the flaky "
        "timeout. Both should be ready for review in about ten minutes; I'll tell you when they need yo…");
    const QList<Case> cases{
        {"talk-pill-listening", TalkStage::listening, std::nullopt, QStringLiteral("Listening…")},
        {"talk-pill-thinking", TalkStage::thinking, std::nullopt, QStringLiteral("Thinking…")},
        {"talk-pill-replied", TalkStage::replied, QStringLiteral("On it: fixing the upload retry."),
         QStringLiteral("On it: fixing the upload retry.")},
        {"talk-pill-replied-long", TalkStage::replied, longReply, longReply},
    };
    for (const Case &c : cases) {
        model.setTurn(c.stage);
        model.setReply(c.reply);
        EXPECT_EQ(panel.pill().text(), c.text) << c.screen;
        test::saveScreen(&panel, QString::fromLatin1(c.screen));
    }
}

TEST(TalkPillPanelTest, SitsAtTheTopCentreOfTheAvailableArea)
{
    EXPECT_EQ(TalkPillPanel::placement(QRect(0, 32, 1920, 1048)), QPoint(730, 36));
    EXPECT_EQ(TalkPillPanel::placement(QRect(1920, 0, 1280, 1024)), QPoint(1920 + 410, 4));
}

} // namespace
} // namespace talvo
