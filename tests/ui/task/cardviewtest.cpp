/*
 * Tests the task card in two ways. Some tests call the static faceOf with a task, a job and the
 * feed's state and compare the words it returns. The others build a CardFixture, which puts a job
 * and perhaps a permission into a feed, makes a real card over it and records what the card asks
 * for: stops, acts and openings. A test then drives that card with mouse, key and hover events or
 * with edits to the feed, and reads the outcome from its widgets. Towards the end the card is also
 * rendered to images, to compare partial repaints with whole ones and to save screens.
 */
#include "ui/pages/task/cardview.h"

#include "core/app/chatstate.h"
#include "core/platform/reducemotion.h"
#include "core/platform/settings.h"
#include "core/records/jobfixture.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/feedviewfixture.h"
#include "support/focuslaps.h"
#include "support/paintwatch.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/design/askcard.h"
#include "ui/design/laidline.h"
#include "ui/design/optionpill.h"
#include "ui/design/stagebar.h"
#include "ui/design/taskmenu.h"
#include "ui/design/textbutton.h"
#include "ui/pages/task/stopbutton.h"
#include "ui/pages/task/taskdecisionview.h"
#include "ui/pages/task/taskpagestate.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using Tweak = std::function<void(Job &)>;

// The face shortens this address to web#42 in its result and offers it as a link. The link depends
// on the host: the same path under api.github.com gets none.
const QString pullRequest = u"https://github.com/acme/web/pull/42"_s;

// The expected texts hang on these values. Created at 11:48, the job reads 12m old on the feed
// fixture's clock, which puts that clock at about noon. The id is the one makeJob gives, and it
// has to be j-1, because waitOn and the tests file extras under that key.
Job cardJob(JobStatus status = JobStatus::running)
{
    Job job = test::makeJob(status);
    job.title = u"Fix the flaky upload retry"_s;
    job.step = u"Running the upload tests"_s;
    job.created = QDateTime(QDate(2026, 3, 1), QTime(11, 48), QTimeZone::utc());
    return job;
}

// Wraps a copy of the job, so a later change to the caller's job does not reach the task; tests
// bring changes in through the store or setTask. The row's status is passed apart from the job's
// own, since the same running job can be working or needing the user, and nothing here checks that
// the two agree.
GroupTask taskOf(const Job &job, WorkStatus status, bool queued = false, bool fresh = false)
{
    return GroupTask{u"runner/"_s + job.id,
                     GroupJob{std::make_shared<const Job>(job)},
                     WorkType{WorkType::Kind::tasks},
                     status,
                     queued,
                     fresh};
}

RunnerPermission asking(const QString &id)
{
    RunnerPermission permission;
    permission.id = id;
    permission.tool = u"Bash"_s;
    permission.title = u"Run a command"_s;
    permission.detail = u"git push origin talvo/upload"_s;
    permission.rule = u"Bash(git push:*)"_s;
    return permission;
}

// A card over a feed holding its job, and what it asked of the window.
struct CardFixture
{
    // Job and permission go into the feed and the actions are filled in before the card is made,
    // so its first face already has them. The card comes last and takes the height it asks for at
    // a width of 460.
    explicit CardFixture(Job job = cardJob(), WorkStatus status = WorkStatus::running, bool fresh = false,
                         std::optional<RunnerPermission> permission = std::nullopt)
    {
        f.store.upsertJob(job);
        if (permission)
            waitOn(*permission);
        actions.taskActions = [this](const QString &job) {
            actedOn.append(job);
            return TaskActions(); // no runner: every act fails with its sentence
        };
        // The id is taken by value, so the coroutine's frame owns its copy, and it is recorded
        // before the failure check, so a failed stop still counts as asked for. stopFails is read
        // at each call, which lets a test set it after the fixture is built.
        actions.stopJob = [this](QString id) -> QCoro::Task<> {
            stopped.append(id);
            if (stopFails)
                throw RunnerError(u"It is already stopping."_s, 409);
            co_return;
        };
        card = std::make_unique<TaskCardView>(taskOf(job, status, false, fresh), f.view(), state, actions,
                                              [this] { ++opened; });
        card->resize(460, card->heightForWidth(460));
    }

