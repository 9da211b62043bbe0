/*
 * Builds a Job, with its nested checks and reviews, from one integer: job() is the entry point and
 * calls macCheck() and review(), and all three draw on the small helpers text(), pick(), commit()
 * and at(). Nothing here reads a clock, a random source or changing state, so the same number
 * gives an equal job in each run. Values that refer to one another, such as branch, pull request
 * number and commit hash, agree because the same formula is written out in several places; a
 * formula changed in one place has to be changed in the others.
 */
#pragma once

// A job with every field filled, different for each number, as the benchmarks feed them.

#include "core/records/job.h"

#include <QTimeZone>

#include <cstddef>

namespace talvo::fulljob {

// Texts that vary from job to job, as the runner's do, over the small vocabularies that
// repeat (agents, accounts, repositories).
inline const char *const agents[] = {"claude", "codex", "cursor"};
// Agents and accounts are picked with the same number, and their counts, 3 and 4, share no factor,
// so a pair of the two comes round again only after 12 jobs.
inline const char *const accounts[] = {"acc-work", "acc-spare", "acc-team", "acc-review"};
inline const char *const repos[] = {"brindle/talvo", "brindle/talvid", "brindle/website", "brindle/plexum-sdk",
                                    "brindle/ios-app"};
// An area must not hold a percent sign followed by a digit: job() fills in the area with a first
// arg() and the number with a second, which would then take the marker inside the area.
inline const char *const areas[] = {"settings sheet", "upload queue",  "sign-in flow",    "job list",
                                    "review panel",   "menu bar icon", "transcript view", "cache folder"};

// The format needs a %1 for the number. It is read as Latin-1, byte by byte, so a character
// outside ASCII in a UTF-8 source would come out as several wrong ones; the middle dots in job()
// are written with QStringLiteral instead.
inline QString text(const char *format, int i) { return QString::fromLatin1(format).arg(i); }

inline QString pick(const char *const *list, std::size_t size, int i)
{
    // The cast comes before the modulo, so a negative number wraps to a large unsigned one and the
    // index still stays below size. A size of zero would divide by zero. Number 7 among the 5
    // repositories gives index 2, brindle/website.
    return QString::fromLatin1(list[std::size_t(i) % size]);
}

// Taking the array by reference lets the compiler deduce its length, so the length cannot fall out
// of step with the list.
template<std::size_t N>
inline QString pick(const char *const (&list)[N], int i)
{
    return pick(list, N, i);
}

// A 40-digit commit hash of its own for each (job, salt).
inline QString commit(int i, int salt)
{
    QString hash;
    // Unsigned products wrap by definition, so large numbers are allowed. The final 1 keeps job 0
    // with salt 0 away from zero, which the steps below would never leave: the hash would be all
    // zeros.
    quint64 x = quint64(i) * 0x9E3779B97F4A7C15ULL + quint64(salt) * 0xBF58476D1CE4E5B9ULL + 1;
    while (hash.size() < 40) {
        // A multiplication carries changes only towards the higher bits, so the upper bits are
        // folded down first to reach the lower digits too.
        x ^= x >> 31;
        x *= 0x94D049BB133111EBULL;
        // number() drops leading zeros; the padding keeps each round at 16 digits. Three rounds
        // give 48, of which 40 are returned.
        hash += QString::number(x, 16).rightJustified(16, u'0');
    }
    return hash.left(40);
}

// Each job starts 97 seconds after the one before, and minutes counts on from there. Job 10 at
// minute 5 is 970 + 300 = 1270 seconds after the fixed start, at 09:21:10 UTC.
inline QDateTime at(int i, int minutes)
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()).addSecs(qint64(i) * 97 + minutes * 60);
}

