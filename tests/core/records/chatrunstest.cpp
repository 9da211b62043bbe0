// The layout rules of a conversation: runs of turns, the jobs of the conversation and of
// each turn, follow-ups, card titles, date lines, chip lines and the message check.

#include "core/records/conversation/chatruns.h"
#include "core/records/job.h"

#include "apitesting.h"
#include "jobfixture.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using Who = Turn::Who;

QString chatText(const char *text) { return QString::fromUtf8(text); }

// Leaving jobs out gives a turn with no list at all, which is how the user's turns are built here.
Turn turn(const char *id, QDateTime date, Who who = Who::user, std::optional<QList<QString>> jobs = std::nullopt)
{
    Turn t;
    t.id = chatText(id);
    t.date = std::move(date);
    t.who = who;
    t.jobs = std::move(jobs);
    return t;
}

// Starts from the shared fixture and sets only what the tests of order and ancestry depend on;
// jobs made without a date share one creation time.
Job job(const char *id, QDateTime created = test::at(9), std::optional<QString> followUpOf = std::nullopt)
{
    Job j = test::makeJob();
    j.id = chatText(id);
    j.created = std::move(created);
    j.followUpOf = std::move(followUpOf);
    return j;
}

std::string ids(const QList<Job> &jobs)
{
    QStringList list;
    for (const Job &j : jobs)
        list.append(j.id);
    return list.join(u',').toStdString();
}

// "c" for a row that continues its run, "e" for one that ends it, "-" for neither.
std::string shape(const QList<ChatRuns::Row> &rows)
{
    std::string out;
    for (const auto &row : rows) {
        if (!row.continues && !row.endsRun)
            out += '-';
        // A row can be both, so the last turn of a longer run prints "ce". A turn alone in its run
        // prints "e", and the first of several prints "-".
        out += std::string(row.continues ? "c" : "") + (row.endsRun ? "e" : "") + ' ';
    }
    return out;
}