    // Sends the enter or leave event straight to the card and moves no pointer. The card's
    // children get no event from here, which is why the stop button can show while its isHovering
    // stays false.
    void hover(bool on)
    {
        if (on) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QCoreApplication::sendEvent(card.get(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(card.get(), &leave);
        }
    }

    // Makes the permission the whole of j-1's extras: insert replaces an entry already there, so a
    // second call swaps p1 for p2 and drops any other extras. It serves both before the card
    // exists, as in the constructor, and on a shown card.
    void waitOn(const RunnerPermission &permission)
    {
        f.store.edit(FeedArea::permissions, [&](FeedState &state) {
            RunnerJobExtras extras;
            extras.id = u"j-1"_s;
            extras.permission = permission;
            state.permissions.extras.insert(u"j-1"_s, extras);
            f.store.noteExtras(u"j-1"_s);
        });
    }

    QTemporaryDir folder{test::TestHome::path() + u"/card-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    ChatState state{settings};
    test::FeedViewFixture f;
    TaskCardView::Actions actions;
    QList<QString> stopped;
    QList<QString> actedOn;
    bool stopFails = false;
    int opened = 0;
    // Declared last so that it is destroyed first. The card is built over the feed's view and the
    // chat state, and its callbacks write to the lists and the counter above, so these have to
    // outlive it.
    std::unique_ptr<TaskCardView> card;
};

TEST(TaskCard, FaceFollowsTheRowAndTheJob)
{
    test::FeedViewFixture f;
    // Listing the account is what turns the job's acc-work into Work in the place line. The tests
    // that read the place from a CardFixture list none and get acc-work there instead.
    f.store.edit(FeedArea::settings, [](FeedState &state) {
        AccountState work;
        work.account.id = u"acc-work"_s;
        work.account.name = u"Work"_s;
        state.settings.accounts = {work};
    });
    const struct
    {
        const char *name;
        Tweak tweak;
        WorkStatus status;
        bool queued;
        bool fresh;
        const char *word;
        std::optional<WorkMark> dot;
        const char *place;
        // A round is told only when there is more than one: rounds 3 with no round set gives Round
        // 1 of 3, and rounds 1 gives nothing.
        std::optional<QString> round;
    } cases[] = {
        {"working", [](Job &) {}, WorkStatus::running, false, false, "Working", std::nullopt,
         "Claude Code · Work · web", std::nullopt},
        {"queued", [](Job &j) { j.status = JobStatus::queued; }, WorkStatus::running, true, false, "Queued",
         std::nullopt, "Claude Code · Work · web", std::nullopt},
        {"fresh and needing the user reads new", [](Job &) {}, WorkStatus::needs, false, true, "New", WorkMark::newWork,
         "Claude Code · Work · web", std::nullopt},
        {"needs", [](Job &) {}, WorkStatus::needs, false, false, "Needs you", WorkMark::needs,
         "Claude Code · Work · web", std::nullopt},
        {"done", [](Job &j) { j.status = JobStatus::done; }, WorkStatus::done, false, false, "Done", std::nullopt,
         "Claude Code · Work · web", std::nullopt},
        {"three rounds without a number start at one", [](Job &j) { j.rounds = 3; }, WorkStatus::running, false, false,
         "Working", std::nullopt, "Claude Code · Work · web", u"Round 1 of 3"_s},
        {"one round says nothing", [](Job &j) { j.rounds = 1, j.round = 1; }, WorkStatus::running, false, false,
         "Working", std::nullopt, "Claude Code · Work · web", std::nullopt},
        {"an unlisted account and no repository leave the agent alone",
         [](Job &j) { j.account.clear(), j.repo = u"/"_s, j.agent = u"aider"_s; }, WorkStatus::running, false, false,
         "Working", std::nullopt, "aider", std::nullopt},
    };
    for (const auto &c : cases) {
        Job job = cardJob();
        c.tweak(job);
        const TaskCardView::Face face =
            TaskCardView::faceOf(taskOf(job, c.status, c.queued, c.fresh), job, f.store.state(), f.now);
        EXPECT_EQ(face.word, QString::fromUtf8(c.word)) << c.name;
        EXPECT_EQ(face.dot, c.dot) << c.name;
        EXPECT_EQ(face.place, QString::fromUtf8(c.place)) << c.name;
        EXPECT_EQ(face.round, c.round) << c.name;
    }

    // A queued job sits in a running row, so the row's status alone cannot decide the sheen: the
    // job's queued state has to hold it back.
    Job queued = cardJob(JobStatus::queued);
    EXPECT_FALSE(TaskCardView::faceOf(taskOf(queued, WorkStatus::running, true), queued, f.store.state(), f.now).sheen)
        << "a queued job's status is plain";
    Job failed = cardJob(JobStatus::failed);
    const TaskCardView::Face needs =
        TaskCardView::faceOf(taskOf(failed, WorkStatus::needs), failed, f.store.state(), f.now);
    EXPECT_EQ(needs.badge, (JobBadge{u"Failed"_s, JobBadgeTone::bad}));
}

TEST(TaskCard, ADoneCardShowsItsResultAndLinksOnlyAPullRequestOnGitHub)
{
    test::FeedViewFixture f;
    Job done = cardJob(JobStatus::done);
    done.started = done.created;
    // Ninety seconds read as Took 1m: the time is cut to whole minutes, not rounded up.
    done.finished = done.created.addSecs(90);
    done.commits = 1;
    done.branch = u"main"_s;
    done.published = pullRequest;
    TaskCardView::Face face = TaskCardView::faceOf(taskOf(done, WorkStatus::done), done, f.store.state(), f.now);
    EXPECT_EQ(face.result, u"1 commit on main · web#42 · Took 1m"_s);
    EXPECT_EQ(face.pullRequest, QUrl(pullRequest));

    done.published = u"https://api.github.com/acme/web/pull/42"_s;
    face = TaskCardView::faceOf(taskOf(done, WorkStatus::done), done, f.store.state(), f.now);
    EXPECT_FALSE(face.pullRequest);

    Job bare = cardJob(JobStatus::done);
    bare.commits = 0;
    face = TaskCardView::faceOf(taskOf(bare, WorkStatus::done), bare, f.store.state(), f.now);
    EXPECT_FALSE(face.result);
    EXPECT_FALSE(face.pullRequest);
}

// The row's status does not settle this: a running job keeps its stop while it needs the user, and
// a failed one in the same kind of row has none. Each case gets a fixture of its own, so no hover
// or focus carries over.
TEST(TaskCard, StopShowsOnlyForLiveJobsWhileHoveredOrFocused)
{
    const struct
    {
        JobStatus status;
        WorkStatus row;
        bool live;
    } cases[] = {
        {JobStatus::queued, WorkStatus::running, true},     {JobStatus::running, WorkStatus::running, true},
        {JobStatus::running, WorkStatus::needs, true},      {JobStatus::done, WorkStatus::done, false},
        {JobStatus::failed, WorkStatus::needs, false},      {JobStatus::stopped, WorkStatus::done, false},
        {JobStatus::interrupted, WorkStatus::needs, false},
    };
    for (const auto &c : cases) {
        CardFixture f(cardJob(c.status), c.row);
        f.card->show();
        ASSERT_TRUE(f.card->stopButton());
        EXPECT_FALSE(f.card->stopButton()->isVisible()) << int(c.status) << " before any hover";
        f.hover(true);
        EXPECT_EQ(f.card->stopButton()->isVisible(), c.live) << int(c.status);
        EXPECT_FALSE(f.card->stopButton()->isHovering()) << "the button brightens under the pointer only";
        f.hover(false);
        EXPECT_FALSE(f.card->stopButton()->isVisible()) << int(c.status);
    }

    CardFixture f;
    f.card->show();
    // Qt gives keyboard focus only within the active window, so the setFocus below depends on this
    // line.
    QApplication::setActiveWindow(f.card.get());
    f.card->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(f.card->stopButton()->isVisible()) << "a focused card shows its stop";
    // Once Tab has moved the focus to the stop, the card itself no longer has it. The stop must
    // stay visible all the same, or it would vanish just as it is reached.
    QTest::keyClick(f.card.get(), Qt::Key_Tab);
    EXPECT_TRUE(f.card->stopButton()->hasFocus()) << "Tab reaches the stop";
    EXPECT_TRUE(f.card->stopButton()->isVisible());

    // The job ends while shown: the stop goes.
    Job done = cardJob(JobStatus::done);
    // The same id replaces the job in the feed, and the card follows from there without a setTask.
    // The stop has to go even though it holds the focus at this point.
    f.f.store.upsertJob(done);
    EXPECT_FALSE(f.card->stopButton()->isVisible());
}

TEST(TaskCard, ItsControlsTakeTheirClicksAndTheRestOpensTheTask)
{
    Job done = cardJob(JobStatus::done);
    done.commits = 2;
    done.published = pullRequest;
    CardFixture f(done, WorkStatus::done);
    f.card->show();
    ASSERT_TRUE(f.card->pullRequestLink()->isVisible());
    bool linkOpened = false;
    // The link opens the browser: only its press is counted here.
    QObject::connect(f.card->pullRequestLink(), &TextButton::pressed, [&] { linkOpened = true; });
    // A button emits clicked only when the release lands on it, so press and release are sent
    // apart and the release goes outside. The press is counted and the browser stays shut.
    QTest::mousePress(f.card->pullRequestLink(), Qt::LeftButton);
    EXPECT_TRUE(linkOpened);
    QTest::mouseRelease(f.card->pullRequestLink(), Qt::LeftButton, {}, QPoint(-50, -50)); // let go outside
    EXPECT_EQ(f.opened, 0) << "a press on the link opens no task";

    CardFixture live;
    live.card->show();
    live.hover(true);
    QTest::mouseClick(live.card->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !live.stopped.isEmpty(); }));
    EXPECT_EQ(live.stopped, QList<QString>{u"j-1"_s});
    EXPECT_EQ(live.opened, 0) << "a stop does not open the task";

