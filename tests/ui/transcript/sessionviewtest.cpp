#include "ui/pages/transcript/sessionview.h"

#include "core/feed/livesession.h"
#include "core/models/transcriptmodel.h"
#include "core/platform/reducemotion.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/layouts.h"
#include "support/paintwatch.h"
#include "support/screens.h"
#include "support/transcriptpages.h"
#include "ui/design/animationclock.h"
#include "ui/design/laidline.h"
#include "ui/design/metrics.h"
#include "ui/design/textblock.h"
#include "ui/pages/transcript/sessionrowdelegate.h"
#include "ui/pages/transcript/tooldetail.h"
#include "ui/pages/transcript/transcriptlistview.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using Filter = TranscriptEntry::Filter;

const QString jobId = u"j1"_s;

// Runs every timer already due, the list's scheduled layout among them.
void passDueTimers() { ASSERT_TRUE(passTimer(std::chrono::milliseconds(0))); }

QDateTime minuteAt(int minute) { return QDateTime(QDate(2026, 3, 1), QTime(9, minute), QTimeZone::utc()); }

// Every row kind, and a tool with a two-file diff.
QList<TranscriptEntry> everyKind()
{
    TranscriptEntry start = transcriptEntry(1, u"start"_s, "Session started");
    start.at = minuteAt(0);
    TranscriptEntry you = transcriptEntry(2, u"you"_s, "Fix the upload retry, and add a test for it.");
    you.at = minuteAt(1);
    TranscriptEntry thought = transcriptEntry(3, u"thought"_s, "The retry loop never resets its counter.");
    thought.seconds = 4.25;
    TranscriptEntry said = transcriptEntry(
        4, u"said"_s,
        "I'll look at the **upload** code first, then the retry loop in `Uploader.swift`. It seems the counter "
        "is kept across attempts.");
    TranscriptEntry plan = transcriptEntry(5, u"plan"_s);
    plan.todos = QList<TranscriptEntry::Todo>{
        {u"Read the uploader"_s, u"done"_s}, {u"Reset the counter"_s, u"running"_s}, {u"Add a test"_s, std::nullopt}};
    TranscriptEntry read = toolEntry(7, u"Read"_s, u"Read Sources/Uploader.swift"_s);
    read.file = u"Sources/Uploader.swift"_s;
    read.seconds = 0.3;
    TranscriptEntry edit = toolEntry(6, u"Edit"_s, u"Edit Sources/Uploader.swift"_s);
    edit.file = u"Sources/Uploader.swift"_s;
    edit.added = 12;
    edit.removed = 3;
    edit.seconds = 1.2;
    TranscriptEntry bash = toolEntry(8, u"Bash"_s, u"swift test --filter UploadTests"_s, "failed");
    bash.exit = 1;
    bash.seconds = 12.5;
    TranscriptEntry asked = transcriptEntry(9, u"asked"_s, "Run swift test?");
    asked.answer = u"Allowed"_s;
    TranscriptEntry running = toolEntry(10, u"Bash"_s, u"swift build"_s, "running");
    TranscriptEntry plain = transcriptEntry(11, u"note"_s, "Context was compacted.");
    return {start, you, thought, said, plan, edit, read, bash, asked, running, plain};
}

TranscriptDetail twoFileDiff()
{
    TranscriptDetail detail;
    detail.diff = QList<TranscriptDetail::FileDiff>{
        {u"Sources/Uploader.swift"_s,
         u"@@ -10,3 +10,4 @@\n func retry() {\n-    attempts += 1\n+    attempts = 0\n+    // reset per upload\n }"_s},
        {u"Tests/UploadTests.swift"_s, u"@@ -1,2 +1,3 @@\n import XCTest\n+@testable import Upload"_s},
    };
    return detail;
}

struct SessionFixture
{
    SessionFixture()
    {
        view.setAgent(u"claude"_s);
        view.setMeta(u"claude · fix/upload-retry · 4 min"_s);
        view.resize(620, 760);
    }
    // One pass with these entries; a detail probe is answered with `probe`.
    void load(const QList<TranscriptEntry> &entries, std::optional<TranscriptDetail> probe = TranscriptDetail())
    {
        QCoro::Task<> task = session.refresh();
        pages.waitingPage()->answer(transcriptPage(entries));
        // The pass resumes on a later turn, then probes whether details are served.
        waitUntil([&] { return task.isReady() || pages.waitingDetail(); });
        if (const auto waiting = pages.waitingDetail()) {
            if (probe)
                waiting->answer(*probe);
            else
                waiting->fail(RunnerError(u"No."_s, 404));
        }
        awaitTask(std::move(task));
        model.flush();
    }

