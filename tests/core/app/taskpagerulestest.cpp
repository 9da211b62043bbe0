/*
 * Checks the rules that turn a job, the runner's extras and the accounts into what a task's page
 * shows, from the header and the waiting actions to the failed card and the publish button. Each
 * rule is a plain function with its state in the arguments, so the tests need no window. They
 * start from makeJob(), change a few fields and compare the texts, options and flags that come
 * back. Some tests change one job step by step, so the order of their lines matters.
 */
#include "core/app/taskpagerules.h"

#include "core/records/jobfixture.h"

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// week is the used part of the week as a fraction, so 0.8 stands for 80%. signedIn defaults to
// true, which makes an account available unless a test says otherwise.
AccountState account(const QString &id, const QString &agent, std::optional<double> week,
                     std::optional<bool> signedIn = true)
{
    AccountState state;
    state.account = Account{id, agent, u"Name "_s + id, u"me"_s, std::nullopt};
    state.sevenDay = week;
    state.runnerSignedIn = signedIn;
    state.label = u"Max"_s;
    return state;
}

TEST(TaskPageRulesTest, Header)
{
    struct Case
    {
        const char *name;
        Job job;
        // The raw text; menu is the value it must turn into, or nullopt where the page offers no
        // mode.
        std::optional<QString> mode; // in the extras
        QString place;
        QString whoWhere;
        std::optional<RunnerMode> menu;
        QStringList lines;
        // True only for a failure that is still open: the dismissed one and the interrupted job
        // both expect false.
        bool failedAge;
    };
    Job waiting = makeJob(Job::Status::queued);
    // The reason starts in lower case here, and the header's line expects it with a capital.
    waiting.waiting = JobWaiting{JobWaiting::Kind::job, u"behind another job"_s, std::nullopt, std::nullopt};
    Job unknownAgent = makeJob(Job::Status::running);
    // This agent has no display name, so its id is shown. With account and place empty too,
    // nothing else remains of "agent · account · place", and no separator may be left over.
    unknownAgent.agent = u"gemini"_s;
    unknownAgent.account.clear();
    Job failed = makeJob(Job::Status::failed);
    Job dismissed = failed;
    // Set on a copy, so failed stays open and the two rows differ in this one field.
    dismissed.dismissed = at(10);
    Job interrupted = makeJob(Job::Status::interrupted);
    const QList<Case> cases = {
        {"a queued job says why it waits",
         waiting,
         u"plan"_s,
         u"This computer"_s,
         u"Claude Code · acc-work · This computer"_s,
         RunnerMode::plan,
         {u"Behind another job"_s},
         false},
        {"an unknown agent by its id; empty parts left out",
         unknownAgent,
         u"nonsense"_s,
         QString(),
         u"gemini"_s,
         std::nullopt,
         {},
         false},
        {"a done job has no mode menu",
         makeJob(),
         u"ask"_s,
         u"studio"_s,
         u"Claude Code · acc-work · studio"_s,
         std::nullopt,
         {},
         false},
        {"an open failure",
         failed,
         std::nullopt,
         u"studio"_s,
         u"Claude Code · acc-work · studio"_s,
         std::nullopt,
         {},
         true},
        {"an interrupted job did not fail",
         interrupted,
         std::nullopt,
         u"studio"_s,
         u"Claude Code · acc-work · studio"_s,
         std::nullopt,
         {},
         false},
        {"a dismissed failure",
         dismissed,
         std::nullopt,
         u"studio"_s,
         u"Claude Code · acc-work · studio"_s,
         std::nullopt,
         {},
         false},
    };
    for (const Case &c : cases) {
        RunnerJobExtras extras;
        // The menu is missing for different reasons: no mode at all, a text that is no mode, or a
        // job that is done.
        extras.mode = c.mode;
        const TaskPageRules::Header header = TaskPageRules::header(c.job, extras, c.place, std::nullopt, true);
        EXPECT_EQ(header.whoWhere, c.whoWhere) << c.name;
        EXPECT_EQ(header.mode, c.menu) << c.name;
        EXPECT_EQ(header.lines, c.lines) << c.name;
        EXPECT_EQ(header.failedAge, c.failedAge) << c.name;
    }
    // Without extras there is no menu, routine or clash line.
    EXPECT_FALSE(TaskPageRules::header(waiting, std::nullopt, u"x"_s, std::nullopt, true).mode);
}