    // The point lies 10 pixels above the bottom edge and has to miss the card's own controls,
    // which keep their clicks to themselves. After this one opening, Return and Space add one
    // each, which makes the 3 below.
    QTest::mouseClick(live.card.get(), Qt::LeftButton, {}, QPoint(200, live.card->height() - 10));
    EXPECT_EQ(live.opened, 1);
    live.card->setFocus();
    QTest::keyClick(live.card.get(), Qt::Key_Return);
    QTest::keyClick(live.card.get(), Qt::Key_Space);
    EXPECT_EQ(live.opened, 3);

    QTest::keyClick(live.card.get(), Qt::Key_Menu);
    ASSERT_TRUE(live.card->menu());
    EXPECT_FALSE(live.card->menu()->actions().isEmpty());
    live.card->menu()->close();
}

TEST(TaskCard, AFailedStopShowsItsSentenceAndTheCardGrows)
{
    CardFixture f;
    f.stopFails = true;
    f.card->show();
    f.hover(true);
    const int before = f.card->heightForWidth(460);
    QTest::mouseClick(f.card->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !f.card->problemLabel()->isHidden(); }));
    EXPECT_EQ(f.card->problemLabel()->text(), u"It is already stopping."_s);
    EXPECT_GT(f.card->heightForWidth(460), before);
    EXPECT_TRUE(f.card->stopButton()->isEnabled()) << "free to try again";
}

