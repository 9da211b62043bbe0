// The frame of every settings page, its scroll to a spotlit control, and the ring itself.
#include "ui/settings/settingspane.h"
#include "core/app/chatstate.h"
#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/platform/reducemotion.h"
#include "core/platform/settings.h"
#include "support/awaittask.h"
#include "support/recordingalertcenter.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/design/animationclock.h"
#include "ui/settings/spotlit.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A page `height` px tall with a spotlit button at `at` px from its top.
QWidget *tallPage(int height, int at, SettingsSpotlight spotlight = SettingsSpotlight::pairDevice)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *above = new QWidget;
    above->setFixedHeight(at);
    column->addWidget(above);
    auto *button = new QPushButton(u"Pair a device"_s);
    button->setFixedHeight(40);
    column->addWidget(new Spotlit(spotlight, button));
    auto *below = new QWidget;
    below->setFixedHeight(std::max(0, height - at - 40));
    column->addWidget(below);
    return page;
}

// Runs the event loop until a timer started now has fired after twice the pane's pause: Qt fires
// timers in the order they fall due, so the pause of a spotlight set just before has ended,
// and anything it started has begun, however busy the machine.
void passTheSpotlightPause()
{
    ASSERT_TRUE(test::passTimer(std::chrono::milliseconds(2 * SettingsPane::spotlightDelayMs)));
}

class SettingsPaneTest : public testing::Test
{
protected:
    QTemporaryDir folder{test::TestHome::path() + u"/pane-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    ChatState window{settings};
};

TEST_F(SettingsPaneTest, EachPageWearsItsTitleOverItsViewInACentredColumn)
{
    const QList<std::pair<SettingsPage, QString>> titles{{SettingsPage::general, u"General"_s},
                                                         {SettingsPage::runner, u"Runner"_s},
                                                         {SettingsPage::sharing, u"Sharing"_s},
                                                         {SettingsPage::remote, u"Remote access"_s},
                                                         {SettingsPage::accounts, u"Accounts"_s},
                                                         {SettingsPage::models, u"Models"_s},
                                                         {SettingsPage::connectors, u"Connectors"_s},
                                                         {SettingsPage::memory, u"Memory"_s},
                                                         {SettingsPage::sphere, u"Talvosphere"_s},
                                                         {SettingsPage::vault, u"Vault"_s},
                                                         {SettingsPage::about, u"About"_s}};
    for (const auto &[page, title] : titles) {
        SettingsPane pane(page, {}, &window);
        EXPECT_EQ(pane.heading().text(), title);
        EXPECT_EQ(pane.pageView(), nullptr) << "a page not built yet shows its title alone";
    }

    SettingsPane pane(
        SettingsPage::models, [] { return new QLabel(u"models"_s); }, &window);
    EXPECT_TRUE(pane.widgetResizable());
    EXPECT_EQ(pane.heading().font().pixelSize(), 28);
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(&pane.heading());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::Heading);
    EXPECT_EQ(read->text(QAccessible::Name), u"Models"_s);
    const struct
    {
        int width;
        int columnLeft;
        int columnWidth;
    } widths[] = {{1000, 230, 540}, {580, 20, 540}, {400, 20, 360}};
    pane.show();
    for (const auto &w : widths) {
        pane.resize(w.width, 500);
        QWidget *column = pane.heading().parentWidget();
        EXPECT_TRUE(test::waitUntil([&] {
            return column->geometry() == QRect(w.columnLeft, 16, w.columnWidth, column->height());
        })) << w.width
            << ": " << column->geometry().x() << " " << column->width();
        EXPECT_EQ(pane.pageView()->mapTo(column, QPoint()).x(), 0) << "the page keeps to the column's edge";
    }
}

