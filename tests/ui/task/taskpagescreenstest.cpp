/*
 * Draws a task's page in each state it can be put in by a table of screens, saves a picture of
 * each, and then checks the header's wording and the scrolling of a tall page. For a screen, a job
 * goes into a feed store made for it, the runner's extras for that job are stored under the same
 * id, and the page is built on the fixture's view. A hook may then change the page's own state
 * before the picture is taken. The pictures test little by themselves; the expectations look at
 * reserve lines, label texts, minutes and row heights.
 */
#include "ui/pages/task/taskpage.h"

#include "core/records/jobfixture.h"
#include "support/feedviewfixture.h"
#include "support/screens.h"
#include "ui/pages/task/modemenu.h"
#include "ui/pages/task/reportview.h"
#include "ui/pages/task/taskheader.h"
#include "ui/pages/task/taskpagestate.h"
#include "ui/pages/task/tasksections.h"
#include "ui/pages/task/timeline/jobtimeline.h"
#include "ui/pages/task/timeline/stagerowview.h"
#include "ui/pages/task/timeline/timelineblocks.h"
#include "ui/pages/task/waitingactions.h"

#include <QApplication>
#include <QMenu>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <functional>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// A signed-in account whose weekly use is the caller's and whose other figures are fixed. Its id,
// acc-work, is the one the queued screen's job waits for, so the two must change together.
AccountState work(double week)
{
    AccountState state;
    state.account = Account{u"acc-work"_s, u"claude"_s, u"Work"_s, u"me"_s, std::nullopt};
    state.label = u"Max"_s;
    state.sevenDay = week;
    state.fiveHour = 0.3;
    state.sevenDayResets = QDateTime(QDate(2026, 3, 6), QTime(15, 0), QTimeZone::utc());
    state.runnerSignedIn = true;
    return state;
}

// One row of the table. The two hooks may be left as {}, which makes an empty std::function; the
// loop tests each before calling it, since calling an empty one throws.
struct Screen
{
    // Names the saved picture, and also picks out the screens that get further checks in the loop.
    // A renamed row silently loses those checks.
    const char *name;
    std::function<Job()> job;
    std::function<void(RunnerJobExtras &)> extras;
    std::function<void(TaskPage &)> then;
};

// Takes the job by value, so it can wrap a fresh makeJob() inside a single return.
Job withSummary(Job job, const QString &summary)
{
    job.summary = summary;
    return job;
}

