/*
 * Tests the app window's state from plain rules up to the objects that apply them. The first tests
 * call free functions and the trail value directly; later ones build a ChatState over a settings
 * file in a temporary folder, so what one object stores the next in the same test can read.
 * Changes in a FeedStore reach ChatState through WindowUpkeep, which prunes the trail and the seen
 * rows. Signals and upkeep are checked right after the call that causes them, while work done in
 * coroutines is waited for with waitUntil.
 */
#include "core/app/chatstate.h"
#include "core/app/windowlayout.h"
#include "core/app/windowtrail.h"
#include "core/app/windowupkeep.h"
#include "core/feed/feedstore.h"
#include "core/platform/error.h"
#include "core/platform/settings.h"
#include "core/records/job.h"
#include "support/awaittask.h"
#include "support/testhome.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using Step = WindowStep;
const WorkType tasks{WorkType::Kind::tasks, {}};

WindowTrail trail(QList<Step> steps) { return WindowTrail{std::move(steps)}; }

TEST(WindowTrail, GoKeepAndTheJobShown)
{
    // go() has three outcomes, taken in turn here. A step not in the trail is appended; the step
    // already last leaves the trail as it is; a step found earlier cuts the trail back to it, so
    // going to the group at index 0 drops both jobs after it.
    WindowTrail t = trail({Step::groupOf(tasks), Step::job(u"a"_qs)});
    t.go(Step::job(u"b"_qs));
    EXPECT_EQ(t, trail({Step::groupOf(tasks), Step::job(u"a"_qs), Step::job(u"b"_qs)}));
    t.go(Step::job(u"b"_qs)); // the last step: unchanged
    EXPECT_EQ(t.steps.size(), 3);
    t.go(Step::groupOf(tasks));
    EXPECT_EQ(t, trail({Step::groupOf(tasks)}));

    // The argument is the index of the last step to keep, not a count. With three steps, 0 leaves
    // one and 1 leaves two; -1 leaves none, and 9, past the end, leaves all three.
    struct Keep
    {
        qsizetype through;
        qsizetype left;
    };
    for (const Keep &k : {Keep{-1, 0}, Keep{0, 1}, Keep{1, 2}, Keep{9, 3}}) {
        WindowTrail kept = trail({Step::talk(), Step::archived(), Step::talk()});
        kept.keep(k.through);
        EXPECT_EQ(kept.steps.size(), k.left) << k.through;
    }
    WindowTrail one = trail({Step::talk()});
    // Stepping back from a single step gives 1 - 2 = -1. The size is signed, so this stays -1 and
    // empties the trail instead of wrapping to a huge index.
    one.keep(one.steps.size() - 2);
    EXPECT_TRUE(one.isEmpty());

    // A knowledge step is its name and its flag.
    WindowTrail k = trail({Step::knowledge(u"acme"_qs, true)});
    // The same name with the other flag counts as a new step, so it is appended at index 1 and
    // go() does not treat it as the step already shown. A different kind of step with the same
    // name is not found either.
    k.go(Step::knowledge(u"acme"_qs, false));
    EXPECT_EQ(k.steps.size(), 2);
    EXPECT_EQ(k.firstIndex(Step::knowledge(u"acme"_qs, false)), 1);
    EXPECT_FALSE(k.firstIndex(Step::sphereSettings(u"acme"_qs)));

    struct Showing
    {
        QList<Step> steps;
        bool showing;
    };
    // A talk step on top of a job leaves that job showing, so the last step alone does not decide.
    // A session step does hide it, even when it carries the same id, and a talk step with no job
    // beneath it shows none.
    const QList<Showing> showing{
        {{Step::job(u"x"_qs)}, true},
        {{Step::job(u"x"_qs), Step::talk()}, true},
        {{Step::talk()}, false},
        {{Step::session(u"x"_qs)}, false},
        {{Step::job(u"x"_qs), Step::session(u"x"_qs)}, false},
        {{Step::job(u"y"_qs), Step::talk()}, false},
        {{}, false},
    };
    for (const Showing &s : showing)
        EXPECT_EQ(trail(s.steps).isShowingJob(u"x"_qs), s.showing) << s.steps.size();
}