TEST(TaskCard, ChangesOfItsJobAndItsExtrasUpdateTheSameCard)
{
    CardFixture f;
    EXPECT_TRUE(f.card->spokenName().startsWith(u"Fix the flaky upload retry, Working. "_s));
    // Taken after construction, so building the card does not count. Renaming j-1 adds one and the
    // arrival of j-2 adds none, hence changes + 1 below.
    const qint64 changes = f.card->faceChanges();

    Job renamed = cardJob();
    renamed.title = u"Fix the upload retry for good"_s;
    f.f.store.upsertJob(renamed);
    EXPECT_TRUE(f.card->spokenName().startsWith(u"Fix the upload retry for good, Working. "_s));

    Job other = cardJob();
    other.id = u"j-2"_s;
    f.f.store.upsertJob(other);
    EXPECT_EQ(f.card->faceChanges(), changes + 1) << "another job's event changes nothing here";

    f.f.store.edit(FeedArea::permissions, [&](FeedState &state) {
        RunnerJobExtras extras;
        extras.id = u"j-1"_s;
        // The name ana is capitalized and reads as on Ana’s computer, between the account and the
        // repository.
        extras.runsOn = RunnerJobExtras::RunsOnMac{u"m-1"_s, u"ana"_s};
        state.permissions.extras.insert(u"j-1"_s, extras);
        f.f.store.noteExtras(u"j-1"_s);
    });
    EXPECT_EQ(f.card->face().place, u"Claude Code · acc-work · on Ana’s computer · web"_s);

    // Only the row's status changes. The job passed is the renamed one, since a plain cardJob
    // would carry the old title into the task.
    f.card->setTask(taskOf(renamed, WorkStatus::needs));
    EXPECT_TRUE(f.card->spokenName().startsWith(u"Fix the upload retry for good, Needs you. "_s));
}