TEST(TaskPageScreensTest, EveryFaceOfThePage)
{
    const QList<Screen> screens = {
        {"task-queued",
         [] {
             Job job = makeJob(Job::Status::queued);
             job.startWhen = QList<StartCondition>();
             // The list holds one account id, and the loop expects one reserve line for it on this
             // screen.
             job.waiting = JobWaiting{JobWaiting::Kind::cap, u"waiting for Work's weekly reserve"_s, std::nullopt,
                                      QList<QString>{u"acc-work"_s}};
             return job;
         },
         {},
         {}},
        {"task-running",
         [] {
             Job job = makeJob(Job::Status::running);
             job.step = u"Running the upload tests"_s;
             job.started = at(11, 40);
             job.notes = QList<QString>{u"Keep the retry count at three."_s};
             return job;
         },
         [](RunnerJobExtras &extras) { extras.mode = u"acceptEdits"_s; },
         {}},
        {"task-permission",
         [] { return makeJob(Job::Status::running); },
         [](RunnerJobExtras &extras) {
             RunnerPermission permission;
             permission.id = u"p1"_s;
             permission.title = u"Run a command"_s;
             permission.detail = u"git push origin talvo/upload"_s;
             permission.rule = u"Bash(git push:*)"_s;
             extras.permission = permission;
             extras.mode = u"ask"_s;
         },
         {}},
        {"task-question",
         [] {
             Job job = makeJob(Job::Status::running);
             Plan::Question question;
             question.text = u"Keep the old upload endpoint for a release?"_s;
             question.options = {u"Keep it one release"_s, u"Remove it now"_s};
             question.recommended = 0;
             job.question = question;
             return job;
         },
         {},
         {}},
        {"task-came-back",
         [] {
             Job job = makeJob(Job::Status::interrupted);
             job.reason = u"Came back from Ana's Mac. Her Mac went to sleep before it finished."_s;
             job.nextStep = u"Try again"_s;
             job.finished = at(11);
             return job;
         },
         [](RunnerJobExtras &extras) {
             // Puts the job on Ana's Mac, the one the reason's sentence speaks of.
             extras.runsOn = RunnerJobExtras::RunsOnMac{u"t1"_s, u"ana"_s};
         },
         {}},
        {"task-interrupted",
         [] {
             Job job = makeJob(Job::Status::interrupted);
             job.reason = u"You hit your usage limit."_s;
             job.nextStep = u"It carries on when the limit resets, or move it to another account."_s;
             job.resumesAt = QDateTime(QDate(2026, 3, 1), QTime(18, 33, 50), QTimeZone::utc());
             job.finished = at(11);
             return job;
         },
         {},
         {}},
        {"task-failed",
         [] { return withSummary(makeJob(Job::Status::failed), u"Tests failed\nTwo upload tests time out."_s); },
         [](RunnerJobExtras &extras) {
             JobFacts facts;
             CheckRound round;
             // One failing test comes with a detail and the other without, so the picture shows
             // both forms.
             round.failing = QList<FailingTest>{{u"upload retries three times"_s, u"timed out after 30 s"_s},
                                                {u"upload resumes"_s, std::nullopt}};
             facts.checks = QList<CheckRound>{round};
             extras.facts = facts;
         },
         {}},
        {"task-ready-to-publish",
         [] {
             Job job = withSummary(makeJob(), u"Retries now back off and give up after three tries."_s);
             job.base = u"main"_s;
             job.commits = 2;
             job.finished = at(11, 30);
             return job;
         },
         {},
         {}},
        {"task-publish-confirmation",
         [] {
             Job job = withSummary(makeJob(), u"Retries now back off and give up after three tries."_s);
             job.base = u"main"_s;
             job.commits = 2;
             return job;
         },
         {},
         [](TaskPage &page) {
             // Sets the sentence straight on the page's state. No runner answers here, so a press
             // of the publish button could not bring it.
             page.state()->setAction(
                 u"Push 2 commits to talvo/upload on acme/web and open a pull request into main."_s);
         }},
        {"task-move-panel",
         [] {
             // The hook opens the move panel through the state, with no press of the waiting
             // actions' button.
             Job job = makeJob(Job::Status::queued);
             job.startWhen = QList<StartCondition>();
             return job;
         },
         {},
         [](TaskPage &page) { page.state()->setMoving(true); }},
    };
    // The fixture is new for each screen, so no job or extras carry over from the last one. It is
    // declared before the page and so outlives it, which the page needs because it reads through
    // the fixture's view.
    for (const Screen &screen : screens) {
        FeedViewFixture f;
        const Job job = screen.job();
        f.store.upsertJob(job);
        f.store.edit(FeedArea::settings, [](FeedState &state) { state.settings.accounts = {work(0.85)}; });
        // A screen without this hook stores no entry at all for its job, which is not the same as
        // an entry with nothing set.
        if (screen.extras) {
            RunnerJobExtras extras;
            // The extras carry the job's id and are stored under it too; both must be this job's.
            extras.id = job.id;
            screen.extras(extras);
            f.store.edit(FeedArea::permissions,
                         [&](FeedState &state) { state.permissions.extras.insert(job.id, extras); });
        }
        // Built again for each screen because the page takes the parts by move, which leaves them
        // unfit for a second page.
        TaskPageParts parts;
        parts.signs = true;
        parts.onSession = [] {};
        parts.models = {{u"claude"_s, {u"claude-opus-4-5"_s, u"claude-sonnet-4-5"_s}}};
        TaskPage page(job, f.view(), std::move(parts));
        // The size comes before the hook and the picture, so what the hook opens is laid out in
        // the same 640 by 1000 page.
        page.resize(640, 1000);
        if (screen.then)
            screen.then(page);
        saveScreen(&page, QString::fromLatin1(screen.name));
        // The name is a plain char pointer, and == on two of those would compare addresses; the
        // string views compare the letters.
        if (QLatin1StringView(screen.name) == QLatin1StringView("task-queued")) {
            EXPECT_EQ(page.waitingActions()->reserveLines().size(), 1);
        }
        if (QLatin1StringView(screen.name) == QLatin1StringView("task-running")) {
            QMenu *menu = page.header()->modeMenu()->menu();
            // The menu has not been popped up, so it is given the size its entries ask for before
            // its picture is taken.
            menu->adjustSize();
            saveScreen(menu, u"task-mode-menu"_s);
        }
    }

    // The report view stands apart from the page and takes its document directly, with no store or
    // feed behind it.
    ResearchDocument report;
    report.job = u"j-1"_s;
    report.commit = u"abc1234"_s;
    report.markdown = u"# Upload retries\n\nThree services retry uploads; only one backs off.\n"_s;
    ResearchProposal proposal;
    proposal.index = 1;
    proposal.repo = u"acme/web"_s;
    proposal.title = u"Back off upload retries"_s;
    proposal.body = u"Retry with a growing wait."_s;
    report.proposals = {proposal};
    ReportView view(report, {});
    view.resize(620, 560);
    saveScreen(&view, u"task-report"_s);
}

