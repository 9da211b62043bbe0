/*
 * Runs the splash on a fake clock, so seconds of its life pass without waiting. The splash reads
 * the time and queues its steps through the two functions FakeTiming hands it, and runUntil moves
 * that time on and runs the steps as they fall due. The tests watch the finish callback for when
 * it comes and what it is told.
 */
#include "core/platform/reducemotion.h"
#include "support/screens.h"
#include "ui/design/splashmark.h"

#include <QImage>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace talvo {
namespace {

// A steady clock that moves only when told, and the steps waiting on it.
struct FakeTiming
{
    qint64 now = 0;
    // Keyed by due time. A multimap, because two steps may wait for the same moment and a plain
    // map would drop the second.
    std::multimap<qint64, std::function<void()>> due;

    SplashMark::Timing timing()
    {
        // Both functions hold this object's address, so it must stay in place and outlive the
        // splash that uses them.
        return {
            [this] { return now; },
            [this](qint64 delay, QObject *, std::function<void()> step) { due.emplace(now + delay, std::move(step)); }};
    }

    void runUntil(qint64 until, const std::function<void(qint64)> &at)
    {
        while (now < until) {
            const qint64 nextStep = due.empty() ? until : std::min(due.begin()->first, until);
            for (qint64 t = now + 1; t <= nextStep; ++t) {
                now = t;
                at(t);
            }
            // A step may queue another while it runs; begin() is read afresh, so one with no delay
            // still runs at this same time.
            while (!due.empty() && due.begin()->first <= now) {
                auto step = std::move(due.begin()->second);
                due.erase(due.begin());
                step();
            }
        }
    }
};

TEST(SplashMark, EndsTwoSecondsInAtTheEarliestAndAboutFourAndAHalfAtTheLatest)
{
    struct Case
    {
        std::optional<qint64> readyAt;
        qint64 endsAt;
    };
    // Ready at 0 or 1000 still waits for 2000, ready at 3000 ends at once, and never ready ends at
    // 4500.
    for (const Case &c : {Case{0, 2000}, Case{1000, 2000}, Case{3000, 3000}, Case{std::nullopt, 4500}}) {
        FakeTiming time;
        // The first time runUntil reports is 1, so readiness at 0 has to be set here.
        bool ready = c.readyAt == 0;
        std::optional<qint64> ended;
        int finishes = 0;
        SplashMark splash([&ready] { return ready; },
                          [&](bool) {
                              ++finishes;
                              // Only the first finish gives the end time; later calls just raise
                              // the count.
                              if (!ended)
                                  ended = time.now;
                          },
                          time.timing());
        splash.show();
        time.runUntil(6000, [&](qint64 t) {
            if (c.readyAt && *c.readyAt == t && !ready) {
                ready = true;
                splash.readyChanged(true);
            }
        });
        ASSERT_TRUE(ended.has_value());
        EXPECT_EQ(*ended, c.endsAt) << "ready at " << c.readyAt.value_or(-1);
        EXPECT_GE(finishes, 1);
    }
}

TEST(SplashMark, PassesReduceMotionOnAndReadsAsOneElement)
{
    ReduceMotion::shared().setOn(true);
    FakeTiming time;
    std::optional<bool> reduced;
    SplashMark splash([] { return true; }, [&reduced](bool reduce) { reduced = reduce; }, time.timing());
    time.now = 2000;
    splash.finishIfDue(true);
    // The setting is shared by the whole process, so it is put back before the checks.
    ReduceMotion::shared().setOn(false);
    EXPECT_EQ(reduced, true);
    EXPECT_EQ(splash.accessibleName(), QStringLiteral("Talvo"));
    EXPECT_EQ(splash.width(), 340);

    const QString file = test::saveScreen(&splash, QStringLiteral("splash"));
    EXPECT_FALSE(QImage(file).isNull());
}

} // namespace
} // namespace talvo
