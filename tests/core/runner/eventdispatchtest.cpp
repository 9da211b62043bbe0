// From an event's name and data to its case.
#include "core/records/api/runnerturn.h"
#include "core/records/coding/json.h"
#include "core/runner/runnerevent.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The tests edit copies of these payloads with QByteArray::replace, which changes nothing and
// reports nothing when its text isn't found. The spelling of "id":"j1", without blanks, therefore
// has to stay as the edits below expect it.
const QByteArray job = R"({"id":"j1","request":"Fix the upload","agent":"codex","account":"acc","repo":"brindle/talvo",
    "branch":"talvo/upload","kind":"investigate","task":"","status":"running","step":"Reading","summary":"",
    "created":"2026-03-01T09:30:00Z"})";
const QByteArray question = R"({"id":"i1","kind":"question","job":"j1","title":"Which repo?","text":"Where?",
    "options":["a","b"],"created":"2026-03-02T09:00:00Z"})";
// Has the same keys as question and travels under the same event name, "inbox". The kind alone
// decides between them, here "listen" against "question".
const QByteArray notice = R"({"id":"w1","kind":"listen","job":"j1","title":"Slack","text":"A mention","options":["OK"],
    "created":"2026-03-02T09:00:00Z"})";
const QByteArray turn = R"({"id":"t1","who":"talvo","text":"Done.","at":"2026-03-02T09:00:00Z","conversation":"c1",
    "artifacts":[{"id":"a1","version":2}],"ended":true})";

// Which case an event name gives for a payload that reads, and that a payload that does
// not read gives nothing and no error.
TEST(EventDispatch, EveryNameReachesItsCase)
{
    // In the cleanup row, bytes is 2^53 + 1, a whole number that a double cannot hold exactly,
    // while its unreadable partner has the fraction 1.5.
    const struct
    {
        const char *name;
        QByteArray data;
        // A position, so a case inserted in the middle of RunnerEvent::Case shifts the numbers
        // after it. The rows go from 18 to 20: no name here is expected to give case 19.
        std::size_t caseIndex; // index into RunnerEvent::Case
        // A null array, as in the routine row, skips both checks of unreadable data. An empty but
        // non-null one would still be dispatched and expected to fail.
        QByteArray unreadable;
    } cases[] = {
        {"job", job, 0, R"({"id":"j1"})"},
        {"job", R"({"id":"j1","deleted":true})", 1, R"({"deleted":true})"},
        {"accounts", R"([{"id":"a","agent":"claude","name":"Work"}])", 2,
         R"([{"id":"a","agent":"claude","name":"Work"},{"id":5}])"},
        {"clear", R"({"clearedAt":"2026-03-01T09:30:00Z"})", 3, R"({"clearedAt":"2026-03-01T09:30:00.5Z"})"},
        {"inbox", question, 4, R"({"id":"i1","kind":"nonsense"})"},
        {"check", R"({"id":"c1","job":"j1","repo":"r","pr":4,"branch":"b","base":"main","head":"abc","round":1,
            "state":"queued","created":"2026-03-01T09:30:00Z"})",
         5, R"({"id":"c1"})"},
        {"cleanup", R"({"path":"/tmp/w","bytes":9007199254740993})", 6, R"({"path":"/tmp/w","bytes":1.5})"},
        {"plexum", R"({"connected":false,"presets":[]})", 7, "[]"},
        {"inbox", notice, 8, "[]"},
        {"slack", R"({"connected":true,"socket":true,"tellAuthors":false})", 9, "null"},
        {"sentry", R"({"connected":true,"projects":[],"repos":[]})", 10, R"("connected")"},
        {"watch", R"({"rules":{"name":"Default","live":true,"enabled":true}})", 11, R"({"rules":{"name":3}})"},
        {"turn", turn, 12, R"({"id":"t1","who":"talvo"})"},
        {"step", R"({"turn":"t1","index":2,"text":"Reading","state":"running"})", 13, R"({"turn":"t1"})"},
        {"conversation", R"({"id":"c1","title":"Uploads"})", 14, R"({"title":"no id"})"},
        {"delta", R"({"turn":"t1","text":"Hel"})", 15, R"({"text":"no turn"})"},
        {"artifact", R"({"id":"a1","version":3,"deleted":true})", 16, R"({"version":3})"},
        {"github", R"({"signedIn":true,"login":"ada","items":[]})", 17, "7"},
        {"transcript", R"({"job":"j1","n":4,"append":" more"})", 18, R"({"n":4})"},
        {"routine", "", 20, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.data.constData());
        const auto event = dispatchRunnerEvent(c.name, c.data);
        // Has to be an ASSERT because the next line dereferences the optional. A failure here
        // leaves the whole test, so later rows don't run.
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->value.index(), c.caseIndex);
        if (!c.unreadable.isNull()) {
            EXPECT_FALSE(dispatchRunnerEvent(c.name, c.unreadable).has_value()) << c.unreadable.constData();
            EXPECT_FALSE(dispatchRunnerEvent(c.name, "{not json").has_value());
        }
    }
}