    TranscriptPages pages;
    LiveSession session{jobId, pages.load(), pages.loadDetail()};
    TranscriptModel model{session};
    Leaks leaks{QMap<QString, QString>{{u"GITHUB_TOKEN"_s, u"ghp_abcdefghijklmnop"_s}}};
    SessionView view{session, model, leaks};
};

TEST(SessionView, StatesAndScreens)
{
    {
        SessionFixture f;
        EXPECT_EQ(f.view.stateText(), u"Loading\u2026"_s);
        saveScreen(&f.view, u"session-loading"_s);
    }
    {
        SessionFixture f;
        f.load({});
        EXPECT_EQ(f.view.stateText(), u"Nothing yet."_s);
        EXPECT_EQ(f.view.tabTitles(), (QStringList{u"All 0"_s}));
        saveScreen(&f.view, u"session-empty"_s);
    }
    {
        SessionFixture f;
        QCoro::Task<> task = f.session.refresh();
        f.pages.waitingPage()->fail(RunnerError(u"Not found."_s, 404));
        awaitTask(std::move(task));
        EXPECT_EQ(f.view.stateText(), u"This runner doesn't keep this job's session."_s);
        saveScreen(&f.view, u"session-unavailable"_s);
    }
    {
        SessionFixture f;
        QCoro::Task<> task = f.session.refresh();
        f.pages.waitingPage()->fail(RunnerError(u"Set the runner's URL in Settings first."_s));
        awaitTask(std::move(task));
        EXPECT_EQ(f.view.stateText(), u"The session couldn't be read: Set the runner's URL in Settings first."_s);
        saveScreen(&f.view, u"session-failed"_s);
    }
}

TEST(SessionView, ShowsEveryKindAndItsTabs)
{
    SessionFixture f;
    f.view.setLive(true);
    f.load(everyKind(), twoFileDiff());
    EXPECT_EQ(f.view.tabTitles(), (QStringList{u"All 10"_s, u"Said 3"_s, u"Commands 2"_s, u"Edits 1"_s, u"Reads 1"_s}));
    EXPECT_EQ(f.view.stateText(), QString());
    // A screen reader hears each tab as words: one entry, or so many entries.
    QStringList heard;
    for (const QAbstractButton *tab : f.view.tabs())
        heard.append(tab->accessibleName());
    EXPECT_EQ(heard,
              (QStringList{u"All, 10 entries"_s, u"Said, 3 entries"_s, u"Commands, 2 entries"_s, u"Edits, 1 entry"_s,
                           u"Reads, 1 entry"_s}));
    f.view.resize(620, 1240); // every kind on screen
    f.view.show();
    f.view.toggle(f.model.index(*f.model.rowOf(6))); // the diff is cached by the probe
    f.view.toggle(f.model.index(*f.model.rowOf(3)));
    spinFor(std::chrono::milliseconds(50));
    saveScreen(&f.view, u"session-loaded"_s);

    // What assistive technology reads of the rows.
    const auto name = [&](qint64 n) {
        return f.view.delegate()->accessibleName(f.session.at(*f.session.positionOf(n)));
    };
    EXPECT_EQ(name(8), u"Step, swift test --filter UploadTests, Failed, Folded"_s);
    EXPECT_EQ(name(6), u"Step, Edit Sources/Uploader.swift, Open"_s);
    EXPECT_EQ(name(10), u"Step, swift build, Running"_s); // a running step never opens
    EXPECT_EQ(name(3), u"Thought, The retry loop never resets its counter., Open"_s);
    EXPECT_EQ(name(1), u"Session start, Session started"_s);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.view.list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), u"Session transcript"_s);
    EXPECT_EQ(list->child(*f.model.rowOf(8))->text(QAccessible::Name), name(8));

    // Return folds the current row; a press in said text lays it over the row for selection.
    f.view.list()->setFocus();
    f.view.list()->setCurrentIndex(f.model.index(*f.model.rowOf(3)));
    QTest::keyClick(f.view.list(), Qt::Key_Return);
    EXPECT_EQ(name(3), u"Thought, The retry loop never resets its counter., Folded"_s);
    const QRect said = f.view.list()->visualRect(f.model.index(*f.model.rowOf(4)));
    QTest::mousePress(f.view.list()->viewport(), Qt::LeftButton, {}, said.topLeft() + QPoint(60, 14));
    ASSERT_NE(f.view.selectionBlock(), nullptr);
    EXPECT_TRUE(f.view.selectionBlock()->toPlainText().startsWith(u"I'll look at the upload code first"_s));
    EXPECT_TRUE(f.view.selectionBlock()->isReadOnly());
    QTest::mouseRelease(f.view.list()->viewport(), Qt::LeftButton, {}, said.topLeft() + QPoint(60, 14));
    // A change to the row takes the laid-over text away.
    f.session.apply(TranscriptEvent{jobId, {}, 4, u" More."_s});
    EXPECT_TRUE(waitUntil([&] { return f.view.selectionBlock() == nullptr; }));

    f.view.setFilter(Filter::edits);
    EXPECT_EQ(f.model.rowCount(), 2); // the start marker stays under every tab
    saveScreen(&f.view, u"session-edits"_s);

    // A tab whose count falls to 0 leaves the bar; its filter stays.
    TranscriptEntry edit = f.session.at(*f.session.positionOf(6));
    edit.tool = u"Task"_s;
    f.session.apply(TranscriptEvent{jobId, edit, {}, {}});
    EXPECT_FALSE(f.view.tabTitles().join(u',').contains(u"Edits"_s));
    EXPECT_EQ(f.view.filter(), Filter::edits);
}

