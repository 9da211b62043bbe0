/*
 * Checks small drawn views by what can be seen from outside: their heights, bar widths, painted
 * pixels, signals and hover state. The animation tests share one process-wide clock and one
 * reduce-motion setting, so they compare tick counts with an earlier reading and switch the
 * setting back. Showing, hiding or minimising a window is what starts and stops that clock, and
 * the tests wait for ticks to arrive rather than for a fixed time.
 */
#include "core/platform/reducemotion.h"
#include "ui/design/agentmark.h"
#include "ui/design/animationclock.h"
#include "ui/design/bones.h"
#include "ui/design/linetabs.h"
#include "ui/design/plantext.h"
#include "ui/design/roundedfill.h"
#include "ui/design/symbols.h"
#include "ui/design/workmarkview.h"

#include "support/awaittask.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo {
namespace {

QString planOf(int lines)
{
    QStringList steps;
    for (int i = 1; i <= lines; ++i)
        steps.append(QString::number(i) + QStringLiteral(". Step ") + QString::number(i));
    // Joined without a trailing newline, so planOf(3) is exactly three lines.
    return steps.join(u'\n');
}

TEST(PlanText, AShortPlanIsAsTallAsItsLinesAndALongOneScrollsAt220AndTakesTab)
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *shortPlan = new PlanText(planOf(3));
    auto *longPlan = new PlanText(planOf(40));
    layout->addWidget(shortPlan);
    layout->addWidget(longPlan);
    layout->addStretch(1);
    page.resize(420, 700);
    page.show();
    // The heights and scroll ranges read below are settled by the layout, which needs the queued
    // events to run first.
    QApplication::processEvents();

