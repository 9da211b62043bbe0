/*
 * Builds the widgets of a conversation thread from hand-made jobs, steps and turns, and checks the
 * words, child widgets and pixels they show. Small helpers fill in the records, so that a test
 * changes just the fields it is about. The widgets are then clicked, given new content or drawn
 * into images that are compared with each other. Tests that compare such images turn on the shared
 * ReduceMotion setting first, while the stage bar tests need the pulse running. Several tests also
 * save pictures of what they built.
 */
#include "core/platform/reducemotion.h"
#include "core/records/inbox/cardoption.h"
#include "core/records/jobrules.h"
#include "support/awaittask.h"
#include "support/paintwatch.h"
#include "support/screens.h"
#include "ui/design/arrivingsaid.h"
#include "ui/design/askcard.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/jobcardlines.h"
#include "ui/design/palette.h"
#include "ui/design/stagebar.h"
#include "ui/design/talvoface.h"
#include "ui/design/textbutton.h"
#include "ui/design/threadtask.h"
#include "ui/pages/conversation/brainquestion.h"
#include "ui/pages/conversation/messagerow.h"
#include "ui/pages/conversation/talvoatwork.h"
#include "ui/pages/conversation/toolsteps.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// A fixed moment in UTC, so the records do not depend on the clock or time zone of the machine.
const QDateTime threadStart(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());

// Makes a job with just enough filled in to be shown. Each status but queued gets a start time,
// equal to its creation time, so a failed or stopped job made here counts as having begun.
Job job(const QString &id, Job::Status status, const QString &agent = u"claude"_s)
{
    Job made;
    made.id = id;
    made.request = u"Fix the login page"_s;
    made.agent = agent;
    made.status = status;
    made.created = threadStart;
    if (status != Job::Status::queued)
        made.started = threadStart;
    return made;
}

// By default a step reads a.md in turn "t", so steps made in a loop differ by their index alone,
// and a summary can count them as the same kind of work.
TurnStep step(qint64 index, TurnStep::State state, const QString &tool = u"read"_s, const QString &detail = u"a.md"_s)
{
    TurnStep made;
    made.turn = u"t"_s;
    made.index = index;
    made.action = u"tool"_s;
    made.tool = tool;
    made.detail = detail;
    made.state = state;
    return made;
}

// The caller of makeMenu() owns the menu, hence the unique_ptr. The titles are copied out before
// the menu is deleted on return.
QStringList menuTitles(ThreadTask &chip)
{
    std::unique_ptr<QMenu> menu(chip.makeMenu());
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles.append(action->text());
    return titles;
}

// The status line joins status, agent, place, owner's Mac and repo with dots, and skips what is
// not given. A known agent gets its product name ("claude" becomes "Claude Code"), while "gemini"
// is shown as it stands.
TEST(ThreadTask, WordsItsStatusAndOffersStopOnlyForALiveJobWithAStopAction)
{
    ThreadTask bare(job(u"q"_s, Job::Status::queued), QString(), std::nullopt, [] {});
    EXPECT_EQ(bare.statusLine(), u"Queued \u00b7 Claude Code"_s) << "no empty parts, no doubled dots";
    EXPECT_EQ(bare.accessibleName(), u"Open Fix the login page, Queued"_s);

    Job running = job(u"r"_s, Job::Status::running, u"gemini"_s);
    // The repo is shown by its last part. The slash at the end would make that part empty in a
    // plain split, yet the line has to end in "api".
    running.repo = u"acme/api/"_s;
    ThreadTask placed(
        running, u"Work"_s, u"Dana"_s, [] {}, [] {});
    EXPECT_EQ(placed.statusLine(), u"Running \u00b7 gemini \u00b7 Work \u00b7 on Dana\u2019s Mac \u00b7 api"_s);

    struct Case
    {
        Job::Status status;
        bool stop;
        QStringList menu;
    };
    // Stop needs both a live job and an action to call: the third case lacks the action, and the
    // last two have one but their jobs are over.
    const Case cases[] = {
        {Job::Status::running, true, {u"Open task"_s, u"Stop"_s}},
        {Job::Status::queued, true, {u"Open task"_s, u"Stop"_s}},
        {Job::Status::running, false, {u"Open task"_s}},
        {Job::Status::done, true, {u"Open task"_s}},
        {Job::Status::failed, true, {u"Open task"_s}},
    };
    for (const Case &c : cases) {
        // An empty std::function stands for "no stop action". The lambda is wrapped by hand
        // because both branches of the conditional must have a common type.
        ThreadTask chip(
            job(u"j"_s, c.status), QString(), std::nullopt, [] {},
            c.stop ? std::function<void()>([] {}) : std::function<void()>());
        EXPECT_EQ(menuTitles(chip), c.menu) << int(c.status) << " stop " << c.stop;
    }

    int opened = 0;
    int stopped = 0;
    ThreadTask acting(
        job(u"a"_s, Job::Status::running), QString(), std::nullopt, [&] { ++opened; }, [&] { ++stopped; });
    acting.click();
    std::unique_ptr<QMenu> menu(acting.makeMenu());
    // Stop comes after "Open task", so the last action is Stop. Were it missing, this would
    // trigger "Open task" instead: opened would reach 2 and stopped would stay 0.
    menu->actions().last()->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(stopped, 1);
}