TEST(SettingsPages, TheSidebarListsTheOptionalPagesOnlyWhenOn)
{
    using P = SettingsPage;
    // The list also fixes the order. Optional pages slot into their place and are not added at the
    // end: remote comes third, after runner, and so does sharing when it is the one turned on.
    // With the first flag set, the other two need not be: the result is the whole of
    // allSettingsPages.
    const QList<P> eight{P::general, P::runner, P::accounts, P::models, P::connectors, P::memory, P::sphere, P::about};
    EXPECT_EQ(shownSettingsPages(false, false, false), eight);
    EXPECT_EQ(shownSettingsPages(false, true, false),
              (QList<P>{P::general, P::runner, P::remote, P::accounts, P::models, P::connectors, P::memory, P::sphere,
                        P::about}));
    EXPECT_EQ(shownSettingsPages(false, false, true).at(2), P::sharing);
    EXPECT_EQ(shownSettingsPages(true, false, false),
              QList<P>(std::begin(allSettingsPages), std::end(allSettingsPages)));
    EXPECT_EQ(title(P::remote), u"Remote access"_qs);
    EXPECT_EQ(title(P::sphere), u"Talvosphere"_qs);
    // Raw values must survive a round trip for every page, so a page added to allSettingsPages
    // needs its raw value read back too. The match is exact, which is why a capitalised name gives
    // no page.
    for (P page : allSettingsPages)
        EXPECT_EQ(settingsPageFromRaw(rawValue(page)), page);
    EXPECT_FALSE(settingsPageFromRaw(u"General"_qs));
}

TEST(WindowLayout, TheSidebarEdgeStretchesSoftlyAndSettlesWithinItsLimits)
{
    // While dragging, the width may run past a limit but with growing resistance; on release it is
    // rounded to a whole number within the limits. From the default 290, a pull of 300 asks for
    // 590, shows about 503.2 and settles at 472. A pull of -100 asks for 190, shows about 230.3
    // and settles at 252. Between the limits the live width follows the drag exactly, and halves
    // round up: 300.5 gives 301.
    struct Case
    {
        qreal translation;
        qreal live;
        int settled;
    };
    for (const Case &c : {Case{300, 503.2, 472}, Case{-100, 230.3, 252}, Case{10.5, 300.5, 301}, Case{0, 290, 290},
                          Case{-0.5, 289.5, 290}}) {
        EXPECT_NEAR(rubberBand(sidebarDefaultWidth + c.translation), c.live, 0.1) << c.translation;
        EXPECT_EQ(settleWidth(sidebarDefaultWidth + c.translation), c.settled) << c.translation;
    }
    // However far the drag goes, the overshoot stays under 60 on either side, so a huge value must
    // neither reach that bound nor overflow.
    EXPECT_LT(rubberBand(1e9), sidebarMaxWidth + 60);
    EXPECT_GT(rubberBand(-1e9), sidebarMinWidth - 60);
}

TEST(WindowLayout, EyeLevelSplitsTheFreeHeightOneToOnePointSix)
{
    // The free height is 600 - 200 = 400. Split into 1 part above and 1.6 below, the top gets 400
    // / 2.6, about 153.8. With no free height, or less than none, the place is 0 and never
    // negative.
    EXPECT_NEAR(eyeLevelPlace(600, 200), 153.8, 0.05);
    EXPECT_EQ(eyeLevelPlace(600, 800), 0); // taller: from the top
    EXPECT_EQ(eyeLevelPlace(200, 200), 0);
}