    EXPECT_LT(shortPlan->height(), 120);
    // More than three bare text lines, so no step is cut off; the bound above keeps it well short
    // of the scrolling height.
    EXPECT_GT(shortPlan->height(), 3 * shortPlan->fontMetrics().height());
    EXPECT_EQ(longPlan->height(), PlanText::maximumHeight);
    const auto area = [](const PlanText *plan) {
        // Direct children only, so a scroll area nested deeper is not mistaken for the plan's own.
        return plan->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    };
    // A scroll bar's maximum stays 0 while the content fits its viewport.
    const auto scrolls = [&](const PlanText *plan) { return area(plan)->verticalScrollBar()->maximum() > 0; };
    EXPECT_TRUE(scrolls(longPlan));
    EXPECT_FALSE(scrolls(shortPlan));
    // Tab stops only where there is something to scroll.
    EXPECT_TRUE(area(longPlan)->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(area(shortPlan)->focusPolicy() & Qt::TabFocus);
}

QList<int> boneWidths(const QWidget &skeleton)
{
    QList<int> widths;
    for (const Bone *bone : skeleton.findChildren<Bone *>())
        widths.append(bone->barWidth().value_or(-1));
    return widths;
}

// A card repainted in part paints there what the whole rounded card paints, whether the part
// keeps clear of its corners (a plain fill) or reaches into one.
TEST(RoundedFill, APartPaintsWhatTheWholeCardPaints)
{
    const QColor colour(41, 41, 44);
    const QRectF box(0, 0, 300, 120);
    const qreal radius = 18;
    const struct
    {
        const char *name;
        QRect part;
        // Whether the part misses all four 18-pixel corner squares. The strip across spans y 50 to
        // 66, between 18 and 102, so it is clear. The left edge part spans y 10 to 70 at x 0 to
        // 10, so its first 8 rows fall in the top left square and it is not.
        bool clear;
    } cases[] = {
        {"a strip across the middle", {16, 50, 200, 16}, true},
        {"a strip down the middle", {40, 0, 60, 120}, true},
        {"the whole card", {0, 0, 300, 120}, false},
        {"into the top left corner", {4, 4, 40, 20}, false},
        {"into the bottom right corner", {270, 100, 30, 20}, false},
        {"along the left edge, past the corner", {0, 10, 10, 60}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(clearOfCorners(box, radius, QRectF(c.part)), c.clear) << c.name;
        const auto painted = [&](bool whole) {
            QImage image(QSize(300, 120), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // Both ways are clipped to the same part over the same black, so the images can differ
            // only in how the part itself was filled.
            painter.setClipRect(c.part);
            if (whole) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
                painter.drawRoundedRect(box, radius, radius);
            } else {
                fillRounded(painter, box, radius, colour, c.part);
            }
            return image;
        };
        EXPECT_EQ(painted(false), painted(true)) << c.name;
    }
}

TEST(Bones, SkeletonsHaveTheirBarWidths)
{
    // The third row repeats the first one's width, as the third card below repeats the first
    // card's title width.
    EXPECT_EQ(boneWidths(RowBones(3)), (QList<int>{168, 120, 168}));
    EXPECT_TRUE(boneWidths(RowBones(0)).isEmpty());
    // Each card: its title bar, a full-width bar and a short one.
    EXPECT_EQ(boneWidths(CardBones(3)), (QList<int>{180, -1, 96, 220, -1, 96, 180, -1, 96}));
    EXPECT_TRUE(boneWidths(CardBones(0)).isEmpty());
    EXPECT_EQ(boneWidths(ThreadBones()), (QList<int>{200, 280, 210, 150}));
    EXPECT_EQ(RowBones(2).accessibleName(), QStringLiteral("Loading"));
}

TEST(Bones, TwoHundredBarsShareOneClockThatStopsWhenTheyAreHidden)
{
    AnimationClock &clock = AnimationClock::shared();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    for (int i = 0; i < 40; ++i)
        layout->addWidget(new RowBones(5));
    ASSERT_EQ(window.findChildren<Bone *>().size(), 200);
    window.resize(400, 400);

    // The clock is shared and may have ticked for earlier tests, so everything below is measured
    // from this count.
    const qint64 before = clock.ticks();
    // Not running, the clock cannot tick: a turn of the event loop runs what the views queued.
    test::spinFor(std::chrono::milliseconds(0));
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(clock.ticks(), before);

    window.show();
    // Read straight after show(), with no turn of the event loop: showing the bars must itself
    // start the clock.
    EXPECT_TRUE(clock.isRunning());
    QElapsedTimer elapsed;
    elapsed.start();
    // A busy machine may hold the event loop up: wait for the ticks rather than a fixed time.
    ASSERT_TRUE(test::waitUntil([&] { return clock.ticks() - before >= 3; }));
    QTest::qWait(100);
    const qint64 shown = clock.ticks() - before;
    // The bound grows with the time really spent. After 200 ms it is 200 * 30 / 1000 + 3 = 9
    // ticks, where a tick for each of the 200 bars would come to about 1200. The 3 allows for
    // rounding and for ticks at either end.
    EXPECT_LE(shown, elapsed.elapsed() * 30 / 1000 + 3); // one timer at 30 a second, not one per bar

    window.hide();
    EXPECT_FALSE(clock.isRunning());
    const qint64 hidden = clock.ticks();
    test::spinFor(std::chrono::milliseconds(0));
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(clock.ticks(), hidden);
}

// A window taken off screen by the user, and back.
struct OffScreen
{
    const char *name;
    void (*away)(QWidget &);
    void (*back)(QWidget &);
};
// Both ways are needed: Qt still calls a minimised window visible, so a check of isVisible() alone
// would handle the hidden window and miss the minimised one.
const OffScreen offScreenWays[] = {
    {"minimised", [](QWidget &w) { w.showMinimized(); }, [](QWidget &w) { w.showNormal(); }},
    {"hidden", [](QWidget &w) { w.hide(); }, [](QWidget &w) { w.show(); }},
};

TEST(AnimationClock, ASubscriberWhoseWindowIsOffScreenGetsNoTicksAndRunsNoClock)
{
    AnimationClock &clock = AnimationClock::shared();
    for (const OffScreen &way : offScreenWays) {
        SCOPED_TRACE(way.name);
        QWidget window;
        auto *view = new QWidget(&window);
        int ticks = 0;
        // The subscriber is a child of the window, so the clock has to follow the state of the
        // window around it. The subscription comes after the counter and the window, and so is
        // destroyed before them.
        ClockSubscription frames(view, AnimationClock::Rate::frame, [&] { ++ticks; });
        window.show();
        frames.setActive(true);
        ASSERT_TRUE(clock.isRunning());
        ASSERT_TRUE(test::waitUntil([&] { return ticks >= 2; }));

        way.away(window);
        EXPECT_FALSE(clock.isRunning()) << "nothing on screen moves";
        EXPECT_TRUE(frames.isActive()) << "the view keeps its place";
        // Subscribed anew while away, it still runs no clock.
        frames.setActive(false);
        frames.setActive(true);
        EXPECT_FALSE(clock.isRunning());

        way.back(window);
        EXPECT_TRUE(clock.isRunning());
        // Counted from the return, so ticks from before the window went away cannot satisfy the
        // wait.
        const int before = ticks;
        EXPECT_TRUE(test::waitUntil([&] { return ticks >= before + 2; })) << "shown again, it moves again";
    }
}

TEST(AnimationClock, AWindowOffScreenGetsNoTicksWhileAnotherOneShownMoves)
{
    for (const OffScreen &way : offScreenWays) {
        SCOPED_TRACE(way.name);
        QWidget shown;
        QWidget away;
        int shownTicks = 0;
        int awayTicks = 0;
        ClockSubscription shownFrames(&shown, AnimationClock::Rate::frame, [&] { ++shownTicks; });
        // The window owns this child. It is made before show(), so it is shown along with its
        // window.
        ClockSubscription awayFrames(new QWidget(&away), AnimationClock::Rate::frame, [&] { ++awayTicks; });
        shown.show();
        away.show();
        shownFrames.setActive(true);
        awayFrames.setActive(true);
        // Proves the second window was really ticking, so that its silence later means it was
        // stopped and not that it never began.
        ASSERT_TRUE(test::waitUntil([&] { return awayTicks >= 1; }));

        way.away(away);
        const int before = awayTicks;
        const int shownBefore = shownTicks;
        // Three ticks on the shown window prove that the clock kept running during the time in
        // which the other count must not change.
        ASSERT_TRUE(test::waitUntil([&] { return shownTicks >= shownBefore + 3; }));
        EXPECT_EQ(awayTicks, before);
    }
}

TEST(Bones, ReduceMotionKeepsBarsStillAtFullStrength)
{
    ReduceMotion::shared().setOn(true);
    RowBones still(2);
    still.show();
    // With reduced motion on before the bars are shown, they stand at 1.0 and never join the
    // clock.
    for (const Bone *bone : still.findChildren<Bone *>()) {
        EXPECT_EQ(bone->opacity(), 1.0);
        EXPECT_FALSE(bone->isLit());
    }
    EXPECT_FALSE(AnimationClock::shared().isRunning());
    // Motion allowed again: bars already shown rest at 0.4 until they come on screen anew.
    ReduceMotion::shared().setOn(false);
    for (const Bone *bone : still.findChildren<Bone *>())
        EXPECT_EQ(bone->opacity(), 0.4);
    EXPECT_FALSE(AnimationClock::shared().isRunning());
    // A bar takes up its pulse when it is shown, so the row has to go and come back before the
    // lifted setting starts it moving.
    still.hide();
    still.show();
    EXPECT_TRUE(still.findChildren<Bone *>().constFirst()->isLit());
    EXPECT_TRUE(AnimationClock::shared().isRunning());
}

TEST(Bones, PulsesRunBetweenTheirBounds)
{
    // One pulse climbs from 0.4 at 0 to 1.0 at 900 and is back at 0.4 at 1800, so it repeats
    // without a jump.
    EXPECT_NEAR(Bone::pulse(0), 0.4, 1e-9);
    EXPECT_NEAR(Bone::pulse(900), 1.0, 1e-9);
    EXPECT_NEAR(Bone::pulse(1800), 0.4, 1e-9);
    // This pulse starts lower, at 0.2, and peaks at 800; with the flag set it stands at 0.8 at
    // 400.
    EXPECT_NEAR(WorkMarkView::pulseOpacity(0, false), 0.2, 1e-9);
    EXPECT_NEAR(WorkMarkView::pulseOpacity(800, false), 1.0, 1e-9);
    EXPECT_NEAR(WorkMarkView::pulseOpacity(400, true), 0.8, 1e-9);
}

TEST(LineTabs, TheRowShowsToDoOnlyWithItsCount)
{
    using Tab = WorkList::Tab;
    // What brings the tab in is an entry for it in the counts, not the number: a count of 0 shows
    // it, no entry leaves it out.
    EXPECT_EQ(LineTabs::shownTabs({}), (QList<Tab>{Tab::running, Tab::done}));
    EXPECT_EQ(LineTabs::shownTabs({{Tab::done, 4}}), (QList<Tab>{Tab::running, Tab::done}));
    EXPECT_EQ(LineTabs::shownTabs({{Tab::todo, 0}}), (QList<Tab>{Tab::todo, Tab::running, Tab::done}));

    LineTabs tabs(Tab::running, {{Tab::done, 4}});
    EXPECT_EQ(tabs.button(Tab::todo), nullptr);
    // The row gains the button on a change of counts after it was built; until then button()
    // answers null for that tab.
    tabs.setCounts({{Tab::todo, 0}, {Tab::done, 4}});
    ASSERT_NE(tabs.button(Tab::todo), nullptr);
    EXPECT_EQ(tabs.button(Tab::todo)->text(), QStringLiteral("To do"));

    QSignalSpy picked(&tabs, &LineTabs::picked);
    tabs.show();
    // Picking the chosen tab is still reported, so the caller hears about both clicks.
    QTest::mouseClick(tabs.button(Tab::running), Qt::LeftButton); // the chosen tab again
    QTest::mouseClick(tabs.button(Tab::done), Qt::LeftButton);
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked[0][0].value<Tab>(), Tab::running);
    EXPECT_EQ(picked[1][0].value<Tab>(), Tab::done);
    // A click only emits picked. The row stays on its old tab, checked state included, until the
    // caller answers with setTab.
    EXPECT_EQ(tabs.tab(), Tab::running); // the caller keeps the choice
    EXPECT_TRUE(tabs.button(Tab::running)->isChecked());
    EXPECT_FALSE(tabs.button(Tab::done)->isChecked());
    tabs.setTab(Tab::done);
    EXPECT_FALSE(tabs.button(Tab::running)->isChecked());
    EXPECT_TRUE(tabs.button(Tab::done)->isChecked());
}

TEST(LineTabs, ALeaveAfterTheNextTabsEnterKeepsThatTabHovered)
{
    using Tab = WorkList::Tab;
    LineTabs tabs(Tab::running, {});
    tabs.show();
    // The events are sent by hand because their order is the point: the next tab's enter comes
    // before the old tab's leave.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tabs.button(Tab::running), &enter);
    EXPECT_EQ(tabs.hovered(), Tab::running);
    QApplication::sendEvent(tabs.button(Tab::done), &enter);
    QApplication::sendEvent(tabs.button(Tab::running), &leave);
    // A leave clears the hover only if it comes from the tab now hovered; clearing it on any leave
    // would lose the done tab here.
    EXPECT_EQ(tabs.hovered(), Tab::done);
    QApplication::sendEvent(tabs.button(Tab::done), &leave);
    EXPECT_EQ(tabs.hovered(), std::nullopt);
}

} // namespace
} // namespace talvo

