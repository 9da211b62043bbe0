/*
 * Drives the usage gauge, its popover, the settings meter and the task picker as real widgets and
 * checks what a user would see or hear: a painted pixel, a spoken name, a width, a signal. Account
 * rows go into a gauge through setRows, and its popover is searched only after show() and open().
 * Label widths are waited for, because the popover is laid out after it opens. The picker gets its
 * keys through the search field alone, and the effect is read from its model and two signal spies.
 */
#include "support/awaittask.h"
#include "support/screens.h"
#include "ui/composer/taskpicker.h"
#include "ui/composer/usagegauge.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/palette.h"
#include "ui/settings/setmeter.h"

#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// The last field is the reset time, left empty here, so rows differ only in their id and week.
UsageRow row(const QString &id, std::optional<double> week) { return {id, u"claude"_s, u"Work"_s, week, std::nullopt}; }

TEST(UsageGauge, DotAndSpokenLabelFollowTheFullestWeek)
{
    struct Case
    {
        std::optional<double> week;
        int level;
        QColor dot;
    };
    // The steps include their lower bound: 0.85 is already level 1 and 0.95 already level 2. At
    // level 0 the expected pixel is the plain window colour, meaning no dot.
    const QList<Case> cases{
        {0.8, 0, Palette::window},
        {0.85, 1, Palette::yellow},
        {0.9, 1, Palette::yellow},
        {0.95, 2, Palette::red},
    };
    for (const Case &c : cases) {
        // The parent fills itself with a known colour, so a spot the gauge leaves unpainted still
        // has a definite value to compare.
        QWidget back;
        back.setAutoFillBackground(true);
        QPalette colours = back.palette();
        colours.setColor(QPalette::Window, Palette::window);
        back.setPalette(colours);
        auto *gauge = new UsageGauge(&back);
        // The second account has no week figure and must not change the result.
        gauge->setRows({row(u"a"_s, c.week), row(u"b"_s, std::nullopt)});
        gauge->resize(32, 32);
        back.resize(32, 32);
        EXPECT_EQ(gauge->level(), c.level) << *c.week;
        const QImage shot = back.grab().toImage();
        // The point is in image pixels, which match widget coordinates only at a device pixel
        // ratio of 1.
        EXPECT_EQ(shot.pixelColor(25, 8).rgb(), c.dot.rgb()) << *c.week;
        EXPECT_EQ(gauge->accessibleName(),
                  c.level == 0 ? u"Usage this week"_s : u"Usage this week, an account is nearly full"_s)
            << *c.week;
    }
}

TEST(UsageGauge, ManageAccountsClosesThePopoverBeforeOpeningSettings)
{
    UsageGauge gauge;
    bool closedFirst = false;
    // Samples isOpen() at the moment settings are asked for; a check after the click could not
    // tell which came first.
    gauge.setOpenSettings([&] { closedFirst = !gauge.isOpen(); });
    gauge.show();
    gauge.open();
    ASSERT_TRUE(gauge.isOpen());
    EXPECT_EQ(gauge.popover()->width(), 340);
    auto *manage = gauge.popover()->findChild<QAbstractButton *>();
    ASSERT_NE(manage, nullptr);
    EXPECT_EQ(manage->accessibleName(), u"Manage accounts"_s);
    manage->click();
    EXPECT_TRUE(closedFirst);
    EXPECT_FALSE(gauge.isOpen());
}

// An account's name keeps its room before the reset beside it: the reset gives way.
TEST(UsageGauge, TheAccountsNameKeepsItsRoomFirst)
{
    const QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::utc());
    UsageGauge gauge;
    // A fixed clock keeps the reset three days away on every run.
    gauge.setClock([now] { return now; });
    gauge.setRows({{u"a"_s, u"claude"_s, u"Personal Work"_s, 0.4, now.addDays(3)},
                   {u"b"_s, u"codex"_s, u"Work"_s, 0.2, now.addDays(3)}});
    gauge.show();
    gauge.open();
    ASSERT_TRUE(gauge.isOpen());
    const auto namesWithRoom = [&] {
        int whole = 0;
        for (FadeTruncated *name : gauge.popover()->findChildren<FadeTruncated *>())
            whole += name->text().contains(u"Work"_s) && name->width() >= name->sizeHint().width() ? 1 : 0;
        return whole;
    };
    EXPECT_TRUE(waitUntil([&] { return namesWithRoom() == 2; })); // once the popover is laid out
    int names = 0;
    // The wait above only says whether both names fitted; this pass shows which label is too
    // narrow, and the count fails if no label matched.
    for (FadeTruncated *name : gauge.popover()->findChildren<FadeTruncated *>()) {
        if (!name->text().contains(u"Work"_s))
            continue;
        ++names;
        EXPECT_GE(name->width(), name->sizeHint().width()) << name->text().toStdString();
    }
    EXPECT_EQ(names, 2);
    saveScreen(gauge.popover(), u"composer-gauge-long-name"_s);
    gauge.close();
}

TEST(SetMeter, ReadsItsWholePercent)
{
    // 84.6 is spoken as 85, and the fill is yellow although the raw figure is still under 85.
    SetMeter meter(84.6);
    EXPECT_EQ(meter.accessibleName(), u"85% used"_s);
    EXPECT_EQ(meter.fillColor(), Palette::yellow);
    // A figure over 100 is capped in the spoken name: 130 reads as 100.
    meter.setUsed(130);
    EXPECT_EQ(meter.accessibleName(), u"100% used"_s);
    EXPECT_EQ(meter.fillColor(), Palette::red);
}

Job task(const QString &id, const QString &title)
{
    Job job;
    job.id = id;
    job.title = title;
    return job;
}

TEST(TaskPicker, KeysInTheSearchMoveThePickAndClose)
{
    TaskPicker picker({task(u"a"_s, u"Fix the build"_s), task(u"b"_s, u"Write docs"_s), task(u"c"_s, u"Fix docs"_s)},
                      {u"b"_s});
    QSignalSpy picked(&picker, &TaskPicker::picked);
    QSignalSpy closed(&picker, &TaskPicker::closed);
    picker.popUp(QRect(100, 400, 480, 46), 480);
    EXPECT_EQ(picker.list()->accessibleName(), u"Tasks"_s);
    EXPECT_TRUE(picker.list()->selectionModel()->isSelected(picker.model().index(1)))
        << "an attached task reads as selected";
    // Case is ignored: "fix" keeps tasks a and c and drops b, the attached one.
    QTest::keyClicks(picker.search(), u"fix"_s);
    EXPECT_EQ(picker.model().rowCount(), 2);
    QTest::keyClick(picker.search(), Qt::Key_Up);
    QTest::keyClick(picker.search(), Qt::Key_Return);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().first().value<Job>().id, u"c"_s);
    // The count covers the pick too: Return and Escape together give one closed signal.
    QTest::keyClick(picker.search(), Qt::Key_Escape);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(picker.isVisible());
}

} // namespace
} // namespace talvo::test
