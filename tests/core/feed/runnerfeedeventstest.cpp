// What one event of the runner's stream does to the feed.
#include "core/feed/feedfollow.h"
#include "core/feed/feedpermissions.h"
#include "feedfixture.h"

#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/livesession.h"
#include "core/mac/macchecks.h"
#include "core/records/jobfixture.h"
#include "core/records/transcript/transcript.h"
#include "core/runner/runnerevent.h"
#include "support/awaittask.h"
#include "support/signallog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

// Reads the JSON through dispatchRunnerEvent, so a test covers the reading as well as the
// applying. Data that doesn't read is a failure that doesn't stop the test: the caller gets a
// Routine event and goes on, and the failure printed here names the real cause of whatever fails
// after it.
RunnerEvent event(const char *name, const QByteArray &data)
{
    std::optional<RunnerEvent> read = dispatchRunnerEvent(name, data);
    if (!read)
        ADD_FAILURE() << "unreadable " << name << " event: " << data.constData();
    return read.value_or(RunnerEvent{RunnerEvent::Routine{}});
}

// The waiting reason is set whatever the status is, so a job can be running and still carry one.
// The seeded run below needs such mixes. A job made with the defaults is done and counts as
// neither working nor waiting.
Job job(const QString &id, Job::Status status = Job::Status::done, bool waits = false)
{
    Job job = makeJob(status);
    job.id = id;
    if (waits)
        job.waiting = Job::Waiting{Job::Waiting::Kind::job, QStringLiteral("Waiting for another job"), {}, {}};
    return job;
}

// Builds the event without JSON. Leaving out the extras gives nullopt, the case of an event that
// carries none, which the feed has to tell apart from extras with new contents.
RunnerEvent jobEvent(const Job &job, std::optional<RunnerJobExtras> extras = std::nullopt)
{
    return RunnerEvent{RunnerEvent::Job{job, std::move(extras)}};
}

// The tests pass the id of the job that the extras travel with, and look them up in the feed's
// state under that same id.
RunnerJobExtras extrasIn(const QString &id, const QString &conversation)
{
    RunnerJobExtras extras;
    extras.id = id;
    extras.conversation = conversation;
    return extras;
}

// Reduces the jobs to their ids in list order, so one comparison checks both which jobs are held
// and where each one stands.
QStringList ids(const JobRows &jobs)
{
    QStringList ids;
    for (const Job &job : jobs)
        ids.append(job.id);
    return ids;
}

// GoogleTest builds a new fixture object for each test, so the feed, the fake runner and the
// settings start anew and no test sees the jobs of another.
class RunnerFeedEventsTest : public testing::Test
{
protected:
    // Hands the event straight to the following code with no stream open. What the feed does at
    // once can be checked on the next line; only what needs an answer from the fake runner has to
    // be waited for.
    void apply(const RunnerEvent &e) { f.feed.following().apply(e, f.fake.runner()); }
    // The objects whose signals have to stay silent when an event changes nothing: the store, the
    // conversation model, the conversation list and the checks.
    QList<const QObject *> everything()
    {
        return {&f.feed.store(), &f.feed.conversation(), &f.feed.conversations(), &f.feed.checks()};
    }

    FeedFixture f;
};