TEST(SessionView, FollowsTheEndAndOffersAJump)
{
    SessionFixture f;
    f.view.setLive(true);
    QList<TranscriptEntry> many;
    for (int n = 1; n <= 60; ++n)
        many << transcriptEntry(n, u"said"_s, "A line of said text that the agent wrote while it worked.");
    f.load(many);
    f.view.show();
    QScrollBar *bar = f.view.list()->verticalScrollBar();
    EXPECT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));

    // At the end, an append keeps it there once the new row is laid out.
    int before = bar->maximum();
    f.session.apply(TranscriptEvent{jobId, transcriptEntry(61, u"said"_s, "New."), {}, {}});
    EXPECT_TRUE(waitUntil([&] { return bar->maximum() > before && bar->value() == bar->maximum(); }));
    EXPECT_TRUE(f.view.atEnd());

    bar->setValue(bar->maximum() - 48);
    EXPECT_TRUE(f.view.atEnd()); // 48 is still the end
    EXPECT_FALSE(f.view.jumpButton()->isVisible());
    bar->setValue(bar->maximum() - 49);
    EXPECT_FALSE(f.view.atEnd());
    EXPECT_TRUE(f.view.jumpButton()->isVisible());
    // The rows the scroll brought into view are measured first: what is held is where the
    // user stands once the page is still.
    ASSERT_TRUE(test::settleLayouts());
    ASSERT_FALSE(f.view.atEnd());
    const int held = bar->value();
    before = bar->maximum();
    f.session.apply(TranscriptEvent{jobId, transcriptEntry(62, u"said"_s, "Newer."), {}, {}});
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > before; }));
    passDueTimers(); // the measures the append scheduled
    EXPECT_EQ(bar->value(), held); // scrolled away, nothing moves
    saveScreen(&f.view, u"session-jump-to-now"_s);

    f.view.jumpButton()->click();
    EXPECT_TRUE(f.view.atEnd());
    EXPECT_FALSE(f.view.jumpButton()->isVisible());
}

TEST(SessionView, MovesOnTheSharedClockOnlyWhileAMovingRowIsOnScreen)
{
    SessionFixture f;
    QList<TranscriptEntry> entries;
    TranscriptEntry running = toolEntry(1, u"Bash"_s, u"swift build"_s, "running");
    running.at = QDateTime::currentDateTimeUtc().addSecs(-3);
    entries << running;
    for (int n = 2; n <= 60; ++n)
        entries << transcriptEntry(n, u"said"_s, "A line of said text that the agent wrote while it worked.");
    f.load(entries);
    AnimationClock &clock = AnimationClock::shared();
    EXPECT_FALSE(clock.isRunning()); // not shown
    PaintWatch painted(f.view.list()->viewport());
    f.view.show();
    QScrollBar *bar = f.view.list()->verticalScrollBar();
    ASSERT_TRUE(
        waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum() && !painted.regions.isEmpty(); }));
    passDueTimers();
    EXPECT_FALSE(clock.isRunning()); // at the end, the running step is far above
    EXPECT_FALSE(clock.isRunning(AnimationClock::Rate::second));
    f.view.list()->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(clock.isRunning());
    EXPECT_TRUE(clock.isRunning(AnimationClock::Rate::second)); // its duration counts up
    f.view.hide();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_FALSE(clock.isRunning(AnimationClock::Rate::second));
}