TEST(TaskPageRulesTest, WaitingActions)
{
    const QDateTime now = at(12);
    Job held = makeJob(Job::Status::queued);
    held.startWhen = QList<StartCondition>(); // an empty list counts
    // Both accounts are named in the wait, so what sorts them is how much of the week each has
    // used.
    held.waiting = JobWaiting{JobWaiting::Kind::cap, u"reserved"_s, std::nullopt, QList<QString>{u"a"_s, u"b"_s}};
    const QList<AccountState> accounts = {account(u"a"_s, u"claude"_s, 0.8), account(u"b"_s, u"claude"_s, 0.95)};

    const TaskPageRules::Waiting waiting = TaskPageRules::waiting(held, true, false, accounts, true, now);
    EXPECT_TRUE(waiting.startNow);
    ASSERT_EQ(waiting.accounts.size(), 1) << "80% is offered, 95% is not";
    EXPECT_EQ(waiting.accounts.constFirst().account.id, u"a"_s);

    Job unconditional = held;
    // Two things change against the first call: there is no start condition, and the second
    // argument is false. Together they leave nothing to offer, though the same accounts come in.
    unconditional.startWhen.reset();
    EXPECT_TRUE(TaskPageRules::waiting(unconditional, false, false, accounts, true, now).accounts.isEmpty());
    // A review that needs nothing shows nothing.
    EXPECT_FALSE(TaskPageRules::waiting(makeJob(Job::Status::running), false, false, {}, false, now).shown());
}

TEST(TaskPageRulesTest, MovePanel)
{
    Job job = makeJob(Job::Status::running);
    // One account for each outcome: offered with a warning, left out because it is signed out, and
    // left out of the claude panel because it belongs to codex.
    const QList<AccountState> accounts = {
        account(u"a"_s, u"claude"_s, 0.8),
        account(u"out"_s, u"claude"_s, 0.1, false),
        account(u"c"_s, u"codex"_s, 0.1),
    };
    // The model list has two fixed rows plus one for each name here: 2 + 0 for claude, 2 + 1 for
    // codex.
    const QMap<QString, QStringList> models = {{u"codex"_s, {u"gpt-5"_s}}};

    // The last argument is the choice so far: agent, account, model. Without an account the first
    // row counts as selected.
    TaskPageRules::Move panel = TaskPageRules::move(job, accounts, models, {u"claude"_s, {}, {}});
    ASSERT_EQ(panel.accounts.size(), 2) << "a signed-out account cannot take the job and is left out";
    EXPECT_EQ(panel.accounts.at(0).label, u"Keep its account"_s);
    EXPECT_TRUE(panel.accounts.at(0).selected);
    EXPECT_TRUE(panel.accounts.at(1).warning) << "80% of the week warns";
    EXPECT_EQ(panel.models.size(), 2) << "Claude has no models of its own here";
    EXPECT_EQ(panel.consequence, u"Its agent stops, and the round starts over there with the work so far."_s);

    // Another agent can't keep the job's account, so the first row offers the least busy one
    // instead. Choosing "c" selects the account's own row, and "default" the second of the fixed
    // model rows.
    panel = TaskPageRules::move(job, accounts, models, {u"codex"_s, u"c"_s, u"default"_s});
    EXPECT_EQ(panel.accounts.at(0).label, u"Least busy with room"_s);
    EXPECT_FALSE(panel.accounts.at(0).selected);
    EXPECT_TRUE(panel.accounts.at(1).selected);
    // An assertion, because at(1) below needs that row to exist.
    ASSERT_EQ(panel.models.size(), 3);
    EXPECT_TRUE(panel.models.at(1).selected);
    // A stopped job has no agent at work that a move could stop, so the text tells when the move
    // takes effect instead.
    job.status = Job::Status::stopped;
    EXPECT_EQ(TaskPageRules::move(job, accounts, models, {u"codex"_s, {}, {}}).consequence,
              u"Its next round runs there: tell it something, or Try again."_s);
}