TEST_F(SettingsPaneTest, ASpotlightScrollsItsControlToTheMiddleAfterAPause)
{
    window.openSettings(SettingsPage::runner);
    SettingsPane pane(
        SettingsPage::runner, [] { return tallPage(2000, 1200); }, &window);
    pane.resize(600, 400);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QScrollBar *bar = pane.verticalScrollBar();
    const auto middleOf = [&](Spotlit *control) {
        return control->mapTo(pane.viewport(), QPoint(0, control->height() / 2)).y();
    };

    int starts = 0;
    QObject::connect(&pane.scrollMotion(), &QAbstractAnimation::stateChanged, &pane,
                     [&](QAbstractAnimation::State now) { starts += now == QAbstractAnimation::Running; });

    // The other page's control: the pause passes and nothing moves.
    window.setSpotlight(SettingsSpotlight::remoteAccess);
    passTheSpotlightPause();
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(bar->value(), 0);

    // The pause ends before a timer of half a second started with it, by the event loop's own
    // order, which a busy machine keeps.
    std::optional<int> startsByHalfASecond;
    QTimer::singleShot(500ms, &pane, [&] { startsByHalfASecond = starts; });
    QElapsedTimer since;
    since.start();
    window.setSpotlight(SettingsSpotlight::pairDevice);
    EXPECT_EQ(bar->value(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return starts == 1; }));
    // A busy machine only lengthens the pause; a coarse timer may end it 5 % early, and the
    // clocks round to whole milliseconds.
    EXPECT_GE(since.elapsed(), SettingsPane::spotlightDelayMs * 9 / 10) << "it waits 0.2 s first";
    EXPECT_EQ(pane.scrollMotion().duration(), 320);
    ASSERT_TRUE(test::waitUntil([&] { return startsByHalfASecond.has_value(); }));
    EXPECT_EQ(startsByHalfASecond, 1) << "the scroll starts within half a second";
    ASSERT_TRUE(test::waitUntil([&] { return pane.scrollMotion().state() == QAbstractAnimation::Stopped; }));
    Spotlit *control = pane.spotlit(SettingsSpotlight::pairDevice);
    ASSERT_TRUE(control);
    EXPECT_NEAR(middleOf(control), pane.viewport()->height() / 2, 1);

    // Scrolled away, the same spotlight set again does not pull the page back.
    bar->setValue(0);
    window.setSpotlight(SettingsSpotlight::pairDevice);
    passTheSpotlightPause();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(bar->value(), 0);

    // A spotlight set before the page shows is followed once it does; near the end the page
    // goes only as far as it reaches.
    window.setSpotlight(SettingsSpotlight::remoteAccess);
    SettingsPane end(
        SettingsPage::remote, [] { return tallPage(2000, 1950, SettingsSpotlight::remoteAccess); }, &window);
    end.resize(600, 400);
    ReduceMotion::shared().setOn(true);
    end.show();
    ASSERT_TRUE(test::waitUntil([&] { return end.verticalScrollBar()->value() > 0; }));
    EXPECT_EQ(end.verticalScrollBar()->value(), end.verticalScrollBar()->maximum());
    ReduceMotion::shared().setOn(false);
}

TEST_F(SettingsPaneTest, APageIsMadeAgainWhenWhatItReadsIsReplaced)
{
    IslandController::Parts parts;
    parts.settings = &settings;
    test::RecordingAlertCenter alerts;
    parts.alerts = &alerts;
    IslandController island(std::move(parts));
    IslandModel &model = island.model();
    QMap<SettingsPage, int> made;
    const auto pane = [&](SettingsPage page) {
        return std::make_unique<SettingsPane>(
            page,
            [&made, page] {
                ++made[page];
                return new QLabel;
            },
            &window, &model);
    };
    const auto remote = pane(SettingsPage::remote);
    const auto runner = pane(SettingsPage::runner);
    const auto vault = pane(SettingsPage::vault);
    const auto general = pane(SettingsPage::general);
    QPointer<QWidget> first = remote->pageView();

    model.setRemote(model.remote());
    model.setVault(model.vault());
    EXPECT_EQ(made,
              (QMap<SettingsPage, int>{{SettingsPage::remote, 2},
                                       {SettingsPage::runner, 2},
                                       {SettingsPage::vault, 2},
                                       {SettingsPage::general, 1}}));
    EXPECT_TRUE(first.isNull()) << "the old view goes";
    EXPECT_NE(remote->pageView(), nullptr);
}