// The salt tells several checks of one job apart: job() passes 4, 9 and 10. It changes the id,
// head, check run and comment; the other values, except the kind, stay equal.
inline MacCheck macCheck(int i, int salt, MacCheck::Kind kind)
{
    MacCheck check;
    // The added 40 takes the id from another hash than head below; with the bare salt it would be
    // the first 8 digits of head.
    check.id = commit(i, salt + 40).left(8);
    // Job, repository, pull request, branch and base repeat the formulas in job(), so the check
    // points at the very job that holds it.
    check.job = text("j-%1", i);
    check.repo = pick(repos, i);
    check.pr = 400 + i;
    check.branch = text("talvo/job-%1", i);
    check.base = QStringLiteral("dev");
    check.head = commit(i, salt);
    check.round = 1 + i % 3;
    check.state = MacCheck::State::failed;
    check.created = at(i, 5);
    check.started = at(i, 6);
    check.finished = at(i, 18);
    check.mac = i % 2 ? QStringLiteral("Studio") : QStringLiteral("Build Mini");
    check.steps = QList<MacCheck::Step>{
        {QStringLiteral("build"), true, 200 + i % 300, std::nullopt, std::nullopt, QStringLiteral("iOS 18.2"),
         QList<QString>{}},
        {QStringLiteral("test"), false, 300 + i % 400,
         QList<MacCheck::FailingTest>{{text("SettingsTests.testCase%1", i % 97),
                                       text("XCTAssertEqual failed: (\"%1\") is not equal to (\"0\")", i)}},
         true, QStringLiteral("iOS 18.2"),
         QList<QString>{text("Sources/App/View%1.swift:12: error: cannot find 'x'", i % 50)}},
    };
    // The same i % 97 as in the failing test above and in job.check, so all three name one test:
    // testCase3 for job 100.
    check.failures = QList<QString>{text("SettingsTests.testCase%1", i % 97)};
    check.checkRun = text("cr-%1", 90000 + i * 3 + salt);
    check.comment = text("ic-%1", 55000 + i * 3 + salt);
    check.postError = text("GitHub answered 502 for check %1.", i);
    check.problem = QStringLiteral("The simulator did not boot.");
    check.handedOff = false;
    check.tries = 1;
    check.transient = false;
    check.kind = kind;
    check.finalCheck = at(i, 19);
    check.agentAsked = at(i, 20);
    return check;
}

// The salt picks the reviewer. job() passes 0, 1 and 2, which for job 4 gives codex on acc-work,
// cursor on acc-spare and claude on acc-team; salt 0 is the job's own agent and account.
inline Review review(int i, int salt, Review::Verdict verdict)
{
    // The values go in by position and must follow the order of Review's members; two texts
    // swapped would still compile. Each job has room for three ids: job 5 uses cr-70015 to
    // cr-70017 and job 6 goes on at cr-70018, so a salt of 3 would repeat an id of the next job.
    return Review{verdict,
                  text("j-%1", i),
                  pick(agents, i + salt),
                  pick(accounts, i + salt),
                  false,
                  1 + i % 3,
                  2,
                  at(i, 10 + salt),
                  text("cr-%1", 70000 + i * 3 + salt),
                  text("ic-%1", 60000 + i * 3 + salt),
                  text("GitHub answered 502 while posting review %1.", i),
                  text("talvo/job-%1", i),
                  QList<QString>{text("The guard in %1 hides a second real close.", i)},
                  QList<QString>{text("No test covers the crash from report %1.", i)},
                  false,
                  true,
                  QList<QString>{text("Rename the handler touched by job %1.", i)},
                  text("https://github.com/brindle/talvo/issues/%1", 1000 + i),
                  true};
}

