/*
 * Checks the short facts shown about a task: its age, pull request label, result line, waiting
 * flags, detail rows and the reply to a note. Most tests are tables whose rows start from the
 * fixture's job and apply a small change, so a row states only what matters to it. Times are set
 * relative to one fixed moment, which is also handed to the age function, so the results don't
 * depend on the real clock.
 */
#include "core/records/taskfacts.h"

#include "jobfixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace talvo {
namespace {

using namespace test;
using Tweak = std::function<void(Job &)>;

const QDateTime now = at(12);

TEST(TaskFacts, AgeCountsFromTheStartWhileLiveAndFromTheFinishAfter)
{
    // Below a minute the age is "now", tested before any rounding, or 59 s would read 1m. From
    // there minutes round to the nearest: 2,311 s is 38.5 minutes and reads 39m, 3,569 s is 59.48
    // and reads 59m, 3,599 s rounds up to 60 and so turns into 1h 0m. Only an age counted from a
    // finish gets "ago", and a finish later than the clock reads "now" instead of a negative age.
    const struct
    {
        const char *name;
        Tweak tweak;
        const char *age;
    } cases[] = {
        {"running 59 s", [](Job &j) { j.status = Job::Status::running, j.started = now.addSecs(-59); }, "now"},
        {"running 60 s", [](Job &j) { j.status = Job::Status::running, j.started = now.addSecs(-60); }, "1m"},
        {"running 89 s", [](Job &j) { j.status = Job::Status::running, j.started = now.addSecs(-89); }, "1m"},
        // Minutes round to the nearest, as the timeline's durations do.
        {"running 38 m 31 s", [](Job &j) { j.status = Job::Status::running, j.started = now.addSecs(-2311); }, "39m"},
        {"running 3,569 s", [](Job &j) { j.status = Job::Status::running, j.started = now.addSecs(-3569); }, "59m"},
        {"running 3,599 s", [](Job &j) { j.status = Job::Status::running, j.started = now.addSecs(-3599); }, "1h 0m"},
        {"running 3,600 s", [](Job &j) { j.status = Job::Status::running, j.started = now.addSecs(-3600); }, "1h 0m"},
        {"running without a start counts from its making",
         [](Job &j) { j.status = Job::Status::running, j.created = now.addSecs(-300); }, "5m"},
        // A live job's stale finish (from a run before it was started again) is not its age.
        {"running with an old finish",
         [](Job &j) {
             // The old finish lies two hours back and the new start two minutes, so the expected
             // 2m shows which of them was used.
             j.status = Job::Status::running, j.started = now.addSecs(-120), j.finished = now.addSecs(-7200);
         },
         "2m"},
        {"finished 30 s ago is now, without ago", [](Job &j) { j.finished = now.addSecs(-30); }, "now"},
        {"finished 60 s ago", [](Job &j) { j.finished = now.addSecs(-60); }, "1m ago"},
        {"finished 3,600 s ago", [](Job &j) { j.finished = now.addSecs(-3600); }, "1h 0m ago"},
        {"done without a finish counts from its start",
         [](Job &j) { j.started = now.addSecs(-600), j.finished.reset(); }, "10m"},
        {"a clock behind the finish", [](Job &j) { j.finished = now.addSecs(90); }, "now"},
    };
    for (const auto &c : cases) {
        // Made afresh for each row, so one row's change can't carry over into the next.
        Job job = makeJob();
        c.tweak(job);
        EXPECT_EQ(TaskFacts::ageText(job, now), QString::fromUtf8(c.age)) << c.name;
    }
}

TEST(TaskFacts, PullRequestLabelOnlyForPullRequestsOnGitHubItself)
{
    // The label is the repository's name and the path part after "pull". Empty parts from doubled
    // slashes are skipped, and what follows, such as /files, is ignored. That part need not be a
    // number, so "draft" gives app#draft. The host must be github.com exactly: a subdomain, or a
    // longer name that merely begins with it, gives no label, and neither does an address without
    // a scheme.
    const struct
    {
        std::optional<QString> url;
        std::optional<QString> label;
    } cases[] = {
        {QStringLiteral("https://github.com/acme/app/pull/42"), QStringLiteral("app#42")},
        {QStringLiteral("https://github.com/acme/app/pull/42/files"), QStringLiteral("app#42")},
        {QStringLiteral("https://github.com//acme//app/pull/42"), QStringLiteral("app#42")},
        {QStringLiteral("https://github.com/acme/app/pull/draft"), QStringLiteral("app#draft")},
        {QStringLiteral("https://api.github.com/acme/app/pull/42"), std::nullopt},
        {QStringLiteral("https://github.com.evil.example/acme/app/pull/42"), std::nullopt},
        {QStringLiteral("https://github.com/acme/app/issues/42"), std::nullopt},
        {QStringLiteral("https://github.com/acme/app/pull"), std::nullopt},
        {QStringLiteral("github.com/acme/app/pull/42"), std::nullopt},
        {QStringLiteral("not a url at all"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TaskFacts::pullRequestLabel(c.url), c.label)
            << c.url.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(TaskFacts, ResultLineJoinsCommitsPullRequestAndTime)
{
    const QString pr = QStringLiteral("https://github.com/acme/app/pull/42");
    // Parts that have nothing to say are left out along with their separator, and a line with no
    // parts is nullopt. Zero commits, a time under a minute and a published address that is no
    // pull request all count as nothing to say. A live job has no line, even with commits and a
    // pull request.
    const struct
    {
        const char *name;
        Tweak tweak;
        std::optional<QString> line;
    } cases[] = {
        {"all three",
         [&](Job &j) {
             // The 90 seconds read as 1m because time taken is cut to whole minutes. The age above
             // rounds instead: 37 min 40 s is "Took 37m" here but would be an age of 38m.
             j.commits = 1, j.branch = QStringLiteral("main"), j.published = pr, j.started = now.addSecs(-90),
             j.finished = now;
         },
         QStringLiteral("1 commit on main · app#42 · Took 1m")},
        {"whole minutes, as the task's other elapsed times read",
         [](Job &j) { j.started = now.addSecs(-(37 * 60 + 40)), j.finished = now; }, QStringLiteral("Took 37m")},
        {"plural commits", [](Job &j) { j.commits = 3, j.branch = QStringLiteral("fix-login"); },
         QStringLiteral("3 commits on fix-login")},
        {"a finish under a minute says nothing of the time",
         [](Job &j) { j.started = now.addSecs(-59), j.finished = now; }, std::nullopt},
        {"time counts from the making without a start",
         [](Job &j) { j.created = now.addSecs(-3600), j.finished = now; }, QStringLiteral("Took 1h 0m")},
        {"zero commits and nothing else", [](Job &j) { j.commits = 0; }, std::nullopt},
        {"a published issue is no label",
         [](Job &j) { j.published = QStringLiteral("https://github.com/acme/app/issues/4"); }, std::nullopt},
        {"a live job has none", [&](Job &j) { j.status = Job::Status::running, j.commits = 2, j.published = pr; },
         std::nullopt},
    };
    for (const auto &c : cases) {
        Job job = makeJob();
        c.tweak(job);
        EXPECT_EQ(TaskFacts::resultLine(job), c.line) << c.name;
    }
}

TEST(TaskFacts, HasResultCountsAnyTraceOfOne)
{
    // For most fields being set is enough, whatever the value: zero commits count, and so does a
    // published address that would get no label. The report is the exception, since false counts
    // as none. The first row shows that the fixture's job has no result by itself, although it
    // does have a branch.
    const struct
    {
        const char *name;
        Tweak tweak;
        bool has;
    } cases[] = {
        {"nothing", [](Job &) {}, false},
        {"zero commits are still commits", [](Job &j) { j.commits = 0; }, true},
        {"a summary", [](Job &j) { j.summary = QStringLiteral("Fixed it"); }, true},
        {"a published address", [](Job &j) { j.published = QStringLiteral("https://example.com/x"); }, true},
        {"a pull-request error", [](Job &j) { j.pullRequestError = QStringLiteral("no"); }, true},
        {"dismissed", [](Job &j) { j.dismissed = now; }, true},
        {"a report", [](Job &j) { j.report = true; }, true},
        {"no report", [](Job &j) { j.report = false; }, false},
        {"outgoing actions", [](Job &j) { j.outgoing = QList<Outgoing>{push(QStringLiteral("abc"))}; }, true},
    };
    for (const auto &c : cases) {
        Job job = makeJob();
        c.tweak(job);
        EXPECT_EQ(TaskFacts::hasResult(job), c.has) << c.name;
    }
}

TEST(TaskFacts, WaitingFlags)
{
    Job queued = makeJob(Job::Status::queued);
    EXPECT_EQ(TaskFacts::waitingFlags(queued), (TaskFacts::WaitingFlags{false, false}));
    // The flag depends on whether the list is set, not on whether it holds conditions.
    queued.startWhen = QList<StartCondition>{}; // an empty list is still a schedule
    EXPECT_EQ(TaskFacts::waitingFlags(queued), (TaskFacts::WaitingFlags{true, false}));

    Job running = makeJob(Job::Status::running);
    running.startWhen = QList<StartCondition>{};
    // The list outlives the wait: a job that has started may still carry its conditions but is no
    // longer scheduled.
    EXPECT_FALSE(TaskFacts::waitingFlags(running).scheduled);
}

TEST(TaskFacts, DetailsFallBackToDefaultsInPlainType)
{
    Job job = makeJob();
    const QList<TaskFacts::DetailRow> plain = TaskFacts::details(job, std::nullopt);
    // The last member marks text to be set as code. The branch has it, while the repository and
    // the fallback wordings don't. Mode and "Done when" have no fallback, so without a value their
    // rows are missing altogether.
    const QList<TaskFacts::DetailRow> expected{
        {QStringLiteral("Repository"), QStringLiteral("acme/web"), false},
        {QStringLiteral("Branch"), QStringLiteral("talvo/upload"), true},
        {QStringLiteral("Base"), QStringLiteral("Repository default"), false},
        {QStringLiteral("Model"), QStringLiteral("Account default"), false},
    };
    EXPECT_EQ(plain, expected);

    job.base = QStringLiteral("dev");
    job.check = QStringLiteral("npm test");
    const QList<TaskFacts::DetailRow> full = TaskFacts::details(job, QStringLiteral("acceptEdits"));
    ASSERT_EQ(full.size(), 6);
    // A base that is really set turns to code type, where the fallback in the same row was plain.
    EXPECT_EQ(full.at(2), (TaskFacts::DetailRow{QStringLiteral("Base"), QStringLiteral("dev"), true}));
    // Mode goes between Model and "Done when", so the check's row moves to index 5 when a mode is
    // known.
    EXPECT_EQ(full.at(4), (TaskFacts::DetailRow{QStringLiteral("Mode"), QStringLiteral("Accept edits"), false}));
    EXPECT_EQ(full.at(5), (TaskFacts::DetailRow{QStringLiteral("Done when"), QStringLiteral("npm test passes"), true}));

    // Modes are matched by exact case, and an unknown or empty one loses its row instead of being
    // shown raw. Five rows remain because the job still has its check.
    for (const QString &unknown : {QStringLiteral("AcceptEdits"), QStringLiteral("yolo"), QString()})
        EXPECT_EQ(TaskFacts::details(job, unknown).size(), 5) << unknown.toStdString();
}

TEST(TaskFacts, NoteReplySaysFollowUpOnlyForAFreshFollowUp)
{
    const Job page = makeJob();
    Job followUp = makeJob(Job::Status::queued);
    // The id has to differ from the page's job, because the reply compares the two jobs to tell a
    // follow-up from the job itself.
    followUp.id = QStringLiteral("j-2");
    followUp.followUpOf = page.id;
    followUp.agent = QStringLiteral("codex");
    // The reply names the agent by its display name, the repository by its last part ("web" of
    // acme/web), and the account as passed in.
    EXPECT_EQ(TaskFacts::noteReply(page, followUp, QStringLiteral("Work")),
              QStringLiteral("This one’s finished, so I started a follow-up. Codex has it in web on Work."));

    Job withNotes = followUp;
    // An earlier note means the follow-up had already been started, so the reply is the ordinary
    // one for a job at work.
    withNotes.notes = QList<QString>{QStringLiteral("earlier")};
    EXPECT_EQ(TaskFacts::noteReply(page, withNotes, QStringLiteral("Work")),
              QStringLiteral("Passed to Codex. It’ll pick that up after its current step."));

    Job same = page;
    same.followUpOf = page.id; // the same job is never its own follow-up
    // A second round changes the ending from "after its current step" to "after this round".
    same.rounds = 2;
    EXPECT_EQ(TaskFacts::noteReply(page, same, QStringLiteral("Work")),
              QStringLiteral("Passed to Claude Code. It’ll pick that up after this round."));
}

} // namespace
} // namespace talvo