class SpotlitTest : public testing::Test
{
protected:
    SpotlitTest()
    {
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(30, 30, 30, 30);
        button = new QPushButton(u"Reach this computer"_s);
        button->setFixedSize(260, 56);
        spotlit = new Spotlit(SettingsSpotlight::remoteAccess, button);
        column->addWidget(spotlit);
        host.resize(320, 116);
    }
    ~SpotlitTest() override { ReduceMotion::shared().setOn(false); }

    QWidget host;
    QPushButton *button;
    Spotlit *spotlit;
};

TEST_F(SpotlitTest, TheRingFollowsTheClockOnlyWhileOnAndOnScreen)
{
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_FALSE(spotlit->isPulsing());
    EXPECT_FALSE(spotlit->ring().isVisible());
    EXPECT_FALSE(AnimationClock::shared().isRunning());

    spotlit->setOn(true);
    EXPECT_TRUE(spotlit->ring().isVisible());
    EXPECT_TRUE(spotlit->isPulsing());
    EXPECT_TRUE(AnimationClock::shared().isRunning());
    host.hide();
    EXPECT_FALSE(spotlit->isPulsing());
    EXPECT_FALSE(AnimationClock::shared().isRunning());
    host.show();
    EXPECT_TRUE(spotlit->isPulsing());

    // Off, it fades out, then leaves the clock.
    spotlit->setOn(false);
    ASSERT_TRUE(test::waitUntil([&] { return !spotlit->ring().isVisible(); }));
    EXPECT_FALSE(spotlit->isPulsing());
    EXPECT_FALSE(AnimationClock::shared().isRunning());

    ReduceMotion::shared().setOn(true);
    spotlit->setOn(true);
    EXPECT_TRUE(spotlit->ring().isVisible());
    EXPECT_FALSE(spotlit->isPulsing()) << "a steady ring needs no clock";
}

TEST_F(SpotlitTest, ThePulseGoesFromDimToFullAndBackEveryPointNineSeconds)
{
    const struct
    {
        qint64 elapsed;
        qreal opacity;
    } cases[] = {{0, 0.35}, {450, 0.675}, {900, 1.0}, {1350, 0.675}, {1800, 0.35}, {2700, 1.0}};
    for (const auto &c : cases) {
        EXPECT_NEAR(Spotlit::pulseOpacity(c.elapsed, false), c.opacity, 0.001) << c.elapsed;
        EXPECT_EQ(Spotlit::pulseOpacity(c.elapsed, true), 1.0) << "steady under reduce motion";
    }
}

TEST_F(SpotlitTest, UnderReduceMotionTheRingHoldsStill)
{
    ReduceMotion::shared().setOn(true);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    spotlit->setOn(true);
    const AnimationClock &clock = AnimationClock::shared();
    const qint64 on = clock.now();
    const QImage first = host.grab().toImage();
    // A pulsing ring would be drawn at another opacity once its pulse has swung half way.
    ASSERT_TRUE(test::waitUntil([&] {
        return std::abs(Spotlit::pulseOpacity(clock.now() - on, false) - Spotlit::pulseOpacity(0, false)) > 0.3;
    }));
    EXPECT_EQ(host.grab().toImage(), first);
    // And the ring is there: blue at the inset edge, not under the words.
    const QPoint edge = spotlit->mapTo(&host, QPoint(spotlit->width() / 2, 3));
    const QColor seen = first.pixelColor(edge * first.devicePixelRatio());
    EXPECT_GT(seen.blue(), 200);
    EXPECT_LT(seen.red(), 80);
    test::saveScreen(&host, u"spotlit-ring"_s);
}

TEST_F(SpotlitTest, AClickAtItsCentreReachesTheControl)
{
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    spotlit->setOn(true);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    const QPoint centre = spotlit->mapTo(&host, spotlit->rect().center());
    // Through the window, as a real click comes: the ring lies on top but takes nothing.
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace talvo