namespace talvo {
namespace {

TEST(Symbols, EveryNamedSymbolAndLogoIsBuiltInAndAMissingOneDrawsNothing)
{
    for (const char *name :
         {"exclamationmark.triangle", "chevron.right", "checkmark", "asterisk", "wifi.exclamationmark"})
        EXPECT_TRUE(hasSymbol(QString::fromLatin1(name))) << name;
    for (const QString &agent : {QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("cursor")}) {
        const auto logo = agentLogo(agent);
        // Stops the test here if there is no logo, since the next line reads through it.
        ASSERT_TRUE(logo) << agent.toStdString();
        EXPECT_TRUE(hasImage(logo->image)) << agent.toStdString();
    }
    EXPECT_EQ(agentLogo(QStringLiteral("codex"))->scale, 1.8);
    EXPECT_EQ(agentLogo(QStringLiteral("Claude")), std::nullopt); // exact and case-sensitive

    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so both images are cleared before they are compared.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // A folder with no file name, then an unknown symbol: both must return without touching the
    // canvas.
    paintImage(painter, QRectF(canvas.rect()), QStringLiteral("Brands/"));
    paintSymbol(painter, QRectF(canvas.rect()), QStringLiteral("no.such.symbol"), Qt::white);
    // The painter must let go of the canvas before its pixels are compared.
    painter.end();
    QImage empty(20, 20, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    EXPECT_EQ(canvas, empty);
}

} // namespace
} // namespace talvo