// A moving row's frame asks for the parts that move alone, and what changes on screen from one
// moment to the next lies within what the frames ask for: a plan's working mark; a running
// step's dot and the words its sheen crosses, not the rest of its header.
TEST(SessionView, AFrameRepaintsOnlyWhatMoves)
{
    TranscriptEntry plan = transcriptEntry(2, u"plan"_s);
    plan.todos = QList<TranscriptEntry::Todo>{{u"Read the uploader"_s, u"done"_s},
                                              {u"Reset the counter"_s, u"running"_s},
                                              {u"Add a test for the retry"_s, u"pending"_s}};
    // No start time: no running time counts up beside it.
    const TranscriptEntry step = toolEntry(2, u"Bash"_s, u"swift test --filter UploadTests"_s, "running");
    const struct
    {
        const char *name;
        TranscriptEntry moving;
        int widest; // the most a frame asks for across the row
        int tallest;
    } cases[] = {
        {"a plan's working mark", plan, 12, 12},
        {"a running step", step, Metrics::sessionRowIndent + 20 + 60, 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.load({transcriptEntry(1, u"said"_s, "I'll read the uploader first."), c.moving,
                transcriptEntry(3, u"said"_s, "The counter is kept across attempts.")});
        QWidget *viewport = f.view.list()->viewport();
        PaintWatch watch(viewport);
        f.view.show();
        ASSERT_TRUE(waitUntil([&] { return watch.lastPart().has_value(); }));
        const QRegion tick = *watch.lastPart();
        const QRect movingRow = f.view.list()->visualRect(f.model.index(1));
        EXPECT_TRUE(movingRow.contains(tick.boundingRect()));
        EXPECT_LE(tick.boundingRect().width(), c.widest);
        EXPECT_LE(tick.boundingRect().height(), c.tallest);

        // Every line of the rows is laid out by the first frame; the frames after it shape none again.
        const qint64 shaped = LaidLine::made();
        const int layouts = f.view.delegate()->layoutsMade();
        PaintWatch under(&f.view);
        const QImage before = viewport->grab().toImage();
        QImage after;
        ASSERT_TRUE(waitUntil([&] {
            after = viewport->grab().toImage();
            return after != before;
        })) << "it moves";
        const qsizetype frames = watch.regions.size();
        ASSERT_TRUE(waitUntil([&] { return watch.regions.size() >= frames + 3; })) << "it moves on the clock";
        EXPECT_EQ(under.regions.size(), 0) << "the view under the list was painted again";
        EXPECT_EQ(LaidLine::made(), shaped);
        EXPECT_EQ(f.view.delegate()->layoutsMade(), layouts);
        const qreal density = before.devicePixelRatio();
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) {
                    ASSERT_TRUE(tick.contains(QPoint(int(x / density), int(y / density))))
                        << x << "," << y << " changed outside the tick's region";
                }
    }
}

