/*
 * Checks the task timeline's widgets on two levels: static functions are fed tables of inputs and
 * their geometry, text or marks compared exactly or nearly, and some widgets are also painted into
 * an image whose pixels are sampled. Each table loop names its case with SCOPED_TRACE, so a
 * failure tells which row broke. Times come from one fixed UTC clock, which keeps results
 * independent of the machine. The last test reads the widgets through Qt's accessibility
 * interface. A QApplication must exist before these tests run, since they construct widgets.
 */
#include "ui/pages/task/timeline/timelineblocks.h"
#include "core/records/transcript/timelinemodel.h"
#include "ui/design/palette.h"
#include "ui/pages/task/timeline/activitygroups.h"
#include "ui/pages/task/timeline/checkrows.h"

#include <QImage>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using Mark = TaskFacts::Mark;
using Tone = TextRun::Tone;

// Only the minute and second vary within one fixed hour, so the difference of two calls is an
// exact duration: at(2, 5) minus at(1) is 65 seconds.
QDateTime at(int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, minute, second), QTimeZone::utc());
}

// The widget as painted at one pixel per point, on nothing.
QImage painted(QWidget &widget, const QSize &size)
{
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels. Clearing it, and leaving DrawWindowBackground out
    // of the render flags below, is what lets the tests read alpha 0 as "nothing was painted
    // here".
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Compares channel by channel, which tolerates antialiasing and rounding. The alpha floor makes an
// unpainted or faint pixel fail whatever its colour, so a match also proves that something was
// drawn.
bool near(const QColor &a, const QColor &b, int slack = 12)
{
    return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack
        && std::abs(a.blue() - b.blue()) <= slack && a.alpha() > 200;
}

TEST(TimelineBlocks, DottedLineDotsEverySixPoints)
{
    // Centres start at 1 and step by 6, and a dot counts only if a further point fits below its
    // centre. Height 7 therefore gives just the dot at 1, while 8 admits the one at 7 and 14 the
    // one at 13.
    const struct
    {
        qreal height;
        QList<QPointF> dots;
    } cases[] = {
        {1, {}}, {0.5, {}}, {7, {{1, 1}}}, {8, {{1, 1}, {1, 7}}}, {14, {{1, 1}, {1, 7}, {1, 13}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(DottedLine::dotCentres(c.height), c.dots);
    }

    DottedLine line;
    // QWidget::resize never goes below the minimum size, so the minimum is cleared to let the 8
    // point height take effect.
    line.setMinimumHeight(0);
    const QImage image = painted(line, QSize(2, 8));
    // The centre (1, 1) is a corner shared by four pixels, so each is only partly covered; the
    // threshold asks for visible ink, not full opacity.
    EXPECT_GT(qAlpha(image.pixel(1, 1)), 40);
    EXPECT_GT(qAlpha(image.pixel(1, 7)), 40);
    EXPECT_EQ(qAlpha(image.pixel(1, 4)), 0) << "nothing between the dots";
}

TEST(TimelineBlocks, TimeTrackGeometry)
{
    using Track = JobClock::Track;
    // On a 200 wide bar the band runs from the second fraction to the third: 0.5 and 0.8 give x
    // 100 and width 60. Equal fractions would give width 0, so 4 is used, still starting at 100.
    // The last flag stretches the band over the whole bar and lowers its opacity.
    const struct
    {
        const char *name;
        Track track;
        QRectF band;
        qreal opacity;
        qreal soFar;
        // The tick is 2 wide and centred on the end of the time so far: 0.3 × 200 = 60 puts its
        // left edge at 59. It is not clamped, so at zero it starts at -1.
        qreal tickLeft;
    } cases[] = {
        {"nothing done yet", {0, 0.5, 0.8, false, false}, {100, 3, 60, 6}, 0.45, 0, -1},
        {"a point estimate stays 4 wide", {0.3, 0.5, 0.5, false, false}, {100, 3, 4, 6}, 0.45, 60, 59},
        {"planning covers the bar", {0.3, 0.5, 0.8, false, true}, {0, 3, 200, 6}, 0.25, 60, 59},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TimeTrack::Geometry g = TimeTrack::geometry(c.track, 200);
        // QRectF's equality is fuzzy, which absorbs the rounding in sums such as (0.8 − 0.5) ×
        // 200.
        EXPECT_EQ(g.band, c.band);
        EXPECT_DOUBLE_EQ(g.bandOpacity, c.opacity);
        EXPECT_DOUBLE_EQ(g.soFar.width(), c.soFar);
        EXPECT_EQ(g.tick, QRectF(c.tickLeft, 0, 2, 12));
        EXPECT_EQ(g.tickColor, Palette::text);
    }

    TimeTrack track;
    track.setTrack({0.5, 0.6, 0.8, true, false});
    EXPECT_EQ(TimeTrack::geometry(track.track(), 200).soFarColor, Palette::orange);
    const QImage image = painted(track, QSize(200, 12));
    // The tick spans x 99 to 101 and the full height of 12, while the bar starts at y 3, so row 1
    // can only be coloured by the tick.
    EXPECT_TRUE(near(image.pixelColor(100, 1), Palette::orange)) << "a paused tick is orange, above the bar too";
    EXPECT_TRUE(near(image.pixelColor(50, 6), Palette::orange)) << "and so is the time so far";
}

TEST(TimelineBlocks, MarkShapes)
{
    // Shapes are centred in the frame, here on (8, 9). A done mark of size 10 grows to a 14 wide
    // disc, so it starts at (1, 2); a skipped one is a 10 by 2 dash, and a failed one keeps its
    // given size.
    const QRectF frame(0, 0, 16, 18);
    EXPECT_EQ(TimelineMark::shape(Mark::done, 10, frame), QRectF(1, 2, 14, 14));
    EXPECT_EQ(TimelineMark::shape(Mark::skipped, 10, frame), QRectF(3, 8, 10, 2));
    EXPECT_EQ(TimelineMark::shape(Mark::failed, 8, QRectF(0, 0, 12, 16)), QRectF(2, 4, 8, 8));

    TimelineMark done(Mark::done, 10, QSize(16, 18));
    const QImage image = painted(done, QSize(16, 18));
    EXPECT_TRUE(near(image.pixelColor(2, 9), Palette::green)) << "the disc reaches 7 left of the centre";
    EXPECT_EQ(qAlpha(image.pixel(0, 9)), 0) << "and no further";
    EXPECT_TRUE(near(image.pixelColor(14, 9), Palette::green));
    // The larger slack makes this check stricter: the pixel must be clearly unlike green, not just
    // a blended edge.
    EXPECT_FALSE(near(image.pixelColor(8, 9), Palette::green, 60)) << "the tick is drawn over its middle";
}

TEST(TimelineBlocks, SublineOfARunningGroup)
{
    ToolCounts twoEdits;
    twoEdits.edit = 2;
    const QList<QString> threeFiles{QStringLiteral("a/b.txt"), QStringLiteral("c/d.txt"), QStringLiteral("e/f.txt")};
    const TextRun plus3{QStringLiteral("+3"), Tone::green};
    // Files show as base names, two at most, with the rest counted. Counts and files share one
    // run, joined by " · ", and the diff follows as coloured runs, with a separating space only
    // when text precedes it. Empty counts, files or diff behave like absent ones, and when nothing
    // remains the result is no value rather than an empty list.
    const struct
    {
        const char *name;
        std::optional<ToolCounts> counts;
        std::optional<QList<QString>> files;
        std::optional<LineDiff> diff;
        std::optional<TextRuns> subline;
    } cases[] = {
        {"three files", {}, threeFiles, {}, TextRuns{{QStringLiteral("b.txt, d.txt and 1 more")}}},
        {"counts and files",
         twoEdits,
         threeFiles,
         {},
         TextRuns{{QStringLiteral("2 edits so far · b.txt, d.txt and 1 more")}}},
        {"one file", {}, QList<QString>{QStringLiteral("x/y.cpp")}, {}, TextRuns{{QStringLiteral("y.cpp")}}},
        {"a diff alone: no leading space", {}, {}, LineDiff{3, {}}, TextRuns{plus3}},
        {"files and a diff",
         {},
         QList<QString>{QStringLiteral("y.cpp")},
         LineDiff{3, 1},
         TextRuns{{QStringLiteral("y.cpp")}, {QStringLiteral(" ")}, plus3, {QStringLiteral(" −1"), Tone::red}}},
        {"an empty diff is none", {}, {}, LineDiff{}, {}},
        {"nothing", ToolCounts{}, QList<QString>{}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Fields are filled by position, so a member added or moved in ActivityGroup has to be
        // matched here.
        ActivityGroup group{QStringLiteral("g"),
                            QStringLiteral("Editing"),
                            QStringLiteral("running"),
                            {},
                            {},
                            c.counts,
                            c.files,
                            c.diff,
                            {}};
        EXPECT_EQ(ActivityGroups::subline(group), c.subline);
    }
}

TEST(TimelineBlocks, ARepeatedGroupIdIsOneRowThroughEveryUpdate)
{
    const auto group = [](const char *id, const char *title) {
        return ActivityGroup{
            QString::fromLatin1(id), QString::fromLatin1(title), QStringLiteral("done"), {}, {}, {}, {}, {}, {}};
    };
    // One widget lives through all the updates, so each starts from the rows of the one before:
    // repeats apart, then adjacent, then a new order, then a removal.
    ActivityGroups groups;
    // Counts the actual child widgets, not the reported ids. No event loop runs between updates,
    // so a row merely queued with deleteLater would still be counted.
    const auto rows = [&] { return groups.findChildren<AccessibleBlock *>(Qt::FindDirectChildrenOnly).size(); };
    const QList<QList<ActivityGroup>> updates{
        {group("a", "Reading"), group("b", "Editing"), group("a", "Reading again")},
        {group("a", "Reading"), group("a", "Reading again"), group("b", "Editing")},
        {group("b", "Editing"), group("a", "Reading"), group("a", "Reading again")},
        {group("a", "Reading")},
    };
    for (const QList<ActivityGroup> &update : updates) {
        groups.setGroups(update, at(1));
        // The expected order is that of first appearance: the third update sends b, a, a and
        // should leave b, a.
        QStringList firsts;
        for (const ActivityGroup &sent : update)
            if (!firsts.contains(sent.id))
                firsts.append(sent.id);
        EXPECT_EQ(groups.groupIds(), firsts);
        EXPECT_EQ(rows(), firsts.size()) << "a row left behind";
        // The title shows which duplicate won: the first one sent, never "Reading again".
        EXPECT_EQ(static_cast<AccessibleBlock *>(groups.groupView(QStringLiteral("a")))->spokenText(),
                  QStringLiteral("Reading"));
    }
}

TEST(TimelineBlocks, ToolTimeText)
{
    // With now at 9:02:05, a running tool that started at 9:01:00 shows 65 seconds and its own 4.0
    // is ignored. Otherwise only the reported seconds count, so a failed tool without them shows
    // no time, even though its start is known.
    const struct
    {
        const char *name;
        std::optional<QString> state;
        std::optional<QDateTime> started;
        std::optional<double> seconds;
        std::optional<QString> time;
    } cases[] = {
        {"running from its start", QStringLiteral("running"), at(1), 4.0, QStringLiteral("1m 5s")},
        {"running without a start: its seconds", QStringLiteral("running"), {}, 4.0, QStringLiteral("4s")},
        {"finished: its seconds", {}, at(1), 75.0, QStringLiteral("1m 15s")},
        {"failed without seconds", QStringLiteral("failed"), at(1), {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const JobTool tool{{}, {}, QStringLiteral("Read a.txt"), c.state, c.started, c.seconds};
        EXPECT_EQ(ToolRow::timeText(tool, at(2, 5)), c.time);
    }
}

TEST(TimelineBlocks, CheckStepMarksAndProgress)
{
    // Progress is a width out of 64, present only while the step runs: 3 of 10 gives 0.3 × 64 =
    // 19.2, and 12 of 10 is capped at 64. A total of 0 gives no bar, as there is no ratio to form.
    const struct
    {
        const char *name;
        CheckStep step;
        Mark mark;
        std::optional<qreal> progress;
    } cases[] = {
        {"not run yet", {QStringLiteral("npm test"), {}, {}, {}, {}}, Mark::upcoming, {}},
        {"passed", {QStringLiteral("npm test"), true, 3.0, {}, {}}, Mark::done, {}},
        {"failed", {QStringLiteral("npm test"), false, 3.0, {}, {}}, Mark::failed, {}},
        {"running, 3 of 10", {QStringLiteral("npm test"), {}, {}, true, TestCount{3, {}, 10}}, Mark::current, 19.2},
        {"running, more passed than ran",
         {QStringLiteral("npm test"), {}, {}, true, TestCount{12, {}, 10}},
         Mark::current,
         64},
        {"running, none to run", {QStringLiteral("npm test"), {}, {}, true, TestCount{0, {}, 0}}, Mark::current, {}},
        {"done with counts: no bar", {QStringLiteral("npm test"), true, {}, {}, TestCount{3, {}, 10}}, Mark::done, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckRow::mark(c.step), c.mark);
        const std::optional<qreal> progress = CheckRow::progressWidth(c.step);
        // An assertion that stops the test here, since the comparison below reads both optionals.
        ASSERT_EQ(progress.has_value(), c.progress.has_value());
        if (progress) {
            EXPECT_NEAR(*progress, *c.progress, 1e-9);
        }
    }
}

TEST(TimelineBlocks, CountChipsAndFactRowsReadAsOneElement)
{
    // A zero count gets no chip, so the edit entry is missing from the expected list.
    ToolCounts counts;
    counts.read = 1;
    counts.search = 2;
    counts.edit = 0;
    counts.web = 3;
    CountChips chips(counts);
    EXPECT_EQ(chips.chipTexts(),
              (QStringList{QStringLiteral("1 read"), QStringLiteral("2 searches"), QStringLiteral("3 web")}));
    chips.setCounts(ToolCounts{});
    EXPECT_TRUE(chips.chipTexts().isEmpty());

    FactRow row({Mark::done, QStringLiteral("Secret scan"), QStringLiteral("clean"), QStringLiteral("2s")});
    // Qt keeps ownership of the returned interface, so it must not be deleted here.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(&row);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Secret scan, clean, 2s"));
    // With no accessible children, a screen reader meets the row once, as the joined name, and not
    // again part by part.
    EXPECT_EQ(spoken->childCount(), 0);
    TimelineMark mark(Mark::done, 10, QSize(16, 18));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&mark)->state().invisible) << "marks are hidden";
    TimeTrack track;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&track)->text(QAccessible::Name),
              QStringLiteral("Time so far and the expected finish"));
}

} // namespace
} // namespace talvo::test