// A card that needs the user carries the decision itself, without a hint or keyboard answers,
// and answers it in place: a pick acts on the card's job and a failure shows on the card. The
// same decision keeps its card through the job's other changes; a newer one makes a new card.
TEST(TaskCard, ANeedsCardAnswersItsDecisionInPlace)
{
    CardFixture f(cardJob(), WorkStatus::needs, false, asking(u"p1"_s));
    f.card->show();
    ASSERT_NE(f.card->decision(), nullptr);
    // A QPointer turns null when its widget is deleted, so it tells a kept ask card from a
    // replaced one, where comparing addresses could be fooled by reused memory.
    QPointer<AskCard> ask = f.card->decision()->card();
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(f.card->face().decides);
    EXPECT_EQ(ask->content().title, u"Run a command"_s);
    EXPECT_FALSE(ask->content().keyboardEnabled);
    EXPECT_FALSE(ask->content().hint);
    EXPECT_GE(f.card->heightForWidth(460), f.card->decision()->y() + f.card->decision()->height())
        << "the card holds its decision";

    Job stepped = cardJob();
    stepped.step = u"Waiting for the push"_s;
    f.f.store.upsertJob(stepped);
    EXPECT_TRUE(ask) << "the same permission keeps its card";

    QTest::mouseClick(ask->pills().constFirst(), Qt::LeftButton);
    // The act goes to a TaskActions without a runner, so it ends with the notSetUp sentence. The
    // label is read only once the state is no longer busy.
    ASSERT_TRUE(test::waitUntil([&] { return !f.card->decisionState()->busy(); }));
    EXPECT_EQ(f.actedOn, QList<QString>{u"j-1"_s});
    EXPECT_EQ(f.card->problemLabel()->text(), TaskActions::notSetUp());
    EXPECT_TRUE(f.card->problemLabel()->isVisible());
    EXPECT_EQ(f.opened, 0) << "a pick does not open the task";

    // No event loop runs between this call and the next line, so the old ask card must be gone
    // when waitOn returns, not merely be marked for later deletion.
    f.waitOn(asking(u"p2"_s));
    EXPECT_FALSE(ask) << "a newer permission, a new card";
    ASSERT_NE(f.card->decision()->card(), nullptr);
}