// A repaint of any part of the rows, a frame's among them, draws all that part holds: the lines
// a frame leaves out are only those it does not reach.
TEST(SessionView, ARepaintOfAnyPartDrawsAllItHolds)
{
    TranscriptEntry plan = transcriptEntry(2, u"plan"_s);
    plan.todos = QList<TranscriptEntry::Todo>{{u"Read the uploader"_s, u"done"_s},
                                              {u"Reset the counter"_s, u"running"_s},
                                              {u"Add a test for the retry"_s, u"pending"_s}};
    TranscriptEntry finished = toolEntry(4, u"Bash"_s, u"swift build --configuration release"_s);
    finished.seconds = 12.4;
    SessionFixture f;
    f.load({transcriptEntry(1, u"said"_s, "I'll read the uploader first."), plan,
            toolEntry(3, u"Bash"_s, u"swift test --filter UploadTests"_s, "running"), finished});
    f.view.show();
    QWidget *viewport = f.view.list()->viewport();
    ASSERT_TRUE(waitUntil([&] { return f.view.list()->visualRect(f.model.index(3)).bottom() > 0; }));
    const auto drawnThrough = [viewport](const QRegion &region) {
        QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        viewport->render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
        return image;
    };
    QList<QRect> parts;
    for (int top = 0; top < viewport->height(); top += 7)
        parts.append(QRect(0, top, viewport->width(), 11));
    for (int left = 0; left < viewport->width(); left += 23)
        parts.append(QRect(left, 0, 31, viewport->height()));
    // Small squares as a frame asks for, inside a card as well as across its edges.
    for (int top = 0; top < viewport->height(); top += 9)
        for (int left = 0; left < viewport->width(); left += 9)
            parts.append(QRect(left, top, 12, 12));
    // Still, so that the marks and the sheen are the same in every picture.
    ReduceMotion::shared().setOn(true);
    const QImage whole = drawnThrough(QRegion(viewport->rect()));
    for (const QRect &part : std::as_const(parts)) {
        const QRect box = part.intersected(viewport->rect());
        EXPECT_EQ(drawnThrough(part).copy(box), whole.copy(box))
            << "a repaint of " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height()
            << " leaves out what it covers";
    }
    ReduceMotion::shared().setOn(false);
}

TEST(SessionView, LongTranscriptsShowTheNotice)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // "2,000"
    SessionFixture f;
    QList<TranscriptEntry> entries;
    for (int n = 1; n <= 2100; ++n) {
        if (n % 10 < 7) {
            TranscriptEntry tool = toolEntry(n, n % 2 ? u"Bash"_s : u"Read"_s, u"ls -la src/app/%1"_s.arg(n));
            tool.seconds = 0.4;
            entries << tool;
        } else {
            entries << transcriptEntry(n, u"said"_s, "Looking at the next part of the code to see where it goes.");
        }
    }
    f.load(entries);
    EXPECT_EQ(f.session.size(), 2000);
    EXPECT_EQ(f.view.noticeText(), u"Older entries aren't shown: these are the latest 2,000."_s);
    f.view.show();
    spinFor(std::chrono::milliseconds(20));
    saveScreen(&f.view, u"session-long"_s);
    QLocale::setDefault(before);
}

TEST(ToolDetail, CommandInputsOutputAndCuts)
{
    TranscriptEntry bash = toolEntry(4, u"Bash"_s, u"swift test"_s);
    bash.seconds = 12.5;
    TranscriptDetail detail;
    detail.input = QJsonObject{{u"command"_s, u"curl -H 'Authorization: ghp_abcdefghijklmnop' [vault: GITHUB_TOKEN]"_s},
                               {u"timeout"_s, 120},
                               {u"api_token"_s, u"plain-secret-value"_s}};
    detail.output = TranscriptDetail::Output{u"line 8\nline 9\nline 10"_s, 10, false, 2};
    const Leaks leaks(QMap<QString, QString>{{u"GITHUB_TOKEN"_s, u"ghp_abcdefghijklmnop"_s}});
    EXPECT_EQ(ToolDetail::resultLine(bash, detail), u"exit 2   13s   the last 3 of 10 lines"_s);

    ToolDetail view(bash, detail, leaks);
    view.resize(520, view.heightForWidth(520));
    QString shown;
    for (const QObject *child : view.children()) {
        if (auto *block = qobject_cast<const CodeBlock *>(child))
            shown += block->toPlainText() + u'\n';
        else if (auto *text = qobject_cast<const TextBlock *>(child))
            shown += text->toPlainText() + u'\n';
        else if (auto *label = qobject_cast<const QLabel *>(child))
            shown += label->text() + u'\n';
    }
    EXPECT_FALSE(shown.contains(u"ghp_abcdefghijklmnop"_s)) << shown.toStdString(); // never painted
    EXPECT_FALSE(shown.contains(u"plain-secret-value"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u" vault: GITHUB_TOKEN "_s)); // the mark as a tag
    EXPECT_TRUE(shown.contains(u"timeout: 120"_s));
    saveScreen(&view, u"session-tool-detail"_s);

    // 16 lines keep their height; 17 scroll inside 320 px.
    QString sixteen = u"x"_s;
    for (int i = 1; i < 16; ++i)
        sixteen += u"\nx"_s;
    const CodeBlock short16(StyledText{sixteen, {}});
    const CodeBlock long17(StyledText{sixteen + u"\n"_s, {}});
    EXPECT_EQ(short16.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff); // as tall as its text
    EXPECT_EQ(long17.lineCount(), 17);
    EXPECT_EQ(long17.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(long17.sizeHint().height(), CodeBlock::tallHeight);

    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A line of characters outside the Basic Multilingual Plane is cut between characters, at
    // either end, whichever unit the cap falls on.
    const QString emoji = u"\U0001F600"_s;
    for (const QString &line : {emoji.repeated(150000), u"a"_s + emoji.repeated(150000)}) {
        for (const KeepEnd end : {KeepEnd::head, KeepEnd::tail}) {
            const QString kept = keptForBlock(line, end).text;
            SCOPED_TRACE(testing::Message() << line.size() << " units, " << (end == KeepEnd::head ? "head" : "tail"));
            EXPECT_GE(kept.size(), 199999);
            EXPECT_FALSE(kept.back().isHighSurrogate());
            EXPECT_FALSE(kept.front().isLowSurrogate());
            EXPECT_TRUE(end == KeepEnd::head ? line.startsWith(kept) : line.endsWith(kept));
        }
    }
    QLocale::setDefault(before);
}

// `count` numbered lines of 56 characters.
QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(u"%1 "_s.arg(i, 5, 10, QLatin1Char('0')) + QString(50, u'x'));
    return lines;
}