TEST(WindowLayout, TheTrailLosesOnlyJobsThatWereListedAndAreGone)
{
    // The expected result turns on the first job that was listed before and is not now: that step
    // and everything after it go. When a goes, b goes with it although it is still listed. A job
    // missing from listedBefore may simply not have loaded yet, so its absence cuts nothing. A
    // session step is judged by its id in the same way.
    const QList<Step> full{Step::groupOf(tasks), Step::job(u"a"_qs), Step::job(u"b"_qs), Step::talk()};
    struct Case
    {
        const char *name;
        QList<Step> steps;
        QSet<QString> listedBefore;
        QSet<QString> listedNow;
        QList<Step> left;
    };
    const QList<Case> cases{
        {"b gone", full, {u"a"_qs, u"b"_qs}, {u"a"_qs}, {Step::groupOf(tasks), Step::job(u"a"_qs)}},
        {"a gone cuts at a", full, {u"a"_qs, u"b"_qs}, {u"b"_qs}, {Step::groupOf(tasks)}},
        {"the first step gone gives home", {Step::session(u"s"_qs), Step::talk()}, {u"s"_qs}, {}, {}},
        {"a job never listed survives", full, {u"a"_qs}, {u"a"_qs}, full},
        {"other steps never go", {Step::talk(), Step::archived()}, {}, {}, {Step::talk(), Step::archived()}},
    };
    for (const Case &c : cases) {
        // The lookup records its calls, so the test can bound them. The longest trail here holds
        // two jobs, hence the limit of two however many jobs the list has.
        QList<QString> asked;
        const PrunedTrail pruned = pruneTrail(trail(c.steps), c.listedBefore, [&](const QString &id) {
            asked.append(id);
            return c.listedNow.contains(id);
        });
        EXPECT_EQ(pruned.trail.steps, c.left) << c.name;
        EXPECT_EQ(pruned.cut, c.left != c.steps) << c.name;
        EXPECT_LE(asked.size(), 2) << c.name; // only the trail's jobs are looked up
    }
    // What was listed is remembered, so the job is cut once it goes.
    const PrunedTrail loading = pruneTrail(trail(full), {}, [](const QString &id) { return id == u"a"_qs; });
    EXPECT_EQ(loading.listed, QSet<QString>{u"a"_qs});
}

TEST(WindowLayout, SeenKeepsOnlyListedJobsAndOtherRows)
{
    // Only rows that begin with runner/ are looked up, by the id after the prefix. The pull
    // request row has no job to check and is kept whatever the lookup says.
    const QSet<QString> seen{u"runner/a"_qs, u"runner/gone"_qs, u"github/pr-1"_qs};
    EXPECT_EQ(keepListedSeen(seen, [](const QString &id) { return id == u"a"_qs; }),
              (QSet<QString>{u"runner/a"_qs, u"github/pr-1"_qs}));
}

// Gives each test its own settings file. The folder is declared first because the settings path is
// built from it, and members are destroyed in reverse, so the folder is removed after the settings
// object is gone.
class ChatStateTest : public ::testing::Test
{
protected:
    QTemporaryDir folder{test::TestHome::path() + QStringLiteral("/chatstate-XXXXXX")};
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
};

TEST_F(ChatStateTest, ReadsWhatItKeepsAndWritesSinceOnce)
{
    // Stored values that no longer fit are handled on reading: the mac/ row is left out of seen(),
    // and 2d reads as threeDays. The stored seen list keeps both entries until something calls
    // setSeen().
    settings.setValue(u"newWorkSeen"_qs, QStringList{u"mac/old"_qs, u"runner/j1"_qs});
    settings.setValue(u"TalvoArchiveAfter"_qs, u"2d"_qs);
    QDateTime since;
    {
        ChatState state(settings);
        since = state.since();
        EXPECT_LE(qAbs(since.secsTo(QDateTime::currentDateTimeUtc())), 2);
        EXPECT_EQ(state.seen(), QSet<QString>{u"runner/j1"_qs});
        EXPECT_EQ(state.archiveAfter(), ArchiveAfter::threeDays);
        EXPECT_EQ(state.chrome(), (WindowChrome{48, 12}));
        // Dropped, not written back.
        EXPECT_EQ(settings.value(u"newWorkSeen"_qs).toStringList().size(), 2);
    }
    settings.setValue(u"TalvoArchiveAfter"_qs, u"1w"_qs);
    ChatState again(settings);
    // The first object stored its start time when it was built, so the second reads that same
    // value back and does not begin a new one. A stored value of the wrong type counts as none and
    // is replaced.
    EXPECT_EQ(again.since(), since);
    EXPECT_EQ(again.archiveAfter(), ArchiveAfter::week);

    settings.setValue(u"newWorkSince"_qs, u"yesterday"_qs); // of another type: written anew
    ChatState anew(settings);
    EXPECT_EQ(settings.value(u"newWorkSince"_qs).typeId(), QMetaType::QDateTime);
}