// Focused, a card reads what it shows: its title and state, what it does, asks or why it
// stopped, its age, and who works on it where.
TEST(TaskCard, ItsNameReadsItsStateAgeAndPlace)
{
    const struct
    {
        const char *name;
        JobStatus status;
        WorkStatus row;
        Tweak tweak;
        std::optional<RunnerPermission> permission;
        // The whole name, matched exactly. The age counts from creation for a running job, 11:48
        // to noon being 12m, and from the finish for a failed one, 11:49 to noon being 11m ago.
        QString said;
    } cases[] = {
        {"running", JobStatus::running, WorkStatus::running, [](Job &) {}, std::nullopt,
         u"Fix the flaky upload retry, Working. Running the upload tests. 12m. Claude Code · acc-work · web"_s},
        {"asking to run a command", JobStatus::running, WorkStatus::needs, [](Job &) {}, asking(u"p1"_s),
         u"Fix the flaky upload retry, Needs you. Permission: Run a command. git push origin talvo/upload. 12m. "
         u"Claude Code · acc-work · web"_s},
        {"failed with the runner's reason", JobStatus::failed, WorkStatus::needs,
         [](Job &j) {
             j.finished = j.created.addSecs(60);
             j.reason = u"The agent's process exited with code 137"_s;
         },
         std::nullopt,
         u"Fix the flaky upload retry, Needs you. Failed: The agent's process exited with code 137. 11m ago. "
         u"Claude Code · acc-work · web"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = cardJob(c.status);
        c.tweak(job);
        CardFixture f(job, c.row, false, c.permission);
        EXPECT_EQ(f.card->spokenName(), c.said);
    }
}

// An answer taken from the keys on a card's decision leaves the keys on the card itself in one
// move, the card reading first what was answered, then the task as it stands.
TEST(TaskCard, AnAnswerFromTheKeysLeavesThemOnTheCardInOneMove)
{
    CardFixture f(cardJob(), WorkStatus::needs, false, asking(u"p1"_s));
    f.card->show();
    QApplication::setActiveWindow(f.card.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.card.get()));
    QPointer<OptionPill> allow = f.card->decision()->card()->pills().constFirst();
    allow->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(allow->hasFocus());

    // Started once the pill has the focus, so that earlier move is not in the log and the single
    // move expected is the one from the pill to the card.
    test::FocusLog moves;
    QTest::keyClick(allow, Qt::Key_Space);
    ASSERT_EQ(f.actedOn, QList<QString>{u"j-1"_s});
    // The runner took it: the feed records the answer and the job waits no more.
    PermissionRecord answered{u"j-1"_s, asking(u"p1"_s), f.f.now, f.f.now, u"Allowed once"_s, std::nullopt};
    // The fixture's act has no runner and changes nothing in the feed, so the test writes the
    // outcome itself in three parts: the history gets the answer, the row goes back to running,
    // and the permission leaves the extras.
    f.f.store.resetPermissionHistory({answered});
    f.card->setTask(taskOf(cardJob(), WorkStatus::running));
    f.f.store.edit(FeedArea::permissions, [&](FeedState &state) {
        state.permissions.extras[u"j-1"_s].permission.reset();
        f.f.store.noteExtras(u"j-1"_s);
    });
    ASSERT_TRUE(test::waitUntil([&] { return !f.card->decisionState()->busy(); }));
    // Two turns of a zero timer give work put off to a later turn its chance to run, so a stray
    // second focus move would be in the log before the moves are counted.
    ASSERT_TRUE(test::passTimer(std::chrono::milliseconds(0)));
    ASSERT_TRUE(test::passTimer(std::chrono::milliseconds(0)));
    ASSERT_EQ(moves.moves().size(), 1) << moves.told().join(u'\n').toStdString();
    EXPECT_EQ(moves.moves().constFirst().to, f.card.get());
    const QString said = moves.moves().constFirst().name;
    EXPECT_TRUE(said.startsWith(u"Allowed once: git push origin talvo/upload \u00B7 "_s)) << said.toStdString();
    EXPECT_TRUE(said.contains(u"Fix the flaky upload retry, Working. Running the upload tests"_s))
        << said.toStdString();
}

// A row that needs the user but has nothing to decide (a failed job) shows its badge and status.
TEST(TaskCard, ANeedsCardWithNothingToDecideShowsItsBadge)
{
    CardFixture f(cardJob(JobStatus::failed), WorkStatus::needs);
    EXPECT_FALSE(f.card->face().decides);
    EXPECT_TRUE(!f.card->decision() || !f.card->decision()->card());
}