TEST_F(RunnerFeedEventsTest, JobEventPutsANewJobFirstAndReplacesAHeldOneInPlace)
{
    // Applied before the spy is made, so the listing's own change isn't among the three counted
    // below.
    f.feed.following().applyListing({job(u"a"_s), job(u"b"_s), job(u"c"_s)});
    QSignalSpy jobsChanged(&f.feed.store(), &FeedStore::jobsChanged);

    // Newer than every held job or not, a job the feed does not hold goes first.
    apply(jobEvent(job(u"d"_s)));
    EXPECT_EQ(ids(f.feed.store().jobs()), QStringList({u"d"_s, u"a"_s, u"b"_s, u"c"_s}));

    // With d in front, b has moved from index 1 to index 2. The replace has to leave it there, and
    // the new title shows that the value was really exchanged.
    Job renamed = job(u"b"_s);
    renamed.title = QStringLiteral("Renamed");
    apply(jobEvent(renamed));
    EXPECT_EQ(ids(f.feed.store().jobs()), QStringList({u"d"_s, u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(f.feed.store().jobs().at(2).title, QStringLiteral("Renamed"));

    // Replacing a job with an equal one still tells the views.
    apply(jobEvent(renamed));
    // Three changes: d put first, b renamed, and b replaced by an equal job.
    EXPECT_EQ(jobsChanged.count(), 3);

    // The index follows several prepends, and a replace finds its job behind them.
    apply(jobEvent(job(u"e"_s)));
    // After e the list is e, d, a, b, c, so c is found at index 4. The next prepend moves it to 5,
    // and d, once first, is then at index 2. A position remembered from before a prepend would
    // replace the wrong job.
    apply(jobEvent(job(u"c"_s, Job::Status::running)));
    apply(jobEvent(job(u"f"_s)));
    apply(jobEvent(job(u"d"_s, Job::Status::failed)));
    EXPECT_EQ(ids(f.feed.store().jobs()), QStringList({u"f"_s, u"e"_s, u"d"_s, u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(f.feed.store().jobs().at(5).status, Job::Status::running);
    EXPECT_EQ(f.feed.store().jobs().at(2).status, Job::Status::failed);
    // Only c is running. The failed d and the four done jobs don't count.
    EXPECT_EQ(f.feed.state().working, 1);
}

TEST_F(RunnerFeedEventsTest, JobEventKeepsEarlierExtrasWhenItCarriesNone)
{
    apply(jobEvent(job(u"a"_s), extrasIn(u"a"_s, u"c1"_s)));
    ASSERT_TRUE(f.feed.state().permissions.extras.contains(u"a"_s));
    EXPECT_EQ(f.feed.state().permissions.extras.value(u"a"_s).conversation, QStringLiteral("c1"));

    // Made after the first event, whose extras were new, so it counts only what the next two
    // events do.
    QSignalSpy extrasChanged(&f.feed.permissions(), &FeedPermissions::extrasChanged);
    // The job itself is replaced, as its status shows, while the extras stay as they were and
    // nobody is told of a change in them.
    apply(jobEvent(job(u"a"_s, Job::Status::running)));
    EXPECT_EQ(f.feed.state().permissions.extras.value(u"a"_s).conversation, QStringLiteral("c1"));
    EXPECT_EQ(extrasChanged.count(), 0);
    EXPECT_EQ(f.feed.store().jobs().at(0).status, Job::Status::running);

    // Extras that do come replace the held ones under the same id: c1 becomes c2, with one signal.
    apply(jobEvent(job(u"a"_s), extrasIn(u"a"_s, u"c2"_s)));
    EXPECT_EQ(f.feed.state().permissions.extras.value(u"a"_s).conversation, QStringLiteral("c2"));
    EXPECT_EQ(extrasChanged.count(), 1);
}

// Compares the feed with a plain list kept beside it, through a seeded run of events and
// whole listings (some with one id twice, where the first is the one events replace).
TEST_F(RunnerFeedEventsTest, CountsAndOrderStayRightThroughManyEvents)
{
    // The fixed seed lets a failing step come back when the same build runs again, so the step
    // number in the message is of use.
    std::mt19937 random(20261214);
    // Gives a number from 0 to n - 1. n has to be above zero, as it is the divisor.
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const Job::Status statuses[] = {Job::Status::queued, Job::Status::running, Job::Status::done,
                                    Job::Status::failed, Job::Status::stopped, Job::Status::interrupted};
    // With 60 ids over 3000 steps most events meet a job already held, and new ids still turn up
    // after a listing has cleared the list. Half the jobs carry a waiting reason whatever their
    // status, so a count that looks at only one of the two goes wrong.
    const auto randomJob = [&] { return job(QStringLiteral("j%1").arg(pick(60)), statuses[pick(6)], pick(2) == 0); };

    QList<Job> expected;
    QSignalSpy workingChanged(&f.feed.store(), &FeedStore::workingChanged);
    QSignalSpy waitingChanged(&f.feed.store(), &FeedStore::waitingChanged);
    qint64 working = 0;
    qint64 waiting = 0;
    // Counts the steps after which the recounted number differs from the one before. This is how
    // many signals the feed should have sent by the end.
    int workingMoves = 0;
    int waitingMoves = 0;

    for (int step = 0; step < 3000; ++step) {
        // About 4 steps in 100 replace the whole list with 0 to 29 jobs. An empty listing is among
        // the cases and has to clear the list and both counts.
        if (pick(100) < 4) {
            QList<Job> listing;
            for (int n = pick(30); n > 0; --n)
                listing.append(randomJob());
            expected = listing;
            f.feed.following().applyListing(listing);
        } else {
            const Job next = randomJob();
            // Finds the first match only, so a second job with the same id stays as it was. From
            // j3 done, j3 failed, an event with j3 running gives j3 running, j3 failed, and one
            // job working.
            const auto held =
                std::find_if(expected.begin(), expected.end(), [&](const Job &job) { return job.id == next.id; });
            if (held != expected.end())
                *held = next;
            else
                expected.prepend(next);
            apply(jobEvent(next));
        }
        qint64 recountedWorking = 0;
        qint64 recountedWaiting = 0;
        for (const Job &job : std::as_const(expected)) {
            // A queued job counts as working until it has a reason to wait. A running job counts
            // even if a reason is still set on it.
            recountedWorking += job.status == Job::Status::running
                || (job.status == Job::Status::queued && !job.waiting);
            // The other half of the queued jobs: each queued job is in exactly one of the two
            // counts, and a waiting reason on any other status counts for nothing.
            recountedWaiting += job.status == Job::Status::queued && job.waiting;
        }
        // Compared before working and waiting take the new values. After the assignment the two
        // would be equal and no move would ever be counted.
        workingMoves += recountedWorking != working;
        waitingMoves += recountedWaiting != waiting;
        working = recountedWorking;
        waiting = recountedWaiting;

        // Stops at the first step that differs, because the steps after it would build on a list
        // that is already wrong.
        ASSERT_EQ(f.feed.store().jobs(), expected) << "step " << step;
        ASSERT_EQ(f.feed.state().working, working) << "step " << step;
        ASSERT_EQ(f.feed.state().waiting, waiting) << "step " << step;
    }
    // Each count told its observers exactly when it moved.
    EXPECT_EQ(workingChanged.count(), workingMoves);
    // Moves are counted per step, so a listing that changes a count by ten is due one signal, not
    // ten.
    EXPECT_EQ(waitingChanged.count(), waitingMoves);
}

TEST_F(RunnerFeedEventsTest, CountsAgreeWithTheListWhenTheListIsAnnounced)
{
    f.feed.following().applyListing({job(u"a"_s, Job::Status::done)});
    // No real count is -1, so the test also fails when the signal never comes.
    qint64 seenWorking = -1;
    // Reads the count inside the signal rather than after it. A feed that told of the list first
    // and counted later would show 0 here, and the right number only once apply had returned.
    QObject::connect(&f.feed.store(), &FeedStore::jobsChanged, [&] { seenWorking = f.feed.state().working; });
    apply(jobEvent(job(u"b"_s, Job::Status::running)));
    EXPECT_EQ(seenWorking, 1);
}

TEST_F(RunnerFeedEventsTest, EventsThatChangeNothing)
{
    f.feed.following().applyListing({job(u"a"_s), job(u"b"_s)});
    // The last three have to read as real events. One that didn't would fail in event() and become
    // a Routine event, which does change the feed.
    const struct
    {
        const char *name;
        RunnerEvent event;
    } cases[] = {
        {"deleted job the feed does not hold", RunnerEvent{RunnerEvent::JobDeleted{QStringLiteral("zzz")}}},
        {"slack", event("slack", R"({"connected":true,"socket":true,"tellAuthors":false})")},
        {"sentry", event("sentry", R"({"connected":true,"projects":[],"repos":[]})")},
        {"watch", event("watch", R"({"rules":{"name":"Default","live":true,"enabled":true}})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const JobRows before = f.feed.store().jobs();
        // Made after the listing and anew for each case, so it holds only the signals this one
        // event sent.
        SignalLog log(everything());
        apply(c.event);
        EXPECT_EQ(f.feed.store().jobs(), before);
        EXPECT_EQ(log.sent(), QList<QByteArray>());
    }
}

TEST_F(RunnerFeedEventsTest, OnlyAQueuedCheckAsksForTheNextCheck)
{
    f.settings.setValue(QStringLiteral("runMergeChecks"), true);
    int runs = 0;
    // Puts a counter where the real check would run: the task ends at once and asks no runner for
    // anything.
    f.feed.checks().setRun([&runs](Runner) -> QCoro::Task<> {
        ++runs;
        co_return;
    });
    const QByteArray check = R"({"id":"c1","job":"j1","repo":"r","pr":4,"branch":"b","base":"main","head":"abc",
        "round":1,"state":"%1","created":"2026-03-01T09:30:00Z"})";
    // The queued state comes last and is the only one due a run. The four before it show that
    // neither progress nor a result starts one.
    const struct
    {
        const char *state;
        int runs;
    } cases[] = {{"running", 0}, {"passed", 0}, {"failed", 0}, {"error", 0}, {"queued", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        // The lambda above counts into this same variable, so it has to go back to zero before
        // each state.
        runs = 0;
        apply(event("check", QByteArray(check).replace("%1", c.state)));
        // The count is read only once the checks are idle again, so a run that was started has
        // ended within its own case and can't spill into the next.
        ASSERT_TRUE(waitUntil([&] { return !f.feed.checks().busy(); }));
        EXPECT_EQ(runs, c.runs);
    }
}

// Turns, steps and streamed text reach the conversation model only when they belong to
// the conversation on screen; a turn reaches the feed's own turn handling either way.
TEST_F(RunnerFeedEventsTest, ConversationItemsFollowTheShownConversation)
{
    // A list not yet served can't say which conversation is on screen, so items pass. Once it is
    // served, an item passes if it names no conversation or the shown one; with nothing shown, a
    // named item is held back.
    const struct
    {
        const char *name;
        bool served;
        std::optional<QString> shown;
        const char *itemConversation; // null: the item names none
        bool reaches;
    } cases[] = {
        {"list not served yet", false, std::nullopt, "c2", true},
        {"item names no conversation", true, QStringLiteral("c1"), nullptr, true},
        {"item of the shown conversation", true, QStringLiteral("c1"), "c1", true},
        {"item of another conversation", true, QStringLiteral("c1"), "c2", false},
        {"nothing shown", true, std::nullopt, "c1", false},
    };
    // The model keeps its items from case to case. A new turn id for each, t1 to t5, stops an
    // earlier case's turn from answering for a later one.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ConversationList &list = f.feed.conversations();
        // nullopt says that the list hasn't been served, and an empty list that it was served and
        // holds nothing. The two lead to different results, so they can't be exchanged here.
        list.apply(c.served ? std::optional<QList<RunnerConversation>>(QList<RunnerConversation>{}) : std::nullopt);
        list.setShown(c.shown);
        // A piece of JSON with its own leading comma, placed before the closing brace. For a null
        // name it is empty, so the key is missing altogether instead of being there with an empty
        // value.
        const QString in = c.itemConversation
            ? QStringLiteral(R"(,"conversation":"%1")").arg(QLatin1String(c.itemConversation))
            : QString();
        const QString turn = QStringLiteral("t%1").arg(++n);

        apply(event("turn",
                    QStringLiteral(R"({"id":"%1","who":"talvo","text":"Done.","at":"2026-03-02T09:00:00Z"%2})")
                        .arg(turn, in)
                        .toUtf8()));
        apply(event(
            "step",
            QStringLiteral(R"({"turn":"%1","index":1,"text":"Reading","state":"running"%2})").arg(turn, in).toUtf8()));
        apply(event("delta", QStringLiteral(R"({"turn":"%1","text":"Hel"%2})").arg(turn, in).toUtf8()));

        const ConversationModel &model = f.feed.conversation();
        // Turns are a list and have to be searched by id. Steps and streamed text are kept under
        // the turn's id, so contains is enough for them.
        const bool listed = std::any_of(model.runnerTurns().cbegin(), model.runnerTurns().cend(),
                                        [&](const Turn &t) { return t.id == turn; });
        EXPECT_EQ(listed, c.reaches);
        EXPECT_EQ(model.steps().contains(turn), c.reaches);
        EXPECT_EQ(model.streamed().contains(turn), c.reaches);
    }
}

// The same event is applied twice in each case. The first sets the field and sends one signal; the
// second brings an equal value and has to send none, so the log ends with exactly one name.
TEST_F(RunnerFeedEventsTest, WholeValueEventsSetTheirFieldAndTellOnlyAChange)
{
    const struct
    {
        const char *name;
        RunnerEvent event;
        const char *signal;
        std::function<bool(const RunnerFeed &)> holds;
    } cases[] = {
        {"accounts", event("accounts", R"([{"id":"a","agent":"claude","name":"Work"}])"), "settingsChanged",
         [](const RunnerFeed &feed) {
             // The size is checked first, so at(0) isn't reached when the list is empty.
             return feed.state().settings.accounts.size() == 1
                 && feed.state().settings.accounts.at(0).account.id == u"a"_s;
         }},
        {"clear", event("clear", R"({"clearedAt":"2026-03-01T09:30:00Z"})"), "inboxChanged",
         [](const RunnerFeed &feed) { return feed.state().inbox.clearedAt == at(9, 30); }},
        {"cleanup", event("cleanup", R"({"path":"/tmp/w","bytes":12})"), "settingsChanged",
         [](const RunnerFeed &feed) {
             return feed.state().settings.cleanup && feed.state().settings.cleanup->bytes == 12;
         }},
        {"plexum", event("plexum", R"({"connected":true,"presets":[]})"), "noticesChanged",
         [](const RunnerFeed &feed) { return feed.state().notices.plexum && feed.state().notices.plexum->connected; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Watches the store alone. Comparing the whole list of names also catches a signal of
        // another group sent along with the right one.
        SignalLog log({&f.feed.store()});
        apply(c.event);
        apply(c.event);
        EXPECT_TRUE(c.holds(f.feed));
        EXPECT_EQ(log.sent(), QList<QByteArray>{c.signal});
    }
}

TEST_F(RunnerFeedEventsTest, ConversationAndArtifactEventsReachTheirModels)
{
    // Serves an empty list first, so the conversation event meets a list it can add to and the
    // size of 1 comes from that event alone.
    f.feed.conversations().apply(QList<RunnerConversation>{});
    apply(event("conversation", R"({"id":"c1","title":"Uploads"})"));
    ASSERT_EQ(f.feed.conversations().items().size(), 1);
    EXPECT_EQ(f.feed.conversations().items().at(0).title, QStringLiteral("Uploads"));

    // A deleted artifact is remembered by its id among those gone, even though the model never
    // held it.
    apply(event("artifact", R"({"id":"a1","version":3,"deleted":true})"));
    EXPECT_TRUE(f.feed.conversation().gone().contains(u"a1"_s));
}

TEST_F(RunnerFeedEventsTest, InboxWordsComeWithTheirItemAndStayWithoutNewOnes)
{
    // The place for the headline sits before the closing brace, so the added text has to bring its
    // own leading comma.
    const QByteArray item = R"({"id":"i1","kind":"question","job":"j1","title":"Which repo?","text":"Where?",
        "options":["a","b"],"created":"2026-03-02T09:00:00Z"%1})";
    QSignalSpy wordsChanged(&f.feed.store(), &FeedStore::inboxChanged);
    RunnerEvent worded = event("inbox", QByteArray(item).replace("%1", R"(,"headline":"Pick one")"));
    apply(worded);
    EXPECT_EQ(f.feed.state().inbox.words.value(u"i1"_s).headline, QStringLiteral("Pick one"));

    // The stream leaves the words out when they don't read.
    RunnerEvent wordless = worded;
    // Only the words differ between the two events, so a headline still there afterwards can only
    // be the one kept from the first.
    std::get<RunnerEvent::Inbox>(wordless.value).words.reset();
    apply(wordless);
    EXPECT_EQ(f.feed.state().inbox.words.value(u"i1"_s).headline, QStringLiteral("Pick one"));
    // Each event is one change of the inbox: its words are never told apart from their item.
    EXPECT_EQ(wordsChanged.count(), 2);
}

TEST_F(RunnerFeedEventsTest, GitHubEventReplacesEvenANewerSnapshot)
{
    // The held snapshot was checked at 12:00 and the event's at 9:00. The event still wins, login
    // and time both: no comparison of checkedAt may hold it back.
    GitHubWork newer;
    newer.signedIn = true;
    newer.login = QStringLiteral("ada");
    newer.checkedAt = at(12);
    apply(RunnerEvent{RunnerEvent::GitHub{newer}});

    apply(event("github", R"({"signedIn":true,"login":"bob","reviews":[],"checkedAt":"2026-03-01T09:00:00Z"})"));
    // Stops the test when there is no snapshot, before the next lines look into it.
    ASSERT_TRUE(f.feed.state().settings.gitHubWork);
    EXPECT_EQ(f.feed.state().settings.gitHubWork->login, QStringLiteral("bob"));
    EXPECT_EQ(f.feed.state().settings.gitHubWork->checkedAt, at(9));
}

TEST_F(RunnerFeedEventsTest, TranscriptGoesOnlyToAnOpenSession)
{
    const RunnerEvent change = event("transcript", R"({"job":"j1","entry":{"n":4,"kind":"said","text":"hi"}})");
    apply(change); // nobody to take it

    // Both loaders answer with nothing, so the only entry the session can hold is the one the
    // events bring.
    auto session = std::make_unique<LiveSession>(
        QStringLiteral("j1"),
        [](std::optional<qint64>, CancellationToken) -> QCoro::Task<TranscriptPage> { co_return {}; },
        [](qint64) -> QCoro::Task<TranscriptDetail> { co_return {}; });
    // The feed gets a plain pointer; the session stays owned by the test, which is what makes the
    // reset below possible.
    f.feed.following().setLiveSession(session.get());
    apply(change);
    // The append names entry 4, which the event before it brought. It lengthens that entry from
    // "hi" to "hi more" and adds no second one.
    apply(event("transcript", R"({"job":"j1","n":4,"append":" more"})"));
    ASSERT_EQ(session->size(), 1);
    EXPECT_EQ(session->at(0).text, QStringLiteral("hi more"));

    // Nothing tells the feed that the session is gone. The next event must not reach the destroyed
    // object, and liveSession() has to answer null by itself.
    session.reset(); // the view closed without saying so
    apply(change);
    EXPECT_EQ(f.feed.following().liveSession(), nullptr);
}

TEST_F(RunnerFeedEventsTest, RoutineEventsCountAndTheLaterAnswerWins)
{
    const QByteArray routine = R"([{"id":"r%1","name":"Nightly","repo":"acme/web","kind":"fix","task":"t",
        "when":"daily","zone":"UTC","enabled":true}])";
    // Counts every change of the settings group, not only of the routines. At the check below it
    // is still 2, one for each event, because neither answer has been applied by then.
    QSignalSpy routineChanges(&f.feed.store(), &FeedStore::settingsChanged);
    // Each list shown, by its routine: the second answer shows only until the first lands,
    // which may be sooner than a wait looks again.
    QList<QString> shown;
    // The context of the connection. Declared after the list, it is destroyed before it, so the
    // lambda can't append to a list that is gone.
    QObject watching;
    QObject::connect(&f.feed.store(), &FeedStore::settingsChanged, &watching, [&] {
        const QList<RunnerRoutine> &routines = f.feed.state().settings.routines;
        if (!routines.isEmpty() && (shown.isEmpty() || shown.constLast() != routines.constFirst().id))
            shown.append(routines.constFirst().id);
    });

    // The first reload is asked first and answered last: once the second one's answer shows.
    f.fake.on("GET", "/v1/routines", FakeAnswer::json(200, QByteArray(routine).replace("%1", "1")).delayUntil([this] {
        const QList<RunnerRoutine> &shown = f.feed.state().settings.routines;
        return shown.size() == 1 && shown.at(0).id == u"r2"_s;
    }));
    apply(RunnerEvent{RunnerEvent::Routine{}});
    // The first request has to have arrived before the answer is exchanged below. Otherwise it
    // could be given the second answer, and the order under test would never come about.
    ASSERT_TRUE(waitUntil([&] { return f.fake.requests().size() == 1; }));
    f.fake.on("GET", "/v1/routines", FakeAnswer::json(200, QByteArray(routine).replace("%1", "2")));
    apply(RunnerEvent{RunnerEvent::Routine{}});

    EXPECT_EQ(f.feed.state().settings.routineChanges, 2);
    EXPECT_EQ(routineChanges.count(), 2);
    // The second answer puts r2 in the list, which releases the first, and that puts r1 there. So
    // the answer that lands last stays, though its request was the earlier one.
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown, (QList<QString>{u"r2"_s, u"r1"_s}));
    ASSERT_EQ(f.feed.state().settings.routines.size(), 1);
    EXPECT_EQ(f.feed.state().settings.routines.at(0).id, u"r1"_s);

    // A runner without routines answers 404: the list stays.
    f.fake.on("GET", "/v1/routines", FakeAnswer(404));
    apply(RunnerEvent{RunnerEvent::Routine{}});
    // The request has to be seen first: before it arrives, every client is gone already and the
    // next wait would end at once.
    ASSERT_TRUE(waitUntil([&] { return f.fake.requests().size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return f.fake.isEveryClientGone(); })); // the 404 has been read
    spinFor(0ms);
    EXPECT_EQ(f.feed.state().settings.routines.at(0).id, QStringLiteral("r1"));
    EXPECT_EQ(f.feed.state().settings.routineChanges, 3);
}

TEST_F(RunnerFeedEventsTest, ARoutineReloadOfARunnerSwitchedAwayFromIsDropped)
{
    // Shared, because the condition is kept by the fake, which is part of the fixture and outlives
    // this function's own variables.
    const auto switched = std::make_shared<bool>(false);
    f.fake.on("GET", "/v1/routines",
              FakeAnswer::json(200, R"([{"id":"r1","name":"Nightly","repo":"acme/web","kind":"fix","task":"t",
                  "when":"daily","zone":"UTC","enabled":true}])")
                  .delayUntil([switched] { return *switched; }));
    apply(RunnerEvent{RunnerEvent::Routine{}});
    ASSERT_TRUE(waitUntil([&] { return f.fake.requests().size() == 1; }));
    // The order matters: the request is out, the runner changes, and only then is the answer let
    // go. The answer thus belongs to a runner no longer followed.
    f.feed.followed().switchRunner();
    *switched = true;
    ASSERT_TRUE(waitUntil([&] { return f.fake.isEveryClientGone(); })); // the answer has been read
    spinFor(0ms);
    // The answer held r1 and was read in full. An empty list shows that it was dropped and not
    // taken for the new runner's.
    EXPECT_TRUE(f.feed.state().settings.routines.isEmpty());
}

} // namespace
} // namespace talvo::test