TEST_F(ChatStateTest, TellsEachFieldOnlyOnChangeYetStoresSeenEveryTime)
{
    ChatState state(settings);
    QSignalSpy renaming(&state, &ChatState::renamingChanged);
    QSignalSpy seen(&state, &ChatState::seenChanged);
    // This spy hides the trail() helper for the rest of the test, so a trail value can't be built
    // with it below.
    QSignalSpy trail(&state, &ChatState::trailChanged);
    state.setRenaming(ChatState::Renaming{u"runner/a"_qs, false});
    state.setRenaming(ChatState::Renaming{u"runner/a"_qs, false});
    EXPECT_EQ(renaming.count(), 1);

    state.setSeen({u"runner/a"_qs});
    // Removing the key behind the object's back shows that the second setSeen() writes even though
    // the value in memory is unchanged. The signal still goes only once, so storing and telling
    // are separate decisions.
    settings.remove(u"newWorkSeen"_qs);
    state.setSeen({u"runner/a"_qs});
    EXPECT_EQ(seen.count(), 1);
    EXPECT_EQ(settings.value(u"newWorkSeen"_qs).toStringList(), QStringList{u"runner/a"_qs});

    state.goHome();
    state.goHome(); // the trail operations always tell
    EXPECT_EQ(trail.count(), 2);
}

TEST_F(ChatStateTest, OperationsTellOnceTheStateIsWhole)
{
    ChatState state(settings);
    QList<QString> told;
    QObject::connect(&state, &ChatState::trailChanged, &state, [&] {
        // Every field is set by the time the first signal goes.
        told.append(u"trail %1 %2"_qs.arg(state.composerFocusRequest()).arg(int(state.section())));
    });
    QObject::connect(&state, &ChatState::composerFocusRequestChanged, &state, [&] { told.append(u"focus"_qs); });
    QObject::connect(&state, &ChatState::sectionChanged, &state, [&] { told.append(u"section"_qs); });
    state.open(std::nullopt);
    state.open(std::nullopt);
    // The first entry already reads focus 1 and section 1, though their own signals come later, so
    // a slot on trailChanged may read any of the three. The second open() leaves the section as it
    // was and skips its signal, while the focus count rises to 2, so a repeated request still
    // reaches the composer.
    EXPECT_EQ(told, (QList<QString>{u"trail 1 1"_qs, u"focus"_qs, u"section"_qs, u"trail 2 1"_qs, u"focus"_qs}));
    EXPECT_EQ(state.trail(), trail({Step::talk()}));
    EXPECT_EQ(state.composerFocusRequest(), 2);

    state.setVisible(false);
    state.open(u"x"_qs);
    EXPECT_TRUE(state.visible());
    EXPECT_EQ(state.trail(), trail({Step::job(u"x"_qs)}));

    // With no page named, the choice depends on what is open: coming from a job it is general, but
    // with models already showing, the second call further down stays on models.
    state.openSettings(std::nullopt);
    EXPECT_EQ(state.trail(), trail({Step::settings(SettingsPage::general)}));
    EXPECT_EQ(state.section(), PanelSection::settings);
    state.openSettings(SettingsPage::models, SettingsSpotlight::pairDevice);
    state.openSettings(std::nullopt, SettingsSpotlight::pairDevice);
    EXPECT_EQ(state.trail(), trail({Step::settings(SettingsPage::models)}));

    const OpenSettingsPage open{&state, false};
    // Clearing names the spotlight it is meant for, so a control that finishes late can't remove
    // one set for another: remoteAccess leaves pairDevice standing.
    open.clearSpotlight(SettingsSpotlight::remoteAccess);
    EXPECT_EQ(state.spotlight(), SettingsSpotlight::pairDevice);
    open.clearSpotlight(SettingsSpotlight::pairDevice);
    EXPECT_FALSE(state.spotlight());
    EXPECT_EQ(open, (OpenSettingsPage{&state, false}));
    EXPECT_NE(open, OpenSettingsPage{});
    OpenSettingsPage orphan;
    {
        // The state dies at the end of this block while the handle lives on. Its pointer must
        // become null by itself, so that calling the handle returns false and it equals a default
        // one.
        ChatState gone(settings);
        orphan.state = &gone;
    }
    EXPECT_FALSE(orphan(SettingsPage::about));
    EXPECT_EQ(orphan, OpenSettingsPage{});
}