// For "job" the value of deleted picks the case, and for "inbox" the kind does. The other checks
// compare what was read, not just which case it landed in.
TEST(EventDispatch, CasesThatReadTheSameDataTwoWays)
{
    const auto read = [](const char *name, const QByteArray &data) { return dispatchRunnerEvent(name, data); };

    // The key is present but false, and the event is still a whole job: its value counts, not its
    // presence.
    const auto kept = read("job", R"({"id":"j1","deleted":false,"request":"Fix the upload","agent":"codex",
        "account":"acc","repo":"brindle/talvo","branch":"talvo/upload","kind":"investigate","task":"",
        "status":"running","step":"Reading","summary":"","created":"2026-03-01T09:30:00Z"})");
    ASSERT_TRUE(kept && kept->get<RunnerEvent::Job>());
    EXPECT_EQ(kept->get<RunnerEvent::Job>()->job.id, QStringLiteral("j1"));
    // A deletion needs just its id. The status "nonsense" would spoil a job, but here it must not
    // be looked at.
    EXPECT_EQ(read("job", R"({"id":"j9","deleted":true,"status":"nonsense"})"),
              RunnerEvent{RunnerEvent::JobDeleted{QStringLiteral("j9")}});

    const auto watchNotice = read("inbox", notice);
    ASSERT_TRUE(watchNotice && watchNotice->get<RunnerEvent::WatchNotice>());
    EXPECT_EQ(watchNotice->get<RunnerEvent::WatchNotice>()->notice.kind, QStringLiteral("listen"));
    // One payload goes through three kinds: "listen" gives a WatchNotice, "question" an Inbox item
    // with the same id w1, and "weather" nothing, since neither reader takes it.
    QByteArray notAWatch = notice;
    notAWatch.replace("\"listen\"", "\"question\"");
    const auto item = read("inbox", notAWatch);
    ASSERT_TRUE(item && item->get<RunnerEvent::Inbox>());
    EXPECT_EQ(item->get<RunnerEvent::Inbox>()->item.id, QStringLiteral("w1"));
    notAWatch.replace("\"question\"", "\"weather\"");
    EXPECT_FALSE(read("inbox", notAWatch).has_value());

    // The expected event is built by reading the same bytes directly and splitting them into turn
    // and extras. Two equally wrong readings would compare equal, so ended is also checked against
    // the payload's own true.
    const auto runnerTurn = fromJson<RunnerTurn>(parseJson(turn));
    EXPECT_EQ(read("turn", turn), (RunnerEvent{RunnerEvent::Turn{runnerTurn.turn(), runnerTurn.extras()}}));
    EXPECT_TRUE(read("turn", turn)->get<RunnerEvent::Turn>()->extras.ended);

    // 11:30 at +02:00 is 09:30 UTC, so the offset has to be applied and not dropped.
    EXPECT_EQ(read("clear", R"({"clearedAt":"2026-03-01T11:30:00+02:00"})"),
              RunnerEvent{RunnerEvent::Cleared{QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC)}});
}

// A job event carries the runner's extras and an inbox event its words, both read from
// the same object; either is absent when it doesn't read, and the event still arrives.
TEST(EventDispatch, JobExtrasAndInboxWordsComeWithTheirRecord)
{
    QByteArray withExtras = job;
    // Puts the new key right after the id and leaves the rest of the record as it was, so the job
    // itself still reads.
    withExtras.replace("\"id\":\"j1\"", "\"id\":\"j1\",\"conversation\":\"c7\"");
    const auto jobEvent = dispatchRunnerEvent("job", withExtras);
    ASSERT_TRUE(jobEvent && jobEvent->get<RunnerEvent::Job>());
    // The extras are optional inside the event, so they are checked separately before the next
    // line dereferences them.
    ASSERT_TRUE(jobEvent->get<RunnerEvent::Job>()->extras.has_value());
    EXPECT_EQ(jobEvent->get<RunnerEvent::Job>()->extras->conversation, QStringLiteral("c7"));

    QByteArray withWords = question;
    withWords.replace("\"id\":\"i1\"", "\"id\":\"i1\",\"headline\":\"Pick one\"");
    const auto inboxEvent = dispatchRunnerEvent("inbox", withWords);
    ASSERT_TRUE(inboxEvent && inboxEvent->get<RunnerEvent::Inbox>());
    ASSERT_TRUE(inboxEvent->get<RunnerEvent::Inbox>()->words.has_value());
    EXPECT_EQ(inboxEvent->get<RunnerEvent::Inbox>()->words->headline, QStringLiteral("Pick one"));
}

// The payload is a job that reads, so a refusal can come from the name alone. Names match exactly:
// case, a trailing blank and a plural all count. "connected" is refused too, because the event
// stream gives that case itself on opening and a server must not be able to send it.
TEST(EventDispatch, NamesOutsideTheTableGiveNothing)
{
    for (const char *name : {"Job", "JOB", "jobs", "job ", "", "routines", "connected", "message"})
        EXPECT_FALSE(dispatchRunnerEvent(name, job).has_value()) << name;
}

} // namespace
} // namespace talvo