TEST(ChatRuns, Rows)
{
    // A run breaks when the speaker changes or when an hour or more has passed: 3600 seconds split
    // it and 3599 do not. Adding 6300 seconds gives 11:45, which is 75 minutes after the turn at
    // 10:30. A turn dated before the one ahead of it gives a negative gap and stays in the run.
    const QDateTime ten = test::at(10);
    const struct
    {
        const char *name;
        QList<Turn> turns;
        const char *expected;
    } cases[] = {
        {"none", {}, ""},
        {"user at 10:00, 10:30, 11:45",
         {turn("a", ten), turn("b", ten.addSecs(1800)), turn("c", ten.addSecs(6300))},
         "- ce e "},
        {"a reply within a minute", {turn("a", ten), turn("b", ten.addSecs(50), Who::talvo)}, "e e "},
        {"exactly an hour apart", {turn("a", ten), turn("b", ten.addSecs(3600))}, "e e "},
        {"a second under an hour", {turn("a", ten), turn("b", ten.addSecs(3599))}, "- ce "},
        {"dated before its predecessor", {turn("a", ten), turn("b", ten.addSecs(-7200))}, "- ce "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shape(ChatRuns::rows(c.turns)), c.expected) << c.name;

    const QList<Turn> one{turn("a", ten)};
    EXPECT_EQ(ChatRuns::rows(one).at(0).turn, one.at(0));
}

TEST(ChatRuns, JobsOfTheConversationAndOfEachTurn)
{
    const Turn asked = turn("u1", test::at(10));
    // Lists "gone", for which there is no job, to show which of the two functions below cares
    // about that.
    const Turn replied =
        turn("r1", test::at(10, 1), Who::talvo, QList<QString>{chatText("listed"), chatText("gone"), chatText("j2")});
    const Turn ended = turn("r0", test::at(9), Who::talvo, QList<QString>{chatText("old")});
    const QList<Turn> turns{ended, asked, replied};
    const QList<Job> jobs{job("late", test::at(10, 5)),
                          job("early", test::at(10, 1)),
                          job("listed"),
                          job("j2"),
                          job("other"),
                          job("old")};
    // Gives the turn that started a job. "other" belongs to the reply, while "j2" and "old" belong
    // to no turn and can only be found through a turn's own list.
    const ChatRuns::TurnOf turnOf = [](const Job &j) -> std::optional<QString> {
        if (j.id == u"late" || j.id == u"early" || j.id == u"listed")
            return QStringLiteral("u1");
        if (j.id == u"other")
            return QStringLiteral("r1");
        return std::nullopt;
    };

    // The set joins the ids listed by turns that have not ended with the jobs started by the
    // user's turn. "gone" stays in because listed ids are taken as they are, without looking for a
    // job.
    EXPECT_EQ(
        ChatRuns::jobsOfThread(turns, jobs, turnOf, {chatText("r0")}),
        (QSet<QString>{chatText("listed"), chatText("gone"), chatText("j2"), chatText("late"), chatText("early")}))
        << "an ended turn's jobs and jobs started by a reply are not the conversation's";

    // "early" was created at 10:01 and "late" at 10:05, the reverse of their order in jobs.
    // "listed" also names u1 as its turn, but it belongs to the reply that lists it, so it is not
    // shown twice.
    EXPECT_EQ(ids(ChatRuns::jobsFor(asked, turns, jobs, turnOf)), "early,late")
        << "started jobs oldest first, without the one another turn lists";
    // A turn with its own list shows that list in its own order; "other" is not added, although
    // turnOf names this turn.
    EXPECT_EQ(ids(ChatRuns::jobsFor(replied, turns, jobs, turnOf)), "listed,j2") << "an id without a job is skipped";
}

TEST(ChatRuns, FollowUpChainsEndAtACycle)
{
    // Both "b" and "c" follow "a", "d" follows "c", and "a" follows "d", which closes the circle.
    // "self" follows itself.
    const QList<Job> jobs{job("b", test::at(11), chatText("a")), job("c", test::at(10), chatText("a")),
                          job("d", test::at(12), chatText("c")), job("a", test::at(9), chatText("d")),
                          job("self", test::at(9), chatText("self"))};
    // Direct follow-ups only, by creation time: "c" at 10:00 comes before "b" at 11:00, although
    // the list has them the other way round.
    EXPECT_EQ(ids(ChatRuns::followUps(chatText("a"), jobs)), "c,b");
    // The walk takes "c", then its follow-up "d", whose own follow-up is the starting job, so it
    // turns back and takes "b".
    EXPECT_EQ(ids(ChatRuns::followUpChain(chatText("a"), jobs, {})), "c,d,b") << "depth first, and a stops the cycle";
    // The last argument holds ids to treat as already visited. Skipping "c" also skips "d", which
    // is reached only through it.
    EXPECT_EQ(ids(ChatRuns::followUpChain(chatText("a"), jobs, {chatText("c")})), "b");
    // The starting job counts as visited from the outset, so it cannot appear in its own chain.
    EXPECT_EQ(ids(ChatRuns::followUpChain(chatText("self"), jobs, {})), "");
}

TEST(ChatRuns, PromptTitles)
{
    const struct
    {
        const char *kind;
        // Matters only for "question"; an "agentQuestion" keeps its title even with a plan. Kinds
        // are compared with their case, and an unknown or empty one is titled "Failed".
        bool hasPlan;
        const char *title;
    } cases[] = {
        {"question", true, "Plan"},
        {"question", false, "Question"},
        {"agentQuestion", true, "Question"},
        {"github", false, "Start it?"},
        {"confirm", false, "Confirm it?"},
        {"host_approval", false, "Approve on GitHub?"},
        {"Question", false, "Failed"},
        {"failed", false, "Failed"},
        {"", false, "Failed"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChatRuns::promptTitle(chatText(c.kind), c.hasPlan), chatText(c.title)) << c.kind;
}

TEST(ChatRuns, DateHeaders)
{
    // A fixed locale keeps the day names and the 12-hour clock independent of the machine running
    // the test.
    const QLocale us(QStringLiteral("en_US"));
    const QDateTime now = test::utc(2026, 3, 10, 15, 0); // a Tuesday
    const auto header = [&](const QDateTime &date, const QTimeZone &zone = QTimeZone::utc()) {
        // Newer locale data puts a narrow no-break space before AM and PM where older data has a
        // plain one. Replacing it lets the same expectations hold with either.
        return ChatRuns::dateHeader(date, now, us, zone).replace(QChar(0x202f), u' ');
    };
    EXPECT_EQ(header(test::utc(2026, 3, 10, 9, 5)), QStringLiteral("9:05 AM"));
    // Five days and 23 hours before now is Wednesday, March 4, at 4 PM. The weekday is still used
    // although the calendar dates are six days apart, so the limit goes by elapsed time; at
    // exactly six days, in the next line, the date takes over.
    EXPECT_EQ(header(now.addSecs(-(5 * 86400 + 23 * 3600))), QStringLiteral("Wed 4:00 PM"));
    EXPECT_EQ(header(now.addSecs(-6 * 86400)), QStringLiteral("Mar 4, 3:00 PM"));
    // Dates ahead of now get a weekday in the same way.
    EXPECT_EQ(header(now.addDays(5)), QStringLiteral("Sun 3:00 PM"));
    // Days are counted in the zone: in Tokyo, now is already midnight of the next day.
    const QTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(header(test::utc(2026, 3, 10, 14, 0)), QStringLiteral("2:00 PM"));
    // The same instant as in the line above, but in Tokyo it is 11 PM on Tuesday while now is
    // already Wednesday, so the time alone would mislead.
    EXPECT_EQ(header(test::utc(2026, 3, 10, 14, 0), tokyo), QStringLiteral("Tue 11:00 PM"));
    // Both instants fall on March 10 in UTC. In Tokyo the date is 1 AM on Wednesday and now is 11
    // PM on Tuesday, so a weekday is needed for a time only two hours ahead.
    EXPECT_EQ(ChatRuns::dateHeader(test::utc(2026, 3, 10, 16, 0), test::utc(2026, 3, 10, 14, 0), us, tokyo)
                  .replace(QChar(0x202f), u' '),
              QStringLiteral("Wed 1:00 AM"));
}

TEST(ChatRuns, FollowUpNotesAndStatusLines)
{
    Job codex = test::makeJob();
    codex.agent = QStringLiteral("codex");
    codex.account = QStringLiteral("work");
    codex.repo = QStringLiteral("acme/web");
    EXPECT_EQ(ChatRuns::followUpNote(codex, QString()),
              QStringLiteral("This one\u2019s finished, so I started a follow-up. Codex has it in web on work."));
    // A repository without an owner is left out of the note, and the second argument, when not
    // empty, takes the place of the job's account.
    codex.repo = QStringLiteral("web");
    codex.agent = QStringLiteral("pi");
    EXPECT_EQ(ChatRuns::followUpNote(codex, QStringLiteral("Studio")),
              QStringLiteral("This one\u2019s finished, so I started a follow-up. pi has it on Studio."));

    Job claude = test::makeJob(Job::Status::running);
    const struct
    {
        const char *name;
        // Passed in and not worked out from the job, which stays running in every row while the
        // first word of the line changes.
        WorkMark mark;
        const char *account;
        std::optional<QString> mac;
        // The last part of the path that is not empty is shown, so "acme/web/" still gives "web".
        // "//" has no such part, and the line then ends without a stray separator.
        const char *repo;
        const char *expected;
    } cases[] = {
        {"running", WorkMark::working, "Work", std::nullopt, "acme/web", "Running · Claude Code · Work · web"},
        {"no account", WorkMark::queued, "", std::nullopt, "acme/web", "Queued · Claude Code · web"},
        {"on a Mac", WorkMark::needs, "Work", chatText("Ana"), "acme/web/",
         "Needs you · Claude Code · Work · on Ana\u2019s Mac · web"},
        {"no repository", WorkMark::newWork, "Work", std::nullopt, "//", "New · Claude Code · Work"},
    };
    for (const auto &c : cases) {
        claude.repo = chatText(c.repo);
        EXPECT_EQ(ChatRuns::statusLine(claude, c.mark, chatText(c.account), c.mac), chatText(c.expected)) << c.name;
    }
}

TEST(WorkMark, FromTheJobsState)
{
    EXPECT_EQ(workMark(test::makeJob(Job::Status::running)), WorkMark::working);
    EXPECT_EQ(workMark(test::makeJob(Job::Status::queued)), WorkMark::queued);
    EXPECT_EQ(workMark(test::makeJob(Job::Status::stopped)), WorkMark::done);
    EXPECT_EQ(workMark(test::makeJob(Job::Status::failed)), WorkMark::needs);
    Job asking = test::makeJob(Job::Status::running);
    // An open question outweighs the running status, which alone would give WorkMark::working.
    asking.question = Plan::Question{QStringLiteral("Which?"), {}, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(workMark(asking), WorkMark::needs);
}

TEST(MessageToSend, TrimsAndLimitsTheMessage)
{
    using Result = std::variant<QString, MessageRefusal>;
    EXPECT_EQ(messageToSend(QStringLiteral(" \n\t ")), Result(MessageRefusal::empty));
    EXPECT_EQ(messageToSend(QStringLiteral("  go \n")), Result(QStringLiteral("go")));
    const QString longest(2000, u'x');
    // Trimming comes before counting: 2002 characters go in, and the 2000 that remain are just
    // allowed.
    EXPECT_EQ(messageToSend(u' ' + longest + u'\n'), Result(longest));
    // One character too many is refused with its own reason, not cut to fit.
    EXPECT_EQ(messageToSend(longest + u'x'), Result(MessageRefusal::tooLong));
}

} // namespace
} // namespace talvo