// Makes the job for the deletion tests. The markup in its title is there to show that the alert
// titles carry it through as plain text.
Job deletable(Job::Status status = Job::Status::done)
{
    Job job;
    job.id = u"j"_qs;
    job.title = u"<b>Fix</b>"_qs;
    job.status = status;
    return job;
}

TEST(DeleteTask, TheBlockerAndWhatIsLost)
{
    const QString kept = u"Its worktree and its local talvo/ branch go for good, unless another task uses the branch. "
                         "What's on GitHub stays: its pushed branch and pull request."_qs;
    const QString running = u"It's still running: stop it first."_qs;
    const QString open = u"Its pull request is open: merge or close it first, or archive the task."_qs;
    const auto pr = [](PullRequestStatus::State state) {
        PullRequestStatus status;
        status.state = state;
        return std::optional<PullRequestStatus>(status);
    };
    struct Case
    {
        const char *name;
        Job::Status status;
        std::optional<QString> published;
        std::optional<PullRequestStatus> pullRequest;
        std::optional<qint64> commits, pushed;
        std::optional<QString> blocker;
        QString message;
    };
    const QString url = u"https://github.com/acme/web/pull/1"_qs;
    // The blocker is judged first, and its text doubles as the message. A published job with no
    // known pull request counts as open, while an open pull request on a job never published
    // blocks nothing. The loss is commits minus pushed, with a missing pushed taken as 0: 5 - 3
    // warns of 2, 1 with none pushed warns of 1, and 2 - 2 or 1 - 4 adds no warning.
    const QList<Case> cases{
        {"queued", Job::Status::queued, {}, {}, {}, {}, running, running},
        {"running", Job::Status::running, {}, {}, {}, {}, running, running},
        {"published, no pull request", Job::Status::done, url, {}, {}, {}, open, open},
        {"published, open", Job::Status::done, url, pr(PullRequestStatus::State::open), {}, {}, open, open},
        {"published, closed", Job::Status::done, url, pr(PullRequestStatus::State::closed), {}, {}, {}, kept},
        {"published, merged", Job::Status::failed, url, pr(PullRequestStatus::State::merged), {}, {}, {}, kept},
        {"never published",
         Job::Status::done,
         {},
         pr(PullRequestStatus::State::open),
         5,
         3,
         {},
         kept + u" 2 commits that aren't published are lost."_qs},
        {"one commit", Job::Status::done, {}, {}, 1, {}, {}, kept + u" 1 commit that isn't published is lost."_qs},
        {"all pushed", Job::Status::done, {}, {}, 2, 2, {}, kept},
        {"pushed more than made", Job::Status::done, {}, {}, 1, 4, {}, kept},
    };
    for (const Case &c : cases) {
        Job job = deletable(c.status);
        job.published = c.published;
        job.pullRequest = c.pullRequest;
        job.commits = c.commits;
        job.pushed = c.pushed;
        EXPECT_EQ(ChatState::deleteTaskBlocker(job), c.blocker) << c.name;
        EXPECT_EQ(ChatState::deleteTaskAlertMessage(job), c.message) << c.name;
    }
    EXPECT_EQ(ChatState::deleteTaskAlertTitle(deletable()), u"Delete “<b>Fix</b>”?"_qs);
    EXPECT_EQ(ChatState::deleteTaskAlertTitle(deletable(Job::Status::running)),
              u"“<b>Fix</b>” can't be deleted yet"_qs);
}

TEST_F(ChatStateTest, DeletingJudgesTheJobAsItIsNow)
{
    ChatState state(settings);
    QList<QString> sent;
    // The id is taken by value because a coroutine may run after its caller's arguments are gone.
    // The closure itself must outlive the call too, since sent is reached through it.
    const auto remove = [&sent](QString id) -> QCoro::Task<> {
        sent.append(id);
        co_return;
    };
    // A null job is ignored: nothing is sent and no problem is set. A job with a blocker sets the
    // problem in place of sending, and the test clears it before trying one that may go.
    state.deleteTask(nullptr, remove); // gone meanwhile
    const Job started = deletable(Job::Status::running);
    state.deleteTask(&started, remove); // started after the dialog judged it
    EXPECT_EQ(state.taskProblem(), u"It's still running: stop it first."_qs);
    EXPECT_TRUE(sent.isEmpty());
    state.setTaskProblem(std::nullopt);
    const Job done = deletable();
    state.deleteTask(&done, remove);
    EXPECT_TRUE(test::waitUntil([&] { return !sent.isEmpty(); }));
    EXPECT_EQ(sent, QList<QString>{u"j"_qs});
}