// A long block is cut at a line feed when one lies within what it keeps, so its first (or last)
// line shows whole and the lines it counts are the lines it shows; a single line too long is
// cut between characters, and the sentence says so in characters. A line feed that ends the
// text closes its last line and counts no line of its own.
TEST(ToolDetail, ALongBlockKeepsWholeLinesAndSaysWhatItCut)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QStringList six = numberedLines(6000); // 57 units a line with its line feed
    const QStringList crlf = numberedLines(4000);
    const QString longLine(300000, u'a');
    const QString limitLines = QString(39, u'z').append(u'\n').repeated(5000); // 5,000 lines, 200,000 units
    const struct
    {
        const char *name;
        QString text;
        KeepEnd end;
        QString kept;
        QString cut;
    } cases[] = {
        {"6,000 lines, the tail", six.join(u'\n'), KeepEnd::tail, six.mid(6000 - 3508).join(u'\n'),
         u"Only the last 3,508 of 6,000 lines are shown."_s},
        {"6,000 lines, the head", six.join(u'\n'), KeepEnd::head, six.first(3508).join(u'\n'),
         u"Only the first 3,508 of 6,000 lines are shown."_s},
        {"6,000 short lines ended by a line feed", u"0123456789\n"_s.repeated(6000), KeepEnd::tail,
         u"0123456789\n"_s.repeated(5000), u"Only the last 5,000 of 6,000 lines are shown."_s},
        {"one line of 300,000, the tail", longLine, KeepEnd::tail, QString(200000, u'a'),
         u"Only the last 200,000 of 300,000 characters are shown."_s},
        {"one line of 300,000, the head", longLine, KeepEnd::head, QString(200000, u'a'),
         u"Only the first 200,000 of 300,000 characters are shown."_s},
        {"one line of 300,000 closed by a line feed, the tail", longLine + u'\n', KeepEnd::tail, QString(200000, u'a'),
         u"Only the last 200,000 of 300,000 characters are shown."_s},
        {"one line of 300,000 closed by a line feed, the head", longLine + u'\n', KeepEnd::head, QString(200000, u'a'),
         u"Only the first 200,000 of 300,000 characters are shown."_s},
        {"a last line too long under a short one", u'\n' + longLine, KeepEnd::tail, QString(200000, u'a'),
         u"Only the last 200,000 of 300,001 characters are shown."_s},
        {"a long first line dropped whole",
         u'\n' + QString(250000, u'a') + u'\n' + QString(100, u'b') + u'\n' + QString(100, u'c'), KeepEnd::tail,
         QString(100, u'b') + u'\n' + QString(100, u'c'), u"Only the last 2 of 4 lines are shown."_s},
        {"at both limits", limitLines, KeepEnd::tail, limitLines, QString()},
        {"a line over the line limit", limitLines + u'z', KeepEnd::tail, limitLines.mid(40) + u'z',
         u"Only the last 5,000 of 5,001 lines are shown."_s},
        {"one unit over the character limit", QString(200001, u'a'), KeepEnd::head, QString(200000, u'a'),
         u"Only the first 200,000 of 200,001 characters are shown."_s},
        {"a line feed just past the kept characters", QString(200000, u'a') + u"\nb"_s, KeepEnd::head,
         QString(200000, u'a'), u"Only the first 1 of 2 lines are shown."_s},
        {"CRLF, the tail", crlf.join(u"\r\n"_s) + u"\r\n"_s, KeepEnd::tail,
         crlf.mid(4000 - 3448).join(u"\r\n"_s) + u"\r\n"_s, u"Only the last 3,448 of 4,000 lines are shown."_s},
        {"CRLF, the head", crlf.join(u"\r\n"_s), KeepEnd::head, crlf.first(3448).join(u"\r\n"_s),
         u"Only the first 3,448 of 4,000 lines are shown."_s},
        {"no cut needed", u"one\ntwo\n"_s, KeepEnd::tail, u"one\ntwo\n"_s, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KeptText kept = keptForBlock(c.text, c.end);
        EXPECT_EQ(kept.cut, c.cut);
        EXPECT_EQ(kept.text.size(), c.kept.size());
        EXPECT_TRUE(kept.text == c.kept) << "starts " << kept.text.left(12).toStdString() << ", ends "
                                         << kept.text.right(12).toStdString();
    }

    // The output's block, as the session shows it: its first line whole, the sentence under it.
    TranscriptDetail detail;
    detail.output = TranscriptDetail::Output{six.join(u'\n'), 6000, false, 0};
    ToolDetail view(toolEntry(4, u"Bash"_s, u"cat log"_s), detail, Leaks());
    const CodeBlock *block = view.findChild<CodeBlock *>();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->document()->firstBlock().text(), six.at(6000 - 3508));
    QStringList labels;
    for (const QLabel *label : view.findChildren<QLabel *>())
        labels.append(label->text());
    EXPECT_TRUE(labels.contains(u"Only the last 3,508 of 6,000 lines are shown."_s))
        << labels.join(u" | "_s).toStdString();
    QLocale::setDefault(before);
}