// The working mark and the stage bar repaint the card under them on every frame: a repaint of
// any part of the card draws all that part holds, its chevron included.
TEST(ThreadTask, ARepaintOfAnyPartDrawsAllItHolds)
{
    ThreadTask chip(job(u"r"_s, Job::Status::running), u"Work"_s, std::nullopt, [] {});
    chip.resize(chip.sizeHint().expandedTo(QSize(420, 0)));
    chip.show();
    // Draws just the given region, at the place it has in the chip, so that a partial picture
    // lines up with the whole one. Without DrawWindowBackground the black fill stays wherever the
    // chip itself paints nothing, which makes a part left out show up as a difference.
    const auto drawnThrough = [&chip](const QRegion &region) {
        QImage image(chip.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        chip.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
        return image;
    };
    QList<QRect> parts;
    // Strips 7 high at steps of 5 overlap by 2, so no row of pixels is skipped and strip edges cut
    // through text and icons at many heights. The upright strips below do the same, 13 wide at
    // steps of 9.
    for (int top = 0; top < chip.height(); top += 5)
        parts.append(QRect(0, top, chip.width(), 7));
    for (int left = 0; left < chip.width(); left += 9)
        parts.append(QRect(left, 0, 13, chip.height()));
    // Small squares as a frame of the mark or the progress line asks for, inside the card as well
    // as across its edges, its corners and the chevron.
    for (int top = 0; top < chip.height(); top += 6)
        for (int left = 0; left < chip.width(); left += 6)
            parts.append(QRect(left, top, 9, 9));
    // Still, so that the mark and the bar are the same in every picture.
    ReduceMotion::shared().setOn(true);
    const QImage whole = drawnThrough(QRegion(chip.rect()));
    for (const QRect &part : std::as_const(parts)) {
        // The last strips and squares can reach past the card, so just the part inside it is
        // compared and named in the message.
        const QRect box = part.intersected(chip.rect());
        EXPECT_EQ(drawnThrough(part).copy(box), whole.copy(box))
            << "a repaint of " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height()
            << " leaves out what it covers";
    }
    // The setting belongs to the whole process, and later tests wait for the stage bar to pulse.
    ReduceMotion::shared().setOn(false);
}

// On a ground it is told, the chip's moving parts paint the chip's fill over that ground under
// themselves: the chip looks the same as when they are drawn over it, quiet or under the pointer.
TEST(ThreadTask, OnAGroundItsMovingPartsPaintWhatLiesUnderThem)
{
    Job running = job(u"r"_s, Job::Status::running);
    running.step = u"Running tests"_s;
    ThreadTask chip(running, u"Work"_s, std::nullopt, [] {});
    chip.resize(chip.sizeHint().expandedTo(QSize(420, 0)));
    chip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chip));
    // Without a stage bar the comparisons below would say nothing about it, so the test ends here
    // if the running step did not bring one.
    ASSERT_NE(chip.lines()->stageBar(), nullptr);
    // Still, so that the mark and the bar are the same in every picture.
    ReduceMotion::shared().setOn(true);
    const QColor ground = Palette::window;
    // Both pictures start from the same ground colour, so they can differ only by how the chip
    // paints. An empty Ground means the chip is told of none and its moving parts are drawn over
    // it as usual.
    const auto drawn = [&](bool own) {
        chip.setGround(own ? Ground([&] { return ground; }) : Ground());
        QImage image(chip.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        chip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    EXPECT_EQ(drawn(true), drawn(false)) << "quiet";
    // The event is sent straight to the chip, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&chip, &enter);
    // Taken before the event loop runs again, as the picture to wait against. Without the wait,
    // the last comparison could be between two chips that are both still unlit.
    const QImage quiet = drawn(false);
    ASSERT_TRUE(waitUntil([&] { return drawn(false) != quiet; })) << "the chip lights under the pointer";
    EXPECT_EQ(drawn(true), drawn(false)) << "under the pointer";
    ReduceMotion::shared().setOn(false);
}

// One card shows one of three things: a link once the work is published, the progress with its
// stage bar while the job runs, or a plain line with the outcome.
TEST(JobCardLines, ShowsTheLinkTheErrorOrTheProgressWithItsStageBar)
{
    Job published = job(u"p"_s, Job::Status::done);
    published.published = u"https://github.com/acme/api/pull/42"_s;
    JobCardLines link(published);
    QList<QUrl> opened;
    // Collects the addresses instead of opening them, so a click here starts no browser.
    link.setOpenLink([&](const QUrl &url) { opened.append(url); });
    ASSERT_NE(link.link(), nullptr);
    EXPECT_EQ(link.link()->text(), u"Pull request #42"_s);
    link.link()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://github.com/acme/api/pull/42"_s)});

    Job running = job(u"r"_s, Job::Status::running);
    running.step = u"Running tests"_s;
    JobCardLines progress(running);
    ASSERT_NE(progress.sheen(), nullptr);
    EXPECT_EQ(progress.sheen()->text(), u"Work \u00b7 Running tests"_s);
    EXPECT_NE(progress.stageBar(), nullptr);

    // The same card follows its job from progress to outcome; the old lines go at once.
    progress.show();
    // A QPointer turns null once its widget is deleted, so the checks after setJob() can tell a
    // widget that is hidden and waiting from one already gone.
    const QPointer<QWidget> oldSheen = progress.sheen();
    const QPointer<QWidget> oldBar = progress.stageBar();
    running.status = Job::Status::failed;
    running.summary = u"Tests broke"_s;
    progress.setJob(running);
    for (const QPointer<QWidget> &old : {oldSheen, oldBar}) {
        // No event loop runs between setJob() and here, so a widget handed to deleteLater() still
        // exists. The assertion also guards the dereference below.
        ASSERT_TRUE(old);
        EXPECT_TRUE(old->isHidden()) << "not drawn with the new line while it waits to be deleted";
    }
    EXPECT_EQ(progress.stageBar(), nullptr);
    ASSERT_NE(progress.line(), nullptr);
    EXPECT_EQ(progress.line()->text(), u"Tests broke"_s);

    // With neither a link nor a summary, the line falls back to the word for the status.
    JobCardLines quiet(job(u"none"_s, Job::Status::stopped));
    EXPECT_EQ(quiet.line()->text(), u"Stopped"_s);

    for (const auto &[name, made] :
         {std::pair{u"jobcard-link"_s, &link}, std::pair{u"jobcard-progress"_s, &progress}}) {
        made->resize(320, made->sizeHint().height());
        saveScreen(made, name);
    }
}

// Reads the colour in the middle of a segment, counted from 0. The segments share the width left
// after the gaps: with four stages, a width of 300 and a spacing of 4, each is (300 - 12) / 4 = 72
// wide, and segment 1 has its centre at 76 + 36 = 112. The image must have one pixel for each unit
// of the bar's size.
QColor centreOf(const QImage &image, const StageBar &bar, int segment)
{
    const qsizetype count = bar.stages().stages.size();
    const qreal width = (qreal(bar.width()) - StageBar::spacing * (count - 1)) / count;
    const int x = int(segment * (width + StageBar::spacing) + width / 2);
    return image.pixelColor(x, bar.height() / 2);
}

TEST(StageBar, PaintsFailedRedNeedsOrangeAndTheRestAsTrack)
{
    // The bars take over the black window colour of their parent, so it is known what a
    // translucent track is blended with.
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette colours;
    colours.setColor(QPalette::Window, Qt::black);
    backdrop.setPalette(colours);
    backdrop.resize(300, 20);
    Job failed = job(u"f"_s, Job::Status::failed);
    StageBar broken(failed, false, &backdrop);
    broken.setGeometry(0, 0, 300, StageBar::thickness);
    Job asking = job(u"a"_s, Job::Status::running);
    StageBar needs(asking, true, &backdrop);
    needs.setGeometry(0, 10, 300, StageBar::thickness);
    backdrop.show();
    EXPECT_FALSE(needs.isPulsing()) << "a job that needs the user is steady";

    // Gives the colour that a translucent one has over black. Black adds nothing, so each channel
    // is just multiplied by the alpha: white at 0.1 becomes a grey of 0.1.
    const auto blend = [](QColor over) {
        const float a = over.alphaF();
        return QColor::fromRgbF(over.redF() * a, over.greenF() * a, over.blueF() * a);
    };
    const QImage failedImage = broken.grab().toImage();
    // Stages are counted from 0 here but from 1 in the accessible name, so at(1) is the one read
    // out as "Stage 2".
    ASSERT_EQ(broken.stages().stages.at(1).state, JobStage::State::failed);
    EXPECT_EQ(centreOf(failedImage, broken, 1).rgb(), Palette::errorText.rgb());
    EXPECT_EQ(centreOf(failedImage, broken, 2).rgb(), blend(Palette::white08).rgb());
    const QImage needsImage = needs.grab().toImage();
    EXPECT_EQ(centreOf(needsImage, needs, 1).rgb(), Palette::orange.rgb());
    EXPECT_EQ(needs.accessibleName(), u"Stage 2 of %1"_s.arg(needs.stages().count));

    // The same running job as above, but not in need of the user, which is all it takes for the
    // bar to pulse.
    StageBar live(asking, false, &backdrop);
    live.setGeometry(0, 15, 300, StageBar::thickness);
    live.show();
    EXPECT_TRUE(live.isPulsing());
    live.hide();
    EXPECT_FALSE(live.isPulsing()) << "no clock for a bar nobody sees";
    for (const auto &[name, bar] : {std::pair{u"stagebar-failed"_s, &broken}, std::pair{u"stagebar-needs"_s, &needs}})
        saveScreen(bar, name);
}

// A frame of the pulse asks for the current segment alone, and whatever changes on screen
// between two moments lies within it.
TEST(StageBar, AFrameRepaintsOnlyTheCurrentSegment)
{
    StageBar live(job(u"a"_s, Job::Status::running), false);
    live.resize(300, StageBar::thickness);
    // The position counts from 1, the list from 0. The assertion below confirms that the two meet
    // at the current stage.
    const qsizetype current = live.stages().position - 1;
    ASSERT_EQ(live.stages().stages.at(current).state, JobStage::State::current);
    // Set up before show(), so that it is in place when the bar is first painted.
    PaintWatch watch(&live);
    live.show();
    ASSERT_TRUE(waitUntil([&] { return watch.lastPart().has_value(); }));
    const QRect tick = watch.lastPart()->boundingRect();
    const qsizetype count = live.stages().stages.size();
    const qreal width = (qreal(live.width()) - StageBar::spacing * (count - 1)) / count;
    // The same layout as in centreOf(). toAlignedRect() rounds outwards to whole pixels: a segment
    // from 75.3 to 146.7 becomes 75 to 147. The check below allows one pixel more on each side.
    const QRect segment = QRectF(current * (width + StageBar::spacing), 0, width, StageBar::thickness).toAlignedRect();
    EXPECT_TRUE(segment.adjusted(-1, -1, 1, 1).contains(tick)) << tick.x() << "-" << tick.right();

    // grab() makes the bar paint itself too, but tick is a copy taken before that and stays the
    // region of the earlier frame.
    const QImage before = live.grab().toImage();
    QImage after;
    ASSERT_TRUE(waitUntil([&] {
        after = live.grab().toImage();
        return after != before;
    })) << "it pulses";
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                // Ends the test at the first stray pixel instead of reporting each one.
                ASSERT_TRUE(tick.contains(QPoint(x, y))) << x << "," << y << " changed outside the frame's region";
            }
}

