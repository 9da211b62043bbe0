#include "ui/app/talkpill.h"
#include "core/app/islandmodel.h"
#include "core/app/macavailability.h"
#include "core/app/updater.h"
#include "core/composer/voice.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "support/awaittask.h"
#include "support/fakerecognizer.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/thiscomputer.h"
#include "ui/app/talkpillpanel.h"
#include "ui/design/fonts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// Finishes at once with no value, so the availability under test never holds anything to release.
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

    // Order matters: each member is built from those above it, from the folder that holds the
    // settings file down to the model, and destruction runs the other way.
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
    // Together these keep the pill above other windows without taking the focus or the clicks of
    // the application being used.
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));

    // Words come as a recogniser hears them.
    auto hearing = std::make_shared<test::FakeHearing>();
    QList<test::FakeRecognizer *> made;
    model.voice().setParts({test::fakeRecognizers(hearing, &made), test::silentMicrophone, {}, {}});
    model.voice().listen(TalkKey::Key::controlOption, {});
    // An assertion rather than an expectation: the cases below call made.last(), which needs a
    // recogniser in the list.
    ASSERT_TRUE(test::waitUntil([&] { return hearing->opened == 1; }));
    // The levels climb from 0 to 1 in steps of a sixth and start over: 6 gives 1, 7 gives 0 and
    // the last, 31, gives 0.5.
    for (int level = 0; level < 32; ++level)
        model.voice().push(float(level % 7) / 6);

    const QString longWords = QStringLiteral(
        "so what I would like is for the upload test to retry once before it fails and then tell me which runner it "
        "was on because the flaky one is always the same machine and I want the job to open a pull request that "
        "pins the test to the other runners until somebody looks at the network on that one box");
    const QString longReply = QStringLiteral(
        "I started two jobs: one fixes the upload retry in brindle/talvo and the other adds a test for the flaky "
        "timeout. Both should be ready for review in about ten minutes; I'll tell you when they need yo\u2026");
    struct Case
    {
        const char *screen; // none: no screen
        std::optional<TalkStage> stage;
        QString words;
        std::optional<QString> problem;
        std::optional<QString> reply;
        QString text;
    };
    // The rows fix what wins. With no words the stage's name is shown, a problem replaces the
    // words, and a reply stands on its own line above words still being heard. Long texts are
    // expected whole, so text() is not what gets shortened for drawing.
    const QList<Case> cases{
        {nullptr, TalkStage::listening, {}, std::nullopt, std::nullopt, QStringLiteral("Listening")},
        {"talk-pill-listening", TalkStage::listening, longWords, std::nullopt, std::nullopt, longWords},
        {nullptr, TalkStage::listening, longWords, QStringLiteral("Talvo can't hear you."), std::nullopt,
         QStringLiteral("Talvo can't hear you.")},
        {"talk-pill-thinking", TalkStage::thinking, {}, std::nullopt, std::nullopt, QStringLiteral("Thinking")},
        {"talk-pill-reply", TalkStage::replied, {}, std::nullopt, longReply, longReply},
        {"talk-pill-reply-listening", TalkStage::listening, QStringLiteral("and the docs"), std::nullopt,
         QStringLiteral("On it."), QStringLiteral("On it.\nand the docs")},
    };
    for (const Case &c : cases) {
        // The cases share one model and panel, so each sets words, problem, stage and reply again,
        // empty ones included, lest a value from the previous row remain.
        made.last()->hear(c.words, false);
        model.voice().setProblem(c.problem);
        model.setTurn(c.stage);
        model.setReply(c.reply);
        EXPECT_EQ(panel.pill().text(), c.text) << c.text.toStdString();
        EXPECT_EQ(panel.pill().accessibleName(), c.text);
        if (c.screen)
            test::saveScreen(&panel, QString::fromLatin1(c.screen));
    }

    // A talk that heard nothing, with no notification to tell it, says so on the pill.
    model.setTurn(std::nullopt);
    model.setReply(std::nullopt);
    model.voice().setSaid(QStringLiteral("Talvo didn't catch that"));
    EXPECT_EQ(panel.pill().text(), QStringLiteral("Talvo didn't catch that"));
    EXPECT_EQ(panel.pill().accessibleName(), QStringLiteral("Talvo didn't catch that"));
    test::saveScreen(&panel, QStringLiteral("talk-pill-said"));
}