TEST(ToolDetail, TagsAndDiffColours)
{
    const StyledText tagged = tagRedactions(u"a [vault: KEY] b [redacted: x] [other: y] [vault: ]"_s);
    EXPECT_EQ(tagged.text, u"a  vault: KEY  b  redacted: x  [other: y] [vault: ]"_s);
    EXPECT_EQ(tagged.formats.size(), 2);

    const StyledText diff = diffText(u"@@ -1 +1 @@\n+++ b/a\n--- a/a\n+\n-\n same"_s);
    EXPECT_EQ(diff.text, u"@@ -1 +1 @@\n+++ b/a\n--- a/a\n+\n-\n same"_s);
    QList<int> coloured;
    for (const QTextLayout::FormatRange &range : diff.formats)
        coloured << range.start;
    // The hunk head, the lone "+" and the lone "-"; file heads and context stay plain.
    EXPECT_EQ(coloured, (QList<int>{0, 28, 30}));
}

} // namespace
} // namespace talvo::test

namespace talvo::test {
namespace {

TEST(AnimationClock, SecondTicksRunOnlyWhileASubscriberIsOnAndRepaintItsRows)
{
    AnimationClock &clock = AnimationClock::shared();
    auto view = std::make_unique<QWidget>();
    view->show(); // a subscriber off screen runs no clock
    int ticks = 0;
    ClockSubscription seconds(view.get(), AnimationClock::Rate::second, [&] { ++ticks; });
    EXPECT_FALSE(clock.isRunning(AnimationClock::Rate::second));
    seconds.setActive(true);
    EXPECT_TRUE(clock.isRunning(AnimationClock::Rate::second));
    EXPECT_FALSE(clock.isRunning(AnimationClock::Rate::halfMinute));
    EXPECT_FALSE(clock.isRunning()); // the frames are not asked for
    ASSERT_TRUE(waitUntil([&] { return ticks >= 1; }));
    seconds.setActive(false);
    EXPECT_FALSE(clock.isRunning(AnimationClock::Rate::second));
    seconds.setActive(true);
    view.reset(); // gone: its rate stops at the next tick
    ASSERT_TRUE(waitUntil([&] { return !clock.isRunning(AnimationClock::Rate::second); }));
}

} // namespace
} // namespace talvo::test