// The flag says whether the answer's words have arrived. Until then running steps are listed
// without a header; after that the header stands for them and a click opens the list.
TEST(ToolSteps, ShowsTheLastFourWhileRunningThenFoldsUnderItsSummary)
{
    QList<TurnStep> five;
    for (int i = 0; i < 5; ++i)
        five.append(step(i, TurnStep::State::running));
    ToolSteps steps(five, false);
    EXPECT_EQ(steps.header(), nullptr);
    ASSERT_EQ(steps.rows().size(), 4);
    // Of the steps 0 to 4 the oldest drops out, leaving 1 to 4 in their order.
    EXPECT_EQ(steps.rows().first()->step().index, 1);
    EXPECT_EQ(steps.rows().first()->accessibleName(), u"Reading a.md, Working"_s);
    steps.resize(360, steps.sizeHint().height());
    saveScreen(&steps, u"toolsteps-running"_s);

    // The answer's words arrive: the steps fold under their summary, and open on a click.
    steps.setSteps(five, true);
    ASSERT_NE(steps.header(), nullptr);
    EXPECT_EQ(steps.header()->text(), u"Read 5 files"_s);
    EXPECT_EQ(steps.header()->accessibleDescription(), u"Folded"_s);
    EXPECT_TRUE(steps.rows().isEmpty());
    steps.header()->click();
    // Opened by hand, the list shows all five steps; the limit of four holds only while they run.
    EXPECT_EQ(steps.rows().size(), 5);
    EXPECT_EQ(steps.header()->accessibleDescription(), u"Open"_s);
    // measure() works out the height from the steps and flags alone, so it must agree with what
    // the built widget really takes up.
    EXPECT_EQ(steps.height(), ToolSteps::measure(five, true, true));

    // Neither step is still running, so the header is there even though the flag is false.
    QList<TurnStep> ended{step(0, TurnStep::State::done), step(1, TurnStep::State::failed, u"bash"_s, u"make"_s)};
    ToolSteps settled(ended, false);
    settled.setOpen(true);
    EXPECT_EQ(settled.rows().last()->accessibleName(), u"Running make, Failed"_s);
    // A failed step is still counted with its kind of work, and the number of failures is added at
    // the end.
    EXPECT_EQ(settled.header()->text(), u"Read a file, ran a command \u00b7 1 failed"_s);
    settled.resize(360, settled.sizeHint().height());
    saveScreen(&settled, u"toolsteps-open"_s);
}