TEST_F(ChatStateTest, AnAttemptSetsTheProblemAndASuccessLeavesAnothersStanding)
{
    ChatState state(settings);
    state.attempt([]() -> QCoro::Task<> {
        throw Error(u"The runner said no."_qs);
        // Never reached, but it makes the lambda a coroutine. Without it the error would be thrown
        // straight out of the call and not held by the task for attempt() to receive.
        co_return;
    });
    EXPECT_TRUE(test::waitUntil([&] { return state.taskProblem().has_value(); }));
    EXPECT_EQ(state.taskProblem(), u"The runner said no."_qs);
    bool ran = false;
    state.attempt([&ran]() -> QCoro::Task<> {
        ran = true;
        co_return;
    });
    EXPECT_TRUE(test::waitUntil([&] { return ran; }));
    // ran turns true inside the task, before it has finished. Letting the event loop turn once
    // more gives the success path its chance to touch the problem, which must still be the earlier
    // one.
    test::spinFor(std::chrono::milliseconds(0));
    EXPECT_EQ(state.taskProblem(), u"The runner said no."_qs);
}

Job listedJob(const QString &id)
{
    Job job;
    job.id = id;
    return job;
}

TEST_F(ChatStateTest, TheUpkeepDropsSeenRowsOfGoneJobsOnlyOnceLive)
{
    FeedStore store;
    store.resetJobs({listedJob(u"a"_qs), listedJob(u"b"_qs), listedJob(u"c"_qs)});
    ChatState state(settings);
    state.setSeen({u"runner/a"_qs, u"runner/b"_qs, u"runner/old"_qs, u"github/pr-1"_qs});
    state.setTrail(trail({Step::job(u"b"_qs), Step::job(u"c"_qs)}));
    // The upkeep holds on to both objects, so it is declared after them and destroyed first. It
    // acts within the store's own calls, which is why nothing below waits.
    WindowUpkeep upkeep(state, store);

    // Not live yet (kept answers, or connecting): nothing of the seen rows goes.
    store.dropJob(u"a"_qs);
    EXPECT_EQ(state.seen().size(), 4);
    // A live connection is not enough: while kept answers are showing, the listing may be old, so
    // a missing job proves nothing yet. Only with both conditions met do the rows for a, dropped
    // earlier, and old, never listed, go.
    store.edit(FeedArea::runner, [](FeedState &held) {
        held.runner.connection = RunnerConnection::live();
        held.runner.showingKept = true;
    });
    EXPECT_EQ(state.seen().size(), 4);

    // Coming live, after the listing: the rows of jobs no longer listed go.
    store.edit(FeedArea::runner, [](FeedState &held) { held.runner.showingKept = false; });
    EXPECT_EQ(state.seen(), (QSet<QString>{u"runner/b"_qs, u"github/pr-1"_qs}));
    const QStringList stored = settings.value(u"newWorkSeen"_qs).toStringList();
    EXPECT_EQ(QSet<QString>(stored.cbegin(), stored.cend()), (QSet<QString>{u"github/pr-1"_qs, u"runner/b"_qs}));

    // A reset while live (another runner's empty start) keeps them; a job taken out does not.
    store.resetJobs({listedJob(u"c"_qs)});
    EXPECT_EQ(state.seen().size(), 2);
    EXPECT_EQ(state.trail(), trail({})); // b was listed and went: cut before it
    state.setTrail(trail({Step::job(u"c"_qs)}));
    state.setSeen({u"runner/b"_qs, u"runner/c"_qs});
    // Taking out one job while live checks all the seen rows against the list, so b's row, which
    // outlived the reset, goes together with c's.
    store.dropJob(u"c"_qs);
    EXPECT_EQ(state.seen(), QSet<QString>{});
    EXPECT_TRUE(state.trail().isEmpty());
}

} // namespace
} // namespace talvo