// The result is full rather than plausible: the job is done and yet waiting, stalled and asking
// for a permission, so code that branches on these fields meets them all at once.
inline Job job(int i)
{
    using C = StartCondition;
    const QString area = pick(areas, i);
    Job job;
    job.id = text("j-%1", i);
    job.request = QStringLiteral("Fix the crash when the %1 closes twice (report %2)\nIt happens on the second close, "
                                 "after the window was moved to another screen.")
                      .arg(area)
                      .arg(i);
    job.agent = pick(agents, i);
    job.account = pick(accounts, i);
    job.repo = pick(repos, i);
    job.branch = text("talvo/job-%1", i);
    job.base = QStringLiteral("dev");
    job.pr = 400 + i;
    job.kind = Plan::Kind::fix;
    job.task = QStringLiteral("Find why closing the %1 twice crashes (report %2) and fix it.").arg(area).arg(i);
    job.title = QStringLiteral("Double close of the %1, report %2").arg(area).arg(i);
    job.status = Job::Status::done;
    job.step = text("Publishing %1 commits", 1 + i % 4);
    job.summary = QStringLiteral("Guarded the %1 close handler against a second call (job %2).").arg(area).arg(i);
    job.session = commit(i, 1).left(26);
    job.created = at(i, 0);
    job.started = at(i, 1);
    job.finished = at(i, 30);
    job.commits = 3;
    job.published = text("https://github.com/brindle/talvo/pull/%1", 400 + i);
    job.pushed = 2;
    job.publishError = text("The secret scan found a token in config/dev-%1.env.", i);
    job.summaries = QList<QString>{text("First round: reproduced the crash of report %1.", i),
                                   text("Second round: added the guard and test %1.", i)};
    job.issue = 300 + i;
    // 401 + i is the pull request of job i + 1. reviewOf, followUpOf, waiting and startWhen name
    // that next job as well, so the last of a run of consecutive jobs refers to one beyond it.
    job.fromPR = 401 + i;
    job.rounds = 3;
    job.round = 2;
    job.check = text("swift test --filter SettingsTests/testCase%1", i % 97);
    job.model = i % 2 ? QStringLiteral("claude-opus") : QStringLiteral("gpt-codex");
    job.complexity = Plan::Complexity::complex;
    job.effort = QStringLiteral("high");
    job.report = true;
    job.reads =
        QList<QString>{text("Sources/Settings/View%1.swift", i % 50), text("Tests/SettingsTests%1.swift", i % 20)};
    // The keys are built like the two entries of reads, so each file read has its commit. Job 73
    // has View23.swift and SettingsTests13.swift.
    job.readCommits = QMap<QString, QString>{{text("Sources/Settings/View%1.swift", i % 50), commit(i, 2).left(7)},
                                             {text("Tests/SettingsTests%1.swift", i % 20), commit(i, 3).left(7)}};
    job.notes = QList<QString>{text("Keep the public API of module %1 unchanged.", i % 12),
                               text("Add a regression test for report %1.", i)};
    job.phase = JobStage::ID::review;
    job.publishStep = PublishStep::pullRequest;
    // commit(i, 4) returns in the push under outgoing, in xcodeCloud and as the head of macCheck,
    // so all of them name one commit. The other salts used directly in this function occur once
    // each.
    job.pullRequest = PullRequestStatus{PullRequestStatus::State::open,
                                        PullRequestStatus::Review::changesRequested,
                                        QStringLiteral("dev"),
                                        at(i, 40),
                                        at(i, 35),
                                        commit(i, 4)};
    job.pullRequestError = text("GitHub refused to edit pull request %1: the branch is protected.", 400 + i);
    job.dismissed = at(i, 50);
    job.reviewing = text("review-%1", i);
    job.review = review(i, 0, Review::Verdict::changesRequested);
    job.reviewError = text("The review agent ran out of time on job %1.", i);
    job.securityReviewRequired = true;
    job.securityReviewing = text("sec-%1", i);
    job.securityReview = review(i, 1, Review::Verdict::approved);
    job.securityReviewError = text("The security policy of job %1 could not be read.", i);
    job.generalReview = review(i, 2, Review::Verdict::approved);
    job.reviewCapacityRetries = 1;
    job.extraReviews = 2;
    job.reviewOf = text("j-%1", i + 1);
    job.securityReviewJob = false;
    job.files = QList<QString>{text("Sources/Settings/View%1.swift", i % 50)};
    job.lead = text("lead-%1", i % 7);
    // Integer division puts 50 neighbouring jobs into one batch, while the lead changes from job
    // to job: job 120 gets batch-2 and lead-1.
    job.batch = text("batch-%1", i / 50);
    job.build = text("build-%1", 7000 + i);
    job.buildSettled = at(i, 15);
    job.claim = commit(i, 5).left(12);
    // The entries fall one and two minutes after finished and differ in shape: the push carries a
    // hash and a branch, the pull request its number and no branch.
    job.outgoing = QList<Outgoing>{
        {{QStringLiteral("push")}, job.repo, commit(i, 4), job.branch, at(i, 31)},
        {{QStringLiteral("pullRequest")}, job.repo, text("#%1", 400 + i), std::nullopt, at(i, 32)},
    };
    job.attachments = QList<QString>{text("screenshot-%1.png", i)};
    job.systemAttachments = QList<QString>{text("crash-report-%1.txt", i)};
    job.startCommit = commit(i, 6);
    job.firstSwiftBuildSeconds = 200 + i % 300;
    job.limit = QStringLiteral("five-hour");
    job.question = Plan::Question{
        QStringLiteral("Should the fix of report %1 also cover the onboarding sheet?").arg(i),
        {QStringLiteral("Yes, both sheets"), QStringLiteral("Only this one")},
        QList<QString>{text("The same bug may be in %1 other places", i % 9), QStringLiteral("Smaller change")},
        1,
        text("Guard both close handlers of job %1.", i)};
    job.xcodeCloud = XcodeCloud{commit(i, 4),
                                XcodeCloud::State::failed,
                                text("%1 tests failed on iOS 18.", 1 + i % 5),
                                false,
                                at(i, 45),
                                1,
                                false,
                                QStringLiteral("The workflow needs a signing certificate."),
                                0};
    job.xcodeCloudError = text("App Store Connect answered 401 for build %1.", 7000 + i);
    job.macCheck = macCheck(i, 4, MacCheck::Kind::merge);
    job.mergeError = text("Pull request %1 has conflicts with dev.", 400 + i);
    job.rebasedOnto = commit(i, 7).left(7);
    job.rebases = QList<QDateTime>{at(i, 20), at(i, 25)};
    job.rebasedFrom = commit(i, 8).left(7);
    job.appleCheck = macCheck(i, 9, MacCheck::Kind::apple);
    job.appleRan = macCheck(i, 10, MacCheck::Kind::apple);
    job.connectionUses = QList<ConnectionUse>{
        {job.id, QStringLiteral("linear"), QStringLiteral("search_issues"), ConnectionUse::Access::read, true,
         QStringLiteral("linear-token"), QStringLiteral("api.linear.app"), at(i, 3)},
        {job.id, QStringLiteral("sentry"), QStringLiteral("resolve_issue"), ConnectionUse::Access::write, false,
         QStringLiteral("sentry-token"), QStringLiteral("sentry.io"), at(i, 4)},
    };
    job.plexum = PlexumUse{true,
                           {{QStringLiteral("plexum_search"), i % 9}, {QStringLiteral("plexum_stamp"), 1}},
                           QList<qint64>{1, 2},
                           false,
                           PlexumUse::Stamps{3, 2, {commit(i, 11).left(10), commit(i, 12).left(10)}},
                           QStringLiteral("talvo-bot")};
    // The second move undoes the first, so the job ends on the agent and account set above. Job 0
    // goes from claude on acc-work to codex on acc-spare and back.
    job.moves = QList<Job::Move>{
        {pick(agents, i) + QStringLiteral(" · ") + pick(accounts, i),
         pick(agents, i + 1) + QStringLiteral(" · ") + pick(accounts, i + 1), QStringLiteral("Usage limit reached"),
         at(i, 8)},
        {pick(agents, i + 1) + QStringLiteral(" · ") + pick(accounts, i + 1),
         pick(agents, i) + QStringLiteral(" · ") + pick(accounts, i), std::nullopt, at(i, 12)},
    };
    job.waiting = Job::Waiting{Job::Waiting::Kind::job, text("Waiting for j-%1 to finish", i + 1), text("j-%1", i + 1),
                               QList<QString>{text("Sources/Settings/View%1.swift", i % 50)}};
    job.followUpOf = text("j-%1", i + 1);
    job.reason = text("The runner restarted while job %1 ran.", i);
    job.nextStep = QStringLiteral("Retry the job.");
    job.resumesAt = at(i, 300);
    job.stalled = Job::Stalled{text("No progress for %1 minutes", 20 + i % 30),
                               text("The build of job %1 hangs on code signing.", i)};
    // Five conditions of five different case types, so code that handles them by type has to go
    // through five branches.
    job.startWhen = QList<StartCondition>{
        {C::JobCase{text("j-%1", i + 1), C::JobState::merged}},
        {C::PullRequestCase{401 + i, C::PullRequestState::closed}},
        {C::WindowCase{pick(accounts, i), C::Window::fiveHour, 0.5}},
        {C::RoomCase{pick(agents, i + 2)}},
        {C::AtCase{at(i, 600)}},
    };
    job.mode = PermissionMode::acceptEdits;
    job.permission = Permission{text("perm-%1", i),
                                QStringLiteral("Bash"),
                                text("Run test case %1", i % 97),
                                text("swift test --filter SettingsTests/testCase%1", i % 97),
                                QStringLiteral("Bash(swift test:*)"),
                                QStringLiteral("Always allow swift test in this repository"),
                                Permission::Asked{text("May I run test case %1?", i % 97)}};
    return job;
}

} // namespace talvo::fulljob