// A user's turn that ends its run, which is why its date is shown. It carries details on purpose
// of the test below: the row must leave them out.
MessageRow::Content userTurn(bool first, bool continues)
{
    MessageRow::Content content;
    content.row.turn.id = u"u"_s;
    content.row.turn.who = Turn::Who::user;
    content.row.turn.text = u"Make the upload retry"_s;
    content.row.turn.details = u"**not shown**"_s;
    content.row.continues = continues;
    content.row.endsRun = true;
    content.first = first;
    content.dateLine = u"09:00"_s;
    return content;
}

TEST(MessageRow, PlacesItsElementsInOrder)
{
    // The row is both the first and a continuation. Being first wins: the padding is 0, not the 12
    // of a row that continues a run or the 24 of one that starts a run.
    MessageRow first(userTurn(true, true), {});
    EXPECT_EQ(first.layout()->contentsMargins().top(), 0) << "the first row has no top padding";
    EXPECT_EQ(first.elementNames(), (QStringList{u"bubble"_s, u"date"_s})) << "a user turn shows no details";

    int retried = 0;
    int edited = 0;
    MessageRow::Content failed = userTurn(false, false);
    failed.echoProblem = u"The runner isn't running."_s;
    // The last two callbacks are those for retry and edit; the first two stay empty, as nothing
    // here calls them.
    MessageRow failedRow(failed, {{}, {}, [&] { ++retried; }, [&] { ++edited; }});
    EXPECT_EQ(failedRow.layout()->contentsMargins().top(), 24);
    EXPECT_EQ(failedRow.elementNames(), (QStringList{u"bubble"_s, u"note"_s, u"actions"_s, u"date"_s}));
    failedRow.findChild<TextButton *>(u"retry"_s)->click();
    failedRow.findChild<TextButton *>(u"edit"_s)->click();
    EXPECT_EQ(retried, 1);
    EXPECT_EQ(edited, 1);
    EXPECT_EQ(failedRow.findChild<QLabel *>(u"note"_s)->text(), u"Didn't reach Talvo: The runner isn't running."_s);

    // The turn's own text stays empty while streamed words and steps are present, the state of a
    // reply that is still being written.
    MessageRow::Content reply;
    reply.row.turn.who = Turn::Who::talvo;
    reply.row.turn.details = u"Only **details**"_s;
    reply.row.continues = true;
    reply.steps = {step(0, TurnStep::State::running)};
    reply.streamed = ConversationState::Streamed{u"Working on it"_s, threadStart};
    reply.tasks = {{{job(u"j"_s, Job::Status::running), u"Work"_s, std::nullopt, {}}, {}}};
    MessageRow replyRow(reply, {});
    EXPECT_EQ(replyRow.layout()->contentsMargins().top(), 12);
    EXPECT_EQ(replyRow.elementNames(), (QStringList{u"details"_s, u"steps"_s, u"streaming"_s, u"chip"_s}))
        << "no mark within a run, no said words for empty text, no date inside a run";
    EXPECT_TRUE(replyRow.accessibleName().isEmpty()) << "the thread's row reads the words, not the message again";
    ToolSteps *steps = replyRow.steps();
    // Ending the stream takes away the streaming element alone. The steps are compared by address,
    // so a row that rebuilt them would fail here.
    replyRow.setStreamed(std::nullopt);
    EXPECT_EQ(replyRow.streaming(), nullptr);
    EXPECT_EQ(replyRow.steps(), steps) << "the steps keep their widget";
}