TEST(TaskPageRulesTest, SectionsAndTheFailedCard)
{
    Job running = makeJob(Job::Status::running);
    // While the job runs, a summary alone doesn't make a result; the published link set below
    // does.
    running.summary = u"Halfway"_s;
    EXPECT_FALSE(TaskPageRules::sections(running, std::nullopt, false, true, false).result);
    running.published = u"https://github.com/acme/web/pull/1"_s;
    EXPECT_TRUE(TaskPageRules::sections(running, std::nullopt, false, true, false).result);

    Job failed = makeJob(Job::Status::failed);
    // The empty first line is skipped: the title is the first line with text, and the rest goes
    // under it.
    failed.summary = u"\nTests failed\nThree of them."_s;
    EXPECT_FALSE(TaskPageRules::sections(failed, std::nullopt, false, true, false).result)
        << "the failed card stands in for the result";
    // Only the third argument differs from the call above; with it the same failed job shows its
    // result.
    EXPECT_TRUE(TaskPageRules::sections(failed, std::nullopt, true, true, false).result);

    const CardSpec card = TaskPageRules::failedCard(failed, std::nullopt, false);
    EXPECT_EQ(card.title, u"Tests failed"_s);
    EXPECT_EQ(card.happened, u"Three of them."_s);
    QStringList answers;
    for (const CardOption &option : card.options)
        answers.append(option.answer);
    EXPECT_EQ(answers, QStringList({u"round"_s, u"dismiss"_s}));

    // The runner's reason: the title without a summary, what happened beside a one-line one,
    // never "Failed" under the kind "Failed".
    const struct
    {
        // The rows settle which text goes where. The title is the summary's first line, else the
        // reason, else the plain "Failed". Under it goes the rest of the summary, else the reason,
        // but not a reason that the title already says.
        const char *summary;
        std::optional<QString> reason;
        const char *title;
        std::optional<QString> happened;
    } reasons[] = {
        {"", u"The agent's account ran out of usage."_s, "The agent's account ran out of usage.", std::nullopt},
        {"Tests failed", u"Three checks failed."_s, "Tests failed", u"Three checks failed."_s},
        {"Tests failed\nThree of them.", u"Checks failed."_s, "Tests failed", u"Three of them."_s},
        {"Tests failed", u"Tests failed"_s, "Tests failed", std::nullopt},
        {"", std::nullopt, "Failed", std::nullopt},
    };
    for (const auto &c : reasons) {
        SCOPED_TRACE(c.summary);
        Job withReason = makeJob(Job::Status::failed);
        withReason.summary = QString::fromUtf8(c.summary);
        withReason.reason = c.reason;
        const CardSpec reasoned = TaskPageRules::failedCard(withReason, std::nullopt, true);
        EXPECT_EQ(reasoned.title, QString::fromUtf8(c.title));
        EXPECT_EQ(reasoned.happened, c.happened);
    }

    Job one = makeJob();
    // One commit takes the singular, and zero gives no line at all.
    one.commits = 1;
    EXPECT_EQ(TaskPageRules::commitLine(one), u"1 commit on talvo/upload"_s);
    one.commits = 0;
    EXPECT_FALSE(TaskPageRules::commitLine(one));
}

TEST(TaskPageRulesTest, Publishing)
{
    using Face = TaskPageRules::Publish::Face;
    Job job = makeJob();
    job.publishError = u"Push refused."_s;
    // With false as the second argument the phone face is shown, even when a label is passed in.
    EXPECT_EQ(TaskPageRules::publish(job, false, u"Push"_s, false).face, Face::phone);
    EXPECT_EQ(TaskPageRules::publish(job, false, std::nullopt, false).error, u"Push refused."_s);
    EXPECT_EQ(TaskPageRules::publish(job, true, std::nullopt, false).button, u"Publish"_s);
    // From here on the job has a link, which turns "Publish" into "Publish the new commits".
    job.published = u"https://github.com/acme/web/pull/1"_s;
    EXPECT_EQ(TaskPageRules::publish(job, true, std::nullopt, false).button, u"Publish the new commits"_s);
    // The last argument marks publishing as under way. That text wins over both the label passed
    // in and the link set above.
    EXPECT_EQ(TaskPageRules::publish(job, true, u"Push"_s, true).button, u"Publishing…"_s);
}

} // namespace
} // namespace talvo::test