// A reply with no spaces, longer than four lines: what goes on is cut at the fourth line,
// and no word is drawn outside the card.
TEST_F(PillFixture, ALongReplyStaysInsideTheCard)
{
    TalkPillPanel panel(model);
    QString reply;
    // Ten characters repeated twenty times give the 200 asserted below, without a single space to
    // break at.
    for (int index = 0; index < 20; ++index)
        reply += QStringLiteral("\u6211\u5df2\u7ecf\u5f00\u59cb\u4e86\u4e24\u4e2a\u4efb\u52a1");
    ASSERT_EQ(reply.size(), 200);
    model.setTurn(TalkStage::replied);
    model.setReply(reply);
    TalkPill &pill = panel.pill();
    // The pill is rendered on its own here, so it is given the panel's full size first.
    pill.resize(panel.size());
    QImage image(pill.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; starting from transparent makes the alpha tests below
    // mean what the pill itself drew.
    image.fill(Qt::transparent);
    pill.render(&image);
    test::saveScreen(&panel, QStringLiteral("talk-pill-reply-cjk"));

    // The card is the nearly opaque black (the shadow round it is faint); words are light.
    QRect card;
    QList<QPoint> bright;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Uniting one-pixel rectangles grows card into the bounding box of the dark, nearly
            // opaque pixels.
            if (colour.alpha() >= 200 && colour.lightness() < 64)
                card |= QRect(x, y, 1, 1);
            // The alpha limit is lower than the card's, so that partly transparent edges of
            // letters count as words too.
            if (colour.alpha() >= 100 && colour.lightness() > 128)
                bright.append({x, y});
        }
    }
    ASSERT_FALSE(card.isEmpty());
    // Without a bright pixel the loop below would pass without having checked anything.
    ASSERT_FALSE(bright.isEmpty());
    // Words must keep 8 pixels from the sides and 4 from the top and bottom: a card from x 30 to
    // 429 allows 38 to 421.
    const QRect inside = card.adjusted(8, 4, -8, -4);
    for (const QPoint &point : bright)
        ASSERT_TRUE(inside.contains(point)) << point.x() << "," << point.y();
    // The limit is 88 + 18 + 8 = 114, so 113 passes. A fifth row of 22 would already need 110 + 18
    // = 128.
    EXPECT_LT(card.height(), 4 * 22 + 2 * 9 + 8) << "four lines at most";
}

TEST(TalkPillTest, ALongLineKeepsItsEndOnTwoLines)
{
    const QFont font = systemFont(13, QFont::DemiBold);
    // Six times 49 characters plus the 14 at the end make 308, far more than two lines of 300
    // pixels can hold.
    const QString words = QString(QStringLiteral("one two three four five six seven eight nine ten ")).repeated(6)
        + QStringLiteral("the last words");
    const QString shown = TalkPill::headTruncated(words, font, 300);
    // The cut is made at the front, so the ellipsis comes first and the newest words stay
    // readable.
    EXPECT_TRUE(shown.startsWith(u'\u2026'));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("the last words")));
    EXPECT_LT(shown.size(), words.size());
    // Text that fits comes back unchanged, with no ellipsis.
    EXPECT_EQ(TalkPill::headTruncated(QStringLiteral("short"), font, 300), QStringLiteral("short"));
    // The ends of the level range: silence still draws a bar of 3, and full level reaches 16.
    EXPECT_EQ(Waveform::barHeight(0), 3);
    EXPECT_EQ(Waveform::barHeight(1), 16);
    EXPECT_EQ(Waveform::width(12), 52);
}

TEST(TalkPillPanelTest, SitsAtTheTopCentreOfTheAvailableArea)
{
    // Centred for the panel's width of 460: (1920 - 460) / 2 = 730. The top is 4 below the area's
    // own, 32 + 4 = 36.
    EXPECT_EQ(TalkPillPanel::placement(QRect(0, 32, 1920, 1048)), QPoint(730, 36));
    // On a second screen the area's left edge is added: (1280 - 460) / 2 = 410 past 1920.
    EXPECT_EQ(TalkPillPanel::placement(QRect(1920, 0, 1280, 1024)), QPoint(1920 + 410, 4));
}

} // namespace
} // namespace talvo