TEST(MessageRow, StepsAndWordsHandedOnLeaveNothingBehind)
{
    // Under the user's last turn stand the steps and words of the reply on its way; once the
    // reply is listed they move to it, and the user's turn keeps neither, nor a bare summary.
    MessageRow::Content listed = userTurn(false, false);
    listed.row.turn.date = threadStart; // a turn's date: rows of one turn compare equal
    // A copy of the same turn, so that the steps and the streamed words are the only difference
    // between the two contents.
    MessageRow::Content waiting = listed;
    waiting.steps = {step(0, TurnStep::State::done)};
    waiting.streamed = ConversationState::Streamed{u"Working on it"_s, threadStart};
    MessageRow row(waiting, {});
    ASSERT_NE(row.steps(), nullptr);
    EXPECT_EQ(row.elementNames(), (QStringList{u"bubble"_s, u"steps"_s, u"streaming"_s, u"date"_s}));

    // The turn is equal in both contents, so an update that compared turns alone would see no
    // change and keep the old steps and words.
    row.setContent(listed);
    EXPECT_EQ(row.steps(), nullptr);
    EXPECT_EQ(row.streaming(), nullptr);
    EXPECT_EQ(row.elementNames(), (QStringList{u"bubble"_s, u"date"_s}));
    // Searches the widget tree, not just the row's own list, so a steps widget that was merely
    // hidden inside the row would be found.
    EXPECT_TRUE(row.findChildren<ToolSteps *>().isEmpty());
}

