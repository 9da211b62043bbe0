/*
 * Tests the job timeline as a widget whose time and links are in the test's hands. Fixture gives
 * the view a clock the test can move and an opener that only records addresses; Running supplies a
 * job and its facts partway through the work stage. The tests pass such a pair to update, change
 * something and pass it again, then check the words shown and, where rows should stay, that they
 * are still the same widgets. The closing test saves a picture of several states and looks for the
 * words that tell each.
 */
#include "ui/pages/task/timeline/jobtimeline.h"

#include "core/records/jobfixture.h"
#include "support/screens.h"
#include "ui/design/textbutton.h"
#include "ui/pages/task/timeline/activitygroups.h"
#include "ui/pages/task/timeline/checkrows.h"
#include "ui/pages/task/timeline/stagerowview.h"
#include "ui/pages/task/timeline/timelineblocks.h"

#include <QApplication>
#include <QChildEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using ID = JobStage::ID;

// Counts the widgets made and dropped anywhere while it lives.
class WidgetCount : public QObject
{
public:
    // A filter on the application sees the events of every object in its thread, so rows made
    // anywhere inside the view are counted. The destructor takes it off again.
    WidgetCount() { qApp->installEventFilter(this); }
    ~WidgetCount() override { qApp->removeEventFilter(this); }
    int made = 0;
    int dropped = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A widget is counted when it gains a parent and when it loses one, so moving it between
        // parents counts once each way, and one made without a parent is not seen. isWidgetType
        // can be asked of a child still being built, where a cast to its final class could not be
        // relied on.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++made;
        if (event->type() == QEvent::ChildRemoved && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++dropped;
        return false;
    }
};

JobTool tool(int n, bool running)
{
    // A running tool has the word running and no figure at the end; a finished one has 1.5 and no
    // word. The number goes into the path, which tells the tools apart.
    return {QStringLiteral("Read"),
            QStringLiteral("read"),
            QStringLiteral("Read src/upload/part%1.ts").arg(n),
            running ? std::optional(QStringLiteral("running")) : std::nullopt,
            at(9, 5),
            running ? std::nullopt : std::optional(1.5)};
}

// A running job in its work stage with chips, two groups (one running, with tools), and a
// check command whose tests are under way.
struct Running
{
    Job job = makeJob(Job::Status::running);
    JobFacts facts;

    // Only the last tool runs: with the default 3, part0 and part1 are finished and part2 is under
    // way. The times fit a clock at 9:05.
    explicit Running(int tools = 3)
    {
        job.started = at(9, 1);
        job.phase = ID::work;
        job.step = QStringLiteral("Running the upload tests");
        job.check = QStringLiteral("npm test");
        // Counts for the whole job, set by hand and not summed from the groups. The finished work
        // row reads them as 14 read · 3 searches · 5 edits · 2 commands.
        ToolCounts counts;
        counts.read = 14;
        counts.search = 3;
        counts.edit = 5;
        counts.command = 2;
        ActivityGroup done{
            QStringLiteral("g1"), QStringLiteral("Read the uploader"), {}, at(9, 2), at(9, 4), {}, {}, {}, {}};
        ToolCounts groupCounts;
        groupCounts.edit = 2;
        QList<JobTool> list;
        for (int i = 0; i < tools; ++i)
            list << tool(i, i == tools - 1);
        ActivityGroup running{QStringLiteral("g2"),
                              QStringLiteral("Reset the retry counter"),
                              QStringLiteral("running"),
                              at(9, 4),
                              {},
                              groupCounts,
                              QList<QString>{QStringLiteral("src/upload/retry.ts"),
                                             QStringLiteral("src/upload/queue.ts"),
                                             QStringLiteral("test/retry.spec.ts")},
                              LineDiff{12, 4},
                              list};
        facts.activity = JobActivity{counts, QList<ActivityGroup>{done, running}};
        facts.estimate = JobEstimate{600, 900, QStringLiteral("From 12 similar jobs in acme/web"), 12, {}};
        facts.stages.insert(QStringLiteral("prepare"), StageTiming{at(9, 1), at(9, 2), {}, {}});
        // No end, so the row counts on: at 9:05 it reads 3m so far, measured from this 9:02 and
        // not from the job's start at 9:01.
        facts.stages.insert(QStringLiteral("work"), StageTiming{at(9, 2), {}, {}, {}});
        // Neither start nor end, just a span of 60 to 120. The row shows its middle, 90 seconds,
        // as ≈ 1m 30s.
        facts.stages.insert(QStringLiteral("check"), StageTiming{{}, {}, {}, Span{60, 120}});
        facts.checks =
            QList<CheckRound>{{1,
                               {{QStringLiteral("npm run lint"), true, 4.0, {}, {}},
                                {QStringLiteral("npm test -- --runInBand upload"), {}, {}, true, TestCount{3, {}, 10}}},
                               {}}};
        facts.context = QStringLiteral("Looking at why retries never reset");
    }
};