// The card as a repaint of `region` alone leaves it, over the window's colour.
QImage drawnThrough(QWidget *card, const QRegion &region)
{
    QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
    // The render call draws children only and not the window's background, so the colour is filled
    // in first. Whatever the region leaves out keeps this colour.
    image.fill(card->palette().color(QPalette::Window));
    // render puts the region's top left corner at the offset it is given. Passing that same corner
    // keeps each pixel at its place on the card: a band from y 14 lands at y 14, where the whole
    // picture has it too.
    card->render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
    return image;
}

// Every face draws its header (title, place and age) over its status or decision, and a
// repaint of any part of the card, the sheen's tick among them, draws all that part holds.
TEST(TaskCard, EveryFaceDrawsItsHeaderWholeAndThroughAnyPart)
{
    Plan::Question branch;
    branch.text = u"Which branch should the fix go to?"_s;
    branch.options = {u"main"_s, u"release"_s};
    const struct
    {
        const char *name;
        JobStatus status;
        WorkStatus row;
        Tweak tweak;
        std::optional<RunnerPermission> permission;
        QStringList texts; // besides the header
    } cases[] = {
        {"running",
         JobStatus::running,
         WorkStatus::running,
         [](Job &j) { j.started = j.created; },
         std::nullopt,
         {u"Running the upload tests"_s}},
        {"queued", JobStatus::queued, WorkStatus::running, [](Job &) {}, std::nullopt, {}},
        {"interrupted with a decision",
         JobStatus::interrupted,
         WorkStatus::needs,
         [](Job &j) { j.reason = u"The agent stopped."_s, j.nextStep = u"Try again"_s; },
         std::nullopt,
         {u"Try again"_s}},
        {"question",
         JobStatus::running,
         WorkStatus::needs,
         [&](Job &j) { j.question = branch; },
         std::nullopt,
         {branch.text}},
        {"permission", JobStatus::running, WorkStatus::needs, [](Job &) {}, asking(u"p1"_s), {u"Run a command"_s}},
        {"out of usage",
         JobStatus::interrupted,
         WorkStatus::needs,
         [](Job &j) { j.reason = u"You hit your usage limit."_s, j.nextStep = u"Try again"_s; },
         std::nullopt,
         {u"Out of usage"_s}},
        {"done with a result",
         JobStatus::done,
         WorkStatus::done,
         [](Job &j) { j.commits = 1, j.branch = u"main"_s; },
         std::nullopt,
         {u"1 commit on main"_s}},
        {"done without a result", JobStatus::done, WorkStatus::done, [](Job &j) { j.commits = 0; }, std::nullopt, {}},
        {"failed", JobStatus::failed, WorkStatus::needs, [](Job &) {}, std::nullopt, {u"Failed"_s}},
    };
    for (const auto &c : cases) {
        Job job = cardJob(c.status);
        c.tweak(job);
        CardFixture f(job, c.row, false, c.permission);
        TaskCardView *card = f.card.get();
        test::PaintWatch watch(card);
        card->show();
        const TaskCardView::Face &face = card->face();
        // In this table each row that needs the user has a question, a permission or a next step
        // to decide on, except the failed one.
        EXPECT_EQ(face.decides, c.row == WorkStatus::needs && c.status != JobStatus::failed) << c.name;
        EXPECT_TRUE(test::shows(card, QStringList{face.title, face.place, face.age} + c.texts)) << c.name;

        QList<QRegion> parts;
        if (face.sheen) {
            // The sheen's tick asks for its own region.
            ASSERT_TRUE(test::waitUntil([&] { return watch.lastPart().has_value(); })) << c.name;
            parts.append(*watch.lastPart());
            // Each frame draws the words laid out for the first: none is shaped again.
            const qint64 shaped = LaidLine::made();
            // Both counts are taken after a first tick. Waiting for one more paint then shows
            // whether that frame laid out any new line.
            const qsizetype painted = watch.regions.size();
            ASSERT_TRUE(test::waitUntil([&] { return watch.regions.size() > painted; })) << c.name;
            EXPECT_EQ(LaidLine::made(), shaped) << c.name << ": a frame lays its words out again";
        }
        // Bands across the card, each starting and ending within the lines it meets.
        for (int top = 0; top < card->height(); top += 7)
            parts.append(QRect(0, top, card->width(), 11));

        // Still, so that the sheen is the same in every picture.
        ReduceMotion::shared().setOn(true);
        // The reference picture, taken with the motion stilled like each part below: with a moving
        // sheen, two renders a moment apart could differ with nothing left out. The bands are 11
        // high and start every 7, so neighbours overlap by 4: 0 to 10, then 7 to 17.
        const QImage whole = drawnThrough(card, QRegion(card->rect()));
        for (const QRegion &part : std::as_const(parts)) {
            // The last band can hang over the bottom edge, so only its part on the card is
            // compared: on a card 100 high, the band from 98 to 108 is cut to 98 and 99. Outside
            // its region the partial picture holds just the fill, so comparing whole images would
            // fail.
            const QRect box = part.boundingRect().intersected(card->rect());
            EXPECT_EQ(drawnThrough(card, part).copy(box), whole.copy(box))
                << c.name << ": a repaint of " << box.y() << "-" << box.bottom() << " leaves out what it covers";
        }
        // The setting is shared, so it is set back for the next case and the tests that follow.
        // The checks made while it is on are EXPECTs, which do not return early and so cannot
        // leave it on.
        ReduceMotion::shared().setOn(false);
    }
}