TEST(ThreadLines, TheWorkLineAndTheQuestionCardFollowWhatTheyAreGiven)
{
    // The arguments are whether a step is running, the problem to show if there is one, and
    // whether the face is shown.
    TalvoAtWork work(false, std::nullopt, true);
    EXPECT_EQ(work.word(), u"Thinking"_s);
    EXPECT_FALSE(work.face()->isHidden());
    EXPECT_TRUE(work.problem()->isHidden());
    work.set(true, u"This runner can't stop a turn yet."_s, false);
    EXPECT_EQ(work.word(), u"Working"_s) << "a running step makes it work";
    EXPECT_TRUE(work.face()->isHidden()) << "words have arrived";
    EXPECT_EQ(work.problem()->text(), u"This runner can't stop a turn yet."_s);

    Plan::Question question;
    question.text = u"Which branch?"_s;
    question.options = {u"main"_s, u"dev"_s, u"release"_s};
    // Counts from 0, so 1 recommends "dev".
    question.recommended = 1;
    question.plan = u"A plan"_s;
    QStringList chosen;
    int later = 0;
    BrainQuestion card(
        question, [&](const QString &answer) { chosen.append(answer); }, [&] { ++later; });
    const AskContent &content = card.card()->content();
    EXPECT_EQ(content.options.size(), 3);
    EXPECT_EQ(content.hint, u"Or answer in your own words below"_s);
    EXPECT_FALSE(content.plan) << "the plan is not shown";
    // Finds the option by its mark and not by its place, so the test does not depend on the order
    // in which the card lists them.
    const auto recommended = std::find_if(content.options.cbegin(), content.options.cend(),
                                          [](const CardOption &option) { return option.recommended; });
    ASSERT_NE(recommended, content.options.cend());
    EXPECT_EQ(recommended->answer, u"dev"_s);
    // Calls the card's own callbacks directly, without a click, to check that the choice and
    // "later" reach the functions given to BrainQuestion.
    content.onChoose(*recommended);
    content.onLater();
    EXPECT_EQ(chosen, QStringList{u"dev"_s});
    EXPECT_EQ(later, 1);
}

} // namespace
} // namespace talvo::test