// The header names the account as the rest of the window does, says "Failed" only for a job
// that failed, and reads the same minute as the timeline under it: one clock, one rounding.
TEST(TaskPageScreensTest, TheHeaderNamesTheAccountAndReadsTheTimelinesMinute)
{
    FeedViewFixture f;
    f.store.edit(FeedArea::settings, [](FeedState &state) { state.settings.accounts = {work(0.5)}; });
    Job job = makeJob(Job::Status::running);
    // 38 minutes and 31 seconds, 2311 seconds in all, is just past the half minute: rounded to the
    // nearest it reads 39m, cut down it would read 38m. Both places below must say 39m.
    job.started = f.now.addSecs(-(38 * 60 + 31));
    f.store.upsertJob(job);
    RunnerJobExtras extras;
    extras.id = job.id;
    JobFacts facts;
    facts.estimate = JobEstimate{600, 900, u"From 12 similar jobs in acme/web"_s, 12, {}};
    extras.facts = facts;
    f.store.edit(FeedArea::permissions, [&](FeedState &state) { state.permissions.extras.insert(job.id, extras); });
    TaskPage page(job, f.view());
    page.resize(640, 900);
    page.show();
    QApplication::processEvents();

    // The middle part is the account's own name, Work, and not the state's label, Max.
    EXPECT_EQ(page.header()->whoLabel()->text(), u"Claude Code · Work · The runner"_s);
    EXPECT_EQ(page.header()->ageLabel()->text(), u"39m"_s);
    // The aside may be absent, so it is asserted before it is read. Only its start is compared,
    // which leaves the words after the minutes free to change.
    const std::optional<QString> aside = page.sections()->timeline()->section()->aside();
    ASSERT_TRUE(aside.has_value());
    EXPECT_TRUE(aside->startsWith(u"39m in"_s)) << aside->toStdString();

    // An interrupted job gives the bare age, and a failed one puts the word before it.
    const struct
    {
        Job::Status status;
        const char *age;
    } ends[] = {{Job::Status::interrupted, "1h 0m ago"}, {Job::Status::failed, "Failed 1h 0m ago"}};
    for (const auto &end : ends) {
        job.status = end.status;
        // The age of an ended job counts from its finish, so 3600 seconds read as 1h 0m.
        job.finished = f.now.addSecs(-3600);
        f.store.upsertJob(job);
        // The same page goes from running to interrupted to failed, so this also checks that the
        // header changes in place.
        page.setJob(job);
        EXPECT_EQ(page.header()->ageLabel()->text(), QString::fromUtf8(end.age));
    }
}

// A page taller than its view scrolls: the column keeps the height its wrapped text needs
// instead of being squeezed into the view, its stage rows drawn over each other.
TEST(TaskPageScreensTest, ATallPageScrollsRatherThanSqueezingItsRows)
{
    FeedViewFixture f;
    const Job job = makeJob(Job::Status::running);
    f.store.upsertJob(job);
    RunnerJobExtras extras;
    extras.id = job.id;
    RunnerPermission permission;
    permission.id = u"p1"_s;
    permission.title = u"Run a command"_s;
    permission.detail = u"git push origin talvo/upload"_s;
    permission.rule = u"Bash(git push:*)"_s;
    // The open permission adds a decision card to the column, which helps make it taller than the
    // 700 pixel page.
    extras.permission = permission;
    f.store.edit(FeedArea::permissions, [&](FeedState &state) { state.permissions.extras.insert(job.id, extras); });
    TaskPage page(job, f.view());
    page.resize(640, 700);
    page.show();
    // Lets the layout passes queued by showing the page run; the heights below mean nothing before
    // that.
    QApplication::processEvents();

    QWidget *content = page.scrollArea()->widget();
    EXPECT_GT(content->height(), page.scrollArea()->viewport()->height()) << "it scrolls";
    // Wrapped text needs more height as the column narrows, so the need is asked for at the width
    // the column really has.
    EXPECT_GE(content->height(), content->heightForWidth(content->width()));
    const QList<StageRowView *> rows = page.findChildren<StageRowView *>();
    // With no rows the loop below would pass without having checked one.
    ASSERT_FALSE(rows.isEmpty());
    for (const StageRowView *row : rows)
        EXPECT_GE(row->height(), row->minimumSizeHint().height()) << row->titleText().toStdString();
}

} // namespace
} // namespace talvo::test