struct Fixture
{
    // Read afresh each time the view calls the clock, so a test moves time by assigning to it.
    // Declared before the view so that it outlives it.
    QDateTime now = at(9, 5);
    JobTimeline view;
    QList<QUrl> opened;

    Fixture()
    {
        view.setClock([this] { return now; });
        view.setOpener([this](const QUrl &url) { opened << url; });
        view.setFirst(true);
        view.resize(560, 900);
    }
    StageRowView *stage(ID id) { return view.stageView(id); }
};

TEST(JobTimeline, TicksWhileTheJobIsActiveAndShownAndChangesNothingButTimes)
{
    Fixture f;
    Running running;
    f.view.update(running.job, running.facts, {}, false);
    EXPECT_FALSE(f.view.isTicking()) << "not on screen yet";
    f.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));
    EXPECT_TRUE(f.view.isTicking());
    EXPECT_EQ(f.stage(ID::work)->timeText(), QStringLiteral("3m so far"));

    // Kept as pointers: equal lists later mean the very same widgets, not just rows that look
    // alike.
    const QList<StageRowView *> rows = f.view.stageViews();
    const QList<ToolRow *> tools = f.stage(ID::work)->groups()->toolRows(QStringLiteral("g2"));
    ASSERT_EQ(tools.size(), 3);
    // Counting starts once the rows exist. No event loop runs from here to the checks, so the
    // view's own timer cannot fire and the one tick is the test's: 9:05:01 less 9:02 gives 3m 1s.
    WidgetCount count;
    f.now = f.now.addSecs(1);
    f.view.tick();
    EXPECT_EQ(f.stage(ID::work)->timeText(), QStringLiteral("3m 1s so far"));
    EXPECT_EQ(count.made, 0);
    EXPECT_EQ(count.dropped, 0);
    EXPECT_EQ(f.view.stageViews(), rows);
    EXPECT_EQ(f.stage(ID::work)->groups()->toolRows(QStringLiteral("g2")), tools);

    // New facts keep the rows whose ids stay.
    running.facts.activity->groups->last().tools->append(tool(9, true));
    f.view.update(running.job, running.facts, {}, false);
    EXPECT_EQ(f.view.stageViews(), rows);
    EXPECT_EQ(f.stage(ID::work)->groups()->toolRows(QStringLiteral("g2")).mid(0, 3), tools);

    f.view.hide();
    EXPECT_FALSE(f.view.isTicking()) << "hidden";
    f.view.show();
    EXPECT_TRUE(f.view.isTicking());
    running.job.status = Job::Status::done;
    running.job.finished = at(9, 9);
    running.job.phase.reset();
    f.view.update(running.job, running.facts, {}, false);
    EXPECT_FALSE(f.view.isTicking()) << "a finished job holds no timer";
}

TEST(JobTimeline, ShowsTheModelsWordsInPlace)
{
    Fixture f;
    Running running;
    // The last argument tells whether the job needs the user. With true the time gains paused and
    // the title does not sweep; the second update, with false, starts the sweep in the same row.
    f.view.update(running.job, running.facts, {}, true);
    EXPECT_EQ(f.view.model().title, QStringLiteral("Timeline"));
    StageRowView *work = f.stage(ID::work);
    EXPECT_EQ(work->timeText(), QStringLiteral("3m so far · paused"));
    EXPECT_FALSE(work->titleSweeps()) << "needs: no sweep";
    EXPECT_EQ(work->noteText(), QStringLiteral("Looking at why retries never reset"));
    EXPECT_EQ(f.stage(ID::check)->timeText(), QStringLiteral("≈ 1m 30s"));
    ASSERT_TRUE(f.stage(ID::check)->checks());
    EXPECT_EQ(f.stage(ID::check)->checks()->rows().size(), 2);

    f.view.update(running.job, running.facts, {}, false);
    EXPECT_TRUE(work->titleSweeps());
    EXPECT_EQ(work->detailText(), QStringLiteral("Running the upload tests")) << "the single round dropped";
    EXPECT_EQ(work->liveStepText(), QString()) << "the detail says it already";
    EXPECT_EQ(f.stage(ID::work), work);
}

