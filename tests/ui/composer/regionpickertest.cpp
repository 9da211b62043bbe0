/*
 * Sends synthetic mouse and key input to the region picker and checks what comes back. A
 * RegionPick holds one picker per frozen screen, and they share one result: a screen index with a
 * region, an index alone, or nothing. Regions are expected in the picker's own logical
 * coordinates, not in picture pixels. The last test draws single pickers without a RegionPick and
 * saves them as images.
 */
#include "ui/composer/regionpicker.h"

#include "support/awaittask.h"
#include "support/screens.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// Two frozen screens side by side, 200 × 100 each at scale 2, with something to see.
QList<ScreenFrame> twoScreens()
{
    QList<ScreenFrame> frames;
    for (int index = 0; index < 2; ++index) {
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(index ? QColor(40, 90, 160) : QColor(160, 90, 40));
        // The second screen starts at x = 200; the newer-pick test finds its window by that
        // number, so the two change together.
        frames.append({QRect(200 * index, 0, 200, 100), 2, picture});
    }
    return frames;
}

void drag(QWidget *picker, QPoint from, QPoint to)
{
    QTest::mousePress(picker, Qt::LeftButton, {}, from);
    QTest::mouseMove(picker, (from + to) / 2);
    QTest::mouseMove(picker, to);
    QTest::mouseRelease(picker, Qt::LeftButton, {}, to);
}

TEST(RegionPickTest, TheFirstAnswerWinsAndEveryPickerGoes)
{
    struct Case
    {
        const char *name;
        std::function<void(RegionPick &)> act;
        std::optional<ScreenPick> result;
    };
    const Case cases[] = {
        {"a drag, bottom-right to top-left",
         [](RegionPick &pick) {
             // Dragged backwards, (120, 60) to (20, 10) must still give a positive size: origin
             // (20, 10), 100 × 50.
             drag(pick.pickers()[1], {120, 60}, {20, 10});
         },
         ScreenPick{1, QRectF(20, 10, 100, 50)}},
        {"a drag under 8 px takes the whole screen",
         [](RegionPick &pick) {
             // 100 wide but only 5 high: one short side is enough to drop the region.
             drag(pick.pickers()[0], {20, 10}, {120, 15});
         },
         ScreenPick{0, std::nullopt}},
        {"a click takes the whole screen",
         [](RegionPick &pick) {
             QTest::mouseClick(pick.pickers()[1], Qt::LeftButton, {}, {5, 5});
         },
         ScreenPick{1, std::nullopt}},
        {"Escape", [](RegionPick &pick) { QTest::keyClick(pick.pickers()[0], Qt::Key_Escape); }, std::nullopt},
    };
    for (const Case &one : cases) {
        RegionPick pick(twoScreens());
        QSignalSpy finished(&pick, &RegionPick::finished);
        pick.show();
        // An assert, because the cases index both pickers.
        ASSERT_EQ(pick.pickers().size(), 2);
        EXPECT_TRUE(pick.pickers()[1]->isVisible());
        one.act(pick);
        EXPECT_EQ(pick.result(), one.result) << one.name;
        EXPECT_EQ(finished.size(), 1) << one.name;
        // Only one picker got the input, yet both must be hidden.
        EXPECT_FALSE(pick.pickers()[0]->isVisible() || pick.pickers()[1]->isVisible()) << one.name;

        // A late release or a second Escape on another screen changes nothing.
        pick.finish(ScreenPick{0, QRectF(1, 1, 50, 50)});
        EXPECT_EQ(pick.result(), one.result) << one.name;
        EXPECT_EQ(finished.size(), 1) << one.name;
    }
}

TEST(RegionPickTest, ANewerPickEndsTheEarlierWithNothing)
{
    // A QCoro task runs at the call up to its first suspension, so both picks have started before
    // either is awaited.
    QCoro::Task<std::optional<ScreenPick>> first = pickRegion(twoScreens());
    QCoro::Task<std::optional<ScreenPick>> second = pickRegion(twoScreens());
    EXPECT_FALSE(awaitTask(std::move(first)));
    QWidget *shown = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // pickRegion hands out no pickers, so the window is sought among the application's; the
        // visibility check skips those the earlier pick has hidden.
        if (qobject_cast<RegionPicker *>(window) && window->isVisible() && window->geometry().x() == 200)
            shown = window;
    }
    ASSERT_TRUE(shown);
    drag(shown, {10, 10}, {60, 40});
    EXPECT_EQ(awaitTask(std::move(second)), (ScreenPick{1, QRectF(10, 10, 50, 30)}));
}

TEST(RegionPickTest, APickNobodyAnswersGivesUpAndLetsGo)
{
    RegionPick pick(twoScreens(), std::chrono::milliseconds(30));
    QSignalSpy finished(&pick, &RegionPick::finished);
    pick.show();
    // The wait is far longer than the pick's 30 ms limit, to leave room for a slow machine.
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_FALSE(pick.result());
    EXPECT_FALSE(pick.pickers()[0]->isVisible());
}

TEST(RegionPickerScreens, AFrozenScreenWithAHole)
{
    QImage picture(1120, 640, QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the picture is scaled and handed on.
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 1120, 640);
        sky.setColorAt(0, QColor(38, 70, 120));
        sky.setColorAt(1, QColor(120, 60, 90));
        painter.fillRect(picture.rect(), sky);
        painter.fillRect(QRect(80, 80, 560, 360), QColor(245, 245, 240));
        painter.setPen(QColor(30, 30, 30));
        painter.setFont(QFont(u"DejaVu Sans"_s, 22));
        for (int line = 0; line < 8; ++line)
            painter.drawText(QPoint(110, 140 + 38 * line), u"def upload(retry=%1): ..."_s.arg(line));
    }
    RegionPicker hint(ScreenFrame{QRect(0, 0, 900, 320), 2, picture.scaled(1800, 640)});
    hint.resize(900, 320);
    EXPECT_FALSE(QImage(saveScreen(&hint, u"region-picker-hint"_s)).isNull());

    RegionPicker holed(ScreenFrame{QRect(0, 0, 560, 320), 2, picture});
    holed.resize(560, 320);
    holed.startAt({60, 50});
    // No button changes in a move, but the left one is held. From (60, 50) to (300, 200) the
    // region is 240 × 150, and with no release the drag is still open when the image is saved.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 200), QPointF(300, 200), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&holed, &move);
    ASSERT_TRUE(holed.region());
    EXPECT_EQ(*holed.region(), QRectF(60, 50, 240, 150));
    EXPECT_FALSE(QImage(saveScreen(&holed, u"region-picker"_s)).isNull());
}

} // namespace
} // namespace talvo::test