TEST(TaskCard, Screens)
{
    {
        Job running = cardJob();
        running.rounds = 2;
        running.round = 2;
        running.started = running.created;
        CardFixture f(running);
        test::saveScreen(f.card.get(), u"card-running"_s);
        EXPECT_TRUE(f.card->face().sheen) << "the status of a job at work shimmers";
        EXPECT_TRUE(test::shows(
            f.card.get(),
            {u"Fix the flaky upload retry"_s, u"Running the upload tests"_s, u"Round 2 of 2"_s, f.card->face().place}));
        f.hover(true);
        test::saveScreen(f.card.get(), u"card-hovered"_s);
        EXPECT_TRUE(f.card->isHovering());
        EXPECT_TRUE(f.card->stopButton()->isVisible()) << "the hovered card offers its stop";
    }
    {
        CardFixture f(cardJob(), WorkStatus::needs, false, asking(u"p1"_s));
        f.card->resize(460, f.card->heightForWidth(460));
        test::saveScreen(f.card.get(), u"card-needs"_s);
        ASSERT_TRUE(f.card->decision() && f.card->decision()->card());
        EXPECT_TRUE(
            test::shows(f.card.get(), {u"Run a command"_s, u"git push origin talvo/upload"_s, u"Allow once"_s}));
    }
    {
        Job waiting = cardJob(JobStatus::interrupted);
        // No next step is set, unlike for the interrupted jobs in the test above, so there is
        // nothing to decide and the card falls back to its badge.
        waiting.reason = u"The agent ran out of usage on Work."_s;
        CardFixture f(waiting, WorkStatus::needs, false);
        test::saveScreen(f.card.get(), u"card-needs-badge"_s);
        EXPECT_FALSE(f.card->face().decides);
        ASSERT_FALSE(f.card->face().badge.label.isEmpty());
        EXPECT_TRUE(test::shows(f.card.get(), {f.card->face().badge.label}));
    }
    {
        Job done = cardJob(JobStatus::done);
        done.started = done.created;
        // Seven minutes and twenty seconds read as Took 7m: the odd seconds are dropped here too.
        done.finished = done.created.addSecs(7 * 60 + 20);
        done.commits = 3;
        done.branch = u"fix-upload"_s;
        done.published = pullRequest;
        CardFixture f(done, WorkStatus::done);
        test::saveScreen(f.card.get(), u"card-done"_s);
        EXPECT_TRUE(f.card->pullRequestLink()->isVisible());
        EXPECT_TRUE(test::shows(f.card.get(), {u"3 commits on fix-upload"_s, u"Took 7m"_s, u"Open PR"_s}));
    }
}

} // namespace
} // namespace talvo