TEST(JobTimeline, FinishedWorkOpensTheSessionAndTheMergeLinkOpensGitHub)
{
    Fixture f;
    Running running;
    running.job.status = Job::Status::done;
    running.job.phase.reset();
    running.job.finished = at(9, 20);
    int sessions = 0;
    f.view.update(running.job, running.facts, {}, false);
    TextButton *summary = f.stage(ID::work)->summaryButton();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text(), QStringLiteral("14 read · 3 searches · 5 edits · 2 commands"));
    EXPECT_FALSE(summary->isEnabled()) << "no session to open";
    // The button is already made by now, so it has to take up the handler at once, without another
    // update.
    f.view.setOnSession([&] { ++sessions; });
    EXPECT_TRUE(summary->isEnabled());
    f.view.show();
    summary->setFocus(Qt::TabFocusReason);
    QTest::keyClick(summary, Qt::Key_Return);
    QTest::keyClick(summary, Qt::Key_Space);
    EXPECT_EQ(sessions, 2);

    Job merging = makeJob(Job::Status::running);
    merging.started = at(9, 1);
    merging.phase = ID::merged;
    merging.published = QStringLiteral("https://github.com/acme/web/pull/7");
    // No facts at all: the link has to come from the job's phase and address alone.
    f.view.update(merging, std::nullopt, {}, false);
    TextButton *link = f.stage(ID::merged)->mergeLink();
    ASSERT_FALSE(link->isHidden());
    link->click();
    EXPECT_EQ(f.opened, (QList<QUrl>{QUrl(QStringLiteral("https://github.com/acme/web/pull/7"))}));

    // The link was offered a moment ago, so update has to hide it again and not just decide once,
    // when the row is first built.
    merging.published = QStringLiteral("file:///etc/passwd");
    f.view.update(merging, std::nullopt, {}, false);
    EXPECT_TRUE(f.stage(ID::merged)->mergeLink()->isHidden()) << "only a GitHub web address is offered";
}

TEST(JobTimeline, Screens)
{
    Running running;
    // Each state with the words that tell it.
    const auto shoot = [](const Job &job, const std::optional<JobFacts> &facts, bool needs, const QString &name,
                          const QStringList &words) {
        Fixture f;
        f.view.update(job, facts, {}, needs);
        // A view whose height does not depend on its width gives -1 here, and the max below then
        // takes the size hint.
        const int height = f.view.hasHeightForWidth() ? f.view.heightForWidth(560) : -1;
        f.view.resize(560, std::max(height, f.view.sizeHint().height()));
        saveScreen(&f.view, name);
        EXPECT_TRUE(shows(&f.view, QStringList{QStringLiteral("Timeline")} + words)) << name.toStdString();
    };
    Job queued = makeJob(Job::Status::queued);
    JobFacts queuedFacts;
    queuedFacts.estimate = JobEstimate{600, 900, QStringLiteral("From 12 similar jobs in acme/web"), 12, {}};
    shoot(queued, queuedFacts, false, QStringLiteral("timeline-queued"), {QStringLiteral("From 12 similar jobs")});
    shoot(running.job, running.facts, false, QStringLiteral("timeline-running"),
          {QStringLiteral("3m so far"), QStringLiteral("Running the upload tests"), QStringLiteral("npm run lint")});
    shoot(running.job, running.facts, true, QStringLiteral("timeline-paused"),
          {QStringLiteral("3m so far · paused"), QStringLiteral("Looking at why retries never reset")});

    // A copy by value, so the changes here leave the running pair as it was for the states that
    // follow.
    Job failed = running.job;
    failed.status = Job::Status::failed;
    failed.phase = ID::check;
    failed.finished = at(9, 12);
    failed.summary = QStringLiteral("Tests kept failing after three tries");
    failed.commits = 2;
    JobFacts failedFacts = running.facts;
    failedFacts.scan = JobScan{false, {}, {}, {}, {}, {}, {}};
    failedFacts.checks =
        QList<CheckRound>{{1, {{QStringLiteral("npm test"), false, 42.0, {}, TestCount{7, 2, 9}}}, {}}};
    shoot(failed, failedFacts, false, QStringLiteral("timeline-failed"),
          {QStringLiteral("Stopped here. Nothing went out"), QStringLiteral("npm test")});

    Job done = running.job;
    done.status = Job::Status::done;
    done.phase.reset();
    done.finished = at(9, 14);
    done.commits = 1;
    JobFacts doneFacts = running.facts;
    doneFacts.diff = JobDiff{3, 12, 4, {}};
    // Relies on the estimate that Running sets: reaching through an empty optional would be
    // undefined.
    doneFacts.estimate->firstGiven = Span{480, 720};
    doneFacts.checks = QList<CheckRound>{{1, {{QStringLiteral("npm test"), true, 38.0, {}, TestCount{10, 0, 10}}}, {}}};
    shoot(done, doneFacts, false, QStringLiteral("timeline-done"),
          {QStringLiteral("14 read · 3 searches · 5 edits · 2 commands")});

    Job published = running.job;
    published.phase = ID::merged;
    published.commits = 1;
    published.published = QStringLiteral("https://github.com/acme/web/pull/7");
    published.outgoing = QList<Outgoing>{push(QStringLiteral("4f2a9c81e0"))};
    published.outgoing->append(Outgoing{
        {QString(Outgoing::Action::pullRequest)}, QStringLiteral("acme/web"), QStringLiteral("#7"), {}, at(9, 13)});
    // Starts from the finished facts, so the diff and the passed check come along and only the
    // scan is new.
    JobFacts publishedFacts = doneFacts;
    publishedFacts.scan = JobScan{true, true, 1, 3, 2.0, {}, {}};
    shoot(published, publishedFacts, false, QStringLiteral("timeline-published"), {QStringLiteral("#7")});
}

} // namespace
} // namespace talvo::test
