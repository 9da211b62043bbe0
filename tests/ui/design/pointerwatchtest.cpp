#include "ui/design/pointerwatch.h"

#include "support/awaittask.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace talvo {
namespace {

using namespace std::chrono_literals;

using Sight = PointerWatch::Sight;
using Look = PointerWatch::Look;

// Waits until a timer at the watch's full rate, started now, has fired `count` times: a timer
// the watch had left running since before would have fired as often by then, but for one.
bool passFullRateTicks(int count)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(PointerWatch::interval);
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    timer.start();
    return test::waitUntil([&fired, count] { return fired >= count; });
}

// A window with a button, and the watch laid over the button's area.
struct Stage
{
    // Before the window: the watch still reports while the window goes away.
    QList<Sight> sights;
    QPointF pointer{300, 300};
    QWidget window;
    QPushButton *button = new QPushButton(QStringLiteral("Beneath"), &window);
    QPushButton *elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &window);
    PointerWatch *watch = new PointerWatch(&window);

    Stage()
    {
        window.resize(400, 300);
        button->setGeometry(50, 50, 200, 100);
        elsewhere->setGeometry(50, 200, 100, 40);
        watch->setGeometry(button->geometry());
        watch->raise();
        watch->setSend([this](const Sight &sight) { sights.append(sight); });
        watch->setPointer([this] { return pointer; });
    }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    QPointF global(QPointF local) const { return watch->mapToGlobal(local); }
};

TEST(PointerWatch, LooksOncePerMoveAndForgetsWhenHidden)
{
    Stage stage;
    ASSERT_TRUE(stage.show());
    EXPECT_FALSE(stage.watch->isWatching());
    EXPECT_TRUE(stage.sights.isEmpty());

    stage.pointer = stage.global(QPointF(20, 30));
    stage.watch->setShowing(true);
    ASSERT_TRUE(stage.watch->isWatching());
    const qint64 started = stage.watch->ticks();
    ASSERT_TRUE(test::waitUntil([&] { return stage.watch->ticks() - started >= 6; }));
    EXPECT_EQ(stage.sights, (QList<Sight>{Look{QPointF(20, 30)}})); // still: one look only
    stage.pointer = stage.global(QPointF(-5, 500)); // outside goes as it is
    EXPECT_TRUE(test::waitUntil([&] { return stage.sights.last() == Sight(Look{QPointF(-5, 500)}); }));
    const qint64 moved = stage.watch->ticks();
    ASSERT_TRUE(test::waitUntil([&] { return stage.watch->ticks() - moved >= 4; }));
    EXPECT_EQ(stage.sights.size(), 2);

    stage.sights.clear();
    stage.watch->setShowing(false);
    stage.watch->setShowing(false);
    EXPECT_EQ(stage.sights, (QList<Sight>{Look{std::nullopt}}));
    EXPECT_FALSE(stage.watch->isWatching());
}

// Each read is a round trip to the display server: a pointer at rest is read a few times a
// second, a move over the window is followed at once, a move elsewhere at the next read.
TEST(PointerWatch, APointerAtRestIsReadLessOftenUntilItMoves)
{
    Stage stage;
    ASSERT_TRUE(stage.show());
    stage.pointer = stage.global(QPointF(20, 30));
    stage.watch->setShowing(true);
    ASSERT_TRUE(test::waitUntil([&] { return stage.watch->isResting(); }));
    const qint64 resting = stage.watch->ticks();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(test::waitUntil([&] { return stage.watch->ticks() - resting >= 5; }));
    // Four whole resting intervals at least, where sixty a second would take a quarter of them.
    EXPECT_GE(clock.elapsed(), 4 * PointerWatch::restingInterval * 9 / 10);

    stage.pointer = stage.global(QPointF(40, 60));
    QTest::mouseMove(stage.window.windowHandle(), stage.window.mapFromGlobal(stage.pointer.toPoint()));
    QCoreApplication::processEvents();
    EXPECT_EQ(stage.sights.last(), Sight(Look{QPointF(40, 60)}));
    EXPECT_FALSE(stage.watch->isResting());

    ASSERT_TRUE(test::waitUntil([&] { return stage.watch->isResting(); }));
    stage.pointer = stage.global(QPointF(-50, 400));
    EXPECT_TRUE(test::waitUntil([&] { return stage.sights.last() == Sight(Look{QPointF(-50, 400)}); }));
    // The full rate again: the reads go on, not resting, however late a busy machine runs them.
    const qint64 moved = stage.watch->ticks();
    ASSERT_TRUE(test::waitUntil([&] { return stage.watch->ticks() - moved >= 8; }));
    EXPECT_FALSE(stage.watch->isResting());

    stage.watch->setShowing(false);
    EXPECT_FALSE(stage.watch->isResting());
}

TEST(PointerWatch, StopsTickingWhileItsWindowIsHiddenOrMinimised)
{
    Stage stage;
    ASSERT_TRUE(stage.show());
    stage.watch->setShowing(true);
    ASSERT_TRUE(stage.watch->isWatching());

    stage.window.showMinimized();
    EXPECT_TRUE(test::waitUntil([&] { return !stage.watch->isWatching(); }));
    const qint64 ticks = stage.watch->ticks();
    ASSERT_TRUE(passFullRateTicks(6));
    EXPECT_EQ(stage.watch->ticks(), ticks);
    EXPECT_EQ(stage.sights.last(), Sight(Look{std::nullopt}));

    stage.window.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage.window));
    EXPECT_TRUE(test::waitUntil([&] { return stage.watch->isWatching() && stage.watch->ticks() > ticks; }));

    stage.window.hide();
    EXPECT_TRUE(test::waitUntil([&] { return !stage.watch->isWatching(); }));
}

TEST(PointerWatch, PressesPokeInsideNoticeElsewhereAndStillReachTheirWidgets)
{
    Stage stage;
    ASSERT_TRUE(stage.show());
    stage.watch->setShowing(true);
    QSignalSpy beneath(stage.button, &QPushButton::clicked);
    QSignalSpy other(stage.elsewhere, &QPushButton::clicked);
    QWidget another;
    another.resize(100, 100);
    another.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&another));
    stage.sights.clear();

    // Through the windows, as the display server brings them.
    QTest::mouseClick(stage.window.windowHandle(), Qt::LeftButton, {},
                      stage.button->mapTo(&stage.window, QPoint(30, 40)));
    QTest::mouseClick(stage.window.windowHandle(), Qt::RightButton, {},
                      stage.elsewhere->mapTo(&stage.window, QPoint(10, 10)));
    QTest::mouseClick(another.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));

    EXPECT_EQ(stage.sights,
              (QList<Sight>{PointerWatch::Poke{QPointF(30, 40)}, PointerWatch::Notice{QPointF(10, 160)}}));
    EXPECT_EQ(beneath.size(), 1);
    EXPECT_EQ(other.size(), 0); // a right press clicks nothing, but is seen
}

// A press in another window of the application is not the watched window's.
TEST(PointerWatch, PressesInAnotherWindowAreNotSeen)
{
    Stage stage;
    ASSERT_TRUE(stage.show());
    QWidget beside;
    beside.resize(100, 100);
    beside.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beside));
    stage.watch->setShowing(true);
    stage.sights.clear();

    QTest::mouseClick(beside.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(std::none_of(stage.sights.cbegin(), stage.sights.cend(),
                             [](const Sight &sight) { return !std::holds_alternative<PointerWatch::Look>(sight); }));
}

} // namespace
} // namespace talvo
