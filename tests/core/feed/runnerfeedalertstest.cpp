/*
 * Drives a RunnerFeed with job listings, single job changes, inbox items and watch notices, and
 * checks which alerts it posts, replaces, holds back or withdraws. A typical job test applies a
 * listing, calls `refresh()` once to record that state silently, then puts a changed job and
 * refreshes again to see what gets posted. Inbox tests call `markListed()` first in the same way,
 * because items that arrive before it are not announced. The alert center only records, so posts
 * and withdrawals pile up in lists that outlive a `restart()`, while settings carry the told
 * completions from one feed to the next.
 */
#include "support/recordingalertcenter.h"

#include "core/feed/alert.h"
#include "core/feed/alertcenter.h"
#include "core/feed/alertplace.h"
#include "core/feed/feedfollow.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/recentids.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "core/records/job.h"
#include "support/feedseed.h"
#include "support/thiscomputer.h"
#include "testscreen.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace talvo {
namespace {

using namespace Qt::Literals::StringLiterals;

// The fixture's clock stands at this moment, so item ages and `later` times are offsets from it
// and the limits can be tested to the second.
const QDateTime noon(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

// A feed with private settings, a set clock, and every post and withdrawal recorded.
// `restart()` makes a new feed over the same settings, as a new launch would.
struct AlertsFixture
{
    // Building the first feed through `restart()` gives it the same clock, screen and notice hook
    // as each later one.
    AlertsFixture() { restart(); }

    void restart()
    {
        // Assigning the new pointer directly would build the second feed while the first still
        // lived. Resetting first means two feeds never share the settings and the center at once.
        feed.reset();
        feed = std::make_unique<RunnerFeed>(computer.checks, computer.device, &center, &settings);
        // The lambda reads `clock` at each call, not a copy taken here. This and the two lambdas
        // below capture `this`, so they are valid only while the fixture stays where it is.
        feed->followed().setTime([this] { return clock; });
        screen.shows = [this](const AlertPlace &place) { return onScreen.contains(place); };
        feed->setScreen(&screen);
        // Keeps the notices in a second record beside the center's, so a test can check which kind
        // of notice led to a post and not just that an alert came.
        feed->jobAlerts().setOnNotice([this](const Job &job, Notice notice) { told.append({job.id, notice}); });
    }

    // The ids come in posting order with repeats kept: a job whose alert is posted twice appears
    // twice. A withdrawal does not shorten the list.
    QList<QString> shownIDs() const
    {
        QList<QString> ids;
        for (const Alert &alert : shown)
            ids.append(alert.id);
        return ids;
    }

    // Reads the settings and not the feed's memory, so it shows what the next feed will start
    // from. It is empty if no completion was stored.
    QStringList storedDone() const { return settings.value(QStringLiteral("alertedDone")).toStringList(); }

    QTemporaryDir folder;
    // Members are initialised in the order declared, so `folder` must stay above `settings`, which
    // takes its path from it, and `settings` above `computer`. `feed` is declared after the
    // center, computer and screen it is handed, so it is destroyed before them.
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    test::RecordingAlertCenter center;
    test::ThisComputer computer{settings};
    test::TestScreen screen;
    std::unique_ptr<RunnerFeed> feed;
    QDateTime clock = noon;
    // These are references into `center`, so `f.shown.clear()` empties the center's own record.
    // `restart()` leaves both lists as they are, and a test that wants only the new feed's posts
    // must clear them itself.
    QList<Alert> &shown = center.shown;
    QList<QString> &withdrawn = center.withdrawn;
    QList<AlertPlace> onScreen;
    QList<std::pair<QString, Notice>> told;
};

// With the default status the job has no notice at all, which makes it the usual starting state.
// The title matters: expected alert titles end in "Upload retry".
Job makeJob(const QString &id, Job::Status status = Job::Status::running)
{
    Job job;
    job.id = id;
    job.agent = QStringLiteral("claude");
    job.title = QStringLiteral("Upload retry");
    job.summary = QStringLiteral("Retried the upload");
    job.status = status;
    job.kind = Plan::Kind::fix;
    return job;
}

// A done job with a base and commits has the notice key "ready" instead of counting as a plain
// completion. Setting `commits` back to 0 removes that.
Job ready(const QString &id)
{
    Job job = makeJob(id, Job::Status::done);
    job.base = QStringLiteral("main");
    job.commits = 2;
    return job;
}

// The job stays running; the request alone makes the notice. The permission id tells requests
// apart, so p1 followed by p2 on one job gives two alerts.
Job asking(const QString &id, const QString &permission)
{
    Job job = makeJob(id);
    Permission request;
    request.id = permission;
    request.tool = QStringLiteral("Bash");
    request.title = QStringLiteral("Run npm test");
    job.permission = request;
    return job;
}

// ---- Job notifications ----

TEST(RunnerFeedJobAlertsTest, TheFirstRefreshOnlySeeds)
{
    AlertsFixture f;
    // The listing mixes failed, ready, plainly done and running jobs, so the seed is shown to be
    // silent for three kinds of notice and for none.
    f.feed->following().applyListing({ready(QStringLiteral("a")), makeJob(QStringLiteral("b"), Job::Status::failed),
                                      makeJob(QStringLiteral("c"), Job::Status::done), makeJob(QStringLiteral("d"))});
    f.feed->jobAlerts().refresh();
    EXPECT_TRUE(f.shown.isEmpty());
    EXPECT_TRUE(f.withdrawn.isEmpty());
    // Job a also has the status done, but its notice is "ready", so only c is remembered as a told
    // completion.
    EXPECT_EQ(f.storedDone(), QStringList{QStringLiteral("c")});
    EXPECT_EQ(f.feed->jobAlerts().currentNoticeKey(QStringLiteral("a")), QStringLiteral("ready"));
    EXPECT_EQ(f.feed->jobAlerts().currentNoticeKey(QStringLiteral("d")), std::nullopt);
    EXPECT_TRUE(f.feed->jobAlerts().hasNoNotice(makeJob(QStringLiteral("d"))));

    // A change after the seed is told, once.
    f.feed->jobs().put(asking(QStringLiteral("d"), QStringLiteral("p1")));
    // Both forms of `refresh` run after one change. The first posts the alert; the second looks at
    // the whole feed and must find nothing left to tell.
    f.feed->jobAlerts().refresh(asking(QStringLiteral("d"), QStringLiteral("p1")));
    f.feed->jobAlerts().refresh();
    ASSERT_EQ(f.shownIDs(), QList<QString>{QStringLiteral("d")});
    EXPECT_EQ(f.shown.first().title, QStringLiteral("Needs your OK: Upload retry"));
    ASSERT_EQ(f.told.size(), 1);
    EXPECT_EQ(f.told.first().second, Notice::permission);

    // A new request on the same job is a new notice.
    f.feed->jobs().put(asking(QStringLiteral("d"), QStringLiteral("p2")));
    f.feed->jobAlerts().refresh(asking(QStringLiteral("d"), QStringLiteral("p2")));
    EXPECT_EQ(f.shownIDs(), (QList<QString>{QStringLiteral("d"), QStringLiteral("d")}));
}

TEST(RunnerFeedJobAlertsTest, NothingListedYetSeedsNothing)
{
    // A window closing before the first listing must not make the whole listing look new.
    AlertsFixture f;
    // With no jobs listed, this call does not use up the silent first refresh. The failed and
    // ready jobs below are therefore still taken as the starting state.
    f.feed->jobAlerts().refresh();
    f.feed->following().applyListing({makeJob(QStringLiteral("a"), Job::Status::failed), ready(QStringLiteral("b"))});
    f.feed->jobAlerts().refresh();
    EXPECT_TRUE(f.shown.isEmpty());
}

TEST(RunnerFeedJobAlertsTest, KeptAnswersAndTheListingThatReplacesThemOnlySeed)
{
    // What changed since the answers were kept was told in the last run.
    AlertsFixture f;
    // From here until `goLive()`, refreshes record the jobs without posting, even when a listing
    // differs from the one before.
    test::showKept(*f.feed);
    f.feed->following().applyListing({makeJob(QStringLiteral("a"))});
    f.feed->jobAlerts().refresh();
    // In a live feed going from running to failed would post an alert. Here it is still part of
    // the seed, so nothing may appear.
    f.feed->following().applyListing({makeJob(QStringLiteral("a"), Job::Status::failed)});
    f.feed->jobAlerts().refresh();
    f.feed->following().goLive();
    f.feed->jobAlerts().refresh();
    EXPECT_TRUE(f.shown.isEmpty());

    // The first change after going live is news again, so the silence ends with the seed and does
    // not stick to the job.
    f.feed->jobs().put(ready(QStringLiteral("a")));
    f.feed->jobAlerts().refresh(ready(QStringLiteral("a")));
    EXPECT_EQ(f.shownIDs(), QList<QString>{QStringLiteral("a")});
}

TEST(RunnerFeedJobAlertsTest, ChangesPostReplaceOrWithdraw)
{
    Job published = ready(QStringLiteral("j"));
    // The base stays set, so the missing commits alone turn the ready job into a published one.
    published.commits = 0;
    Job dismissed = makeJob(QStringLiteral("j"), Job::Status::done);
    dismissed.dismissed = noon;
    Job failed = makeJob(QStringLiteral("j"), Job::Status::failed);
    Job done = makeJob(QStringLiteral("j"), Job::Status::done);
    Job running = makeJob(QStringLiteral("j"));

    // A new alert for the same job replaces the old one by being posted under the same id, without
    // a withdrawal: failed then done gives two posts and no withdrawal. An alert is withdrawn when
    // the job moves on with nothing new to post, as in failed then running. Done is the exception
    // and stays while the job runs again.
    const struct
    {
        const char *name;
        QList<Job> steps; // after a seed with the job running
        QList<QString> shown;
        QList<QString> withdrawn;
    } cases[] = {
        {"ready, then published: the ready alert goes, no Done", {ready(u"j"_s), published}, {u"j"_s}, {u"j"_s}},
        {"done, then dismissed", {done, dismissed}, {u"j"_s}, {u"j"_s}},
        {"done, started again: Done stays while it runs", {done, running}, {u"j"_s}, {}},
        {"done twice: told once", {done, running, done}, {u"j"_s}, {}},
        {"failed, then done: Done replaces it", {failed, done}, {u"j"_s, u"j"_s}, {}},
        {"failed, then running", {failed, running}, {u"j"_s}, {u"j"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses job id j, so it needs its own fixture: a completion told in one case
        // would otherwise silence Done in the next.
        AlertsFixture f;
        f.feed->following().applyListing({running});
        f.feed->jobAlerts().refresh();
        for (const Job &job : c.steps) {
            f.feed->jobs().put(job);
            // The store must hold the job before the refresh, so each step is a `put` and then a
            // `refresh` of the same job.
            f.feed->jobAlerts().refresh(job);
        }
        EXPECT_EQ(f.shownIDs(), c.shown);
        EXPECT_EQ(f.withdrawn, c.withdrawn);
    }
}

TEST(RunnerFeedJobAlertsTest, AToldCompletionIsNotToldAgainAfterARestart)
{
    AlertsFixture f;
    f.feed->following().applyListing({makeJob(QStringLiteral("j"))});
    f.feed->jobAlerts().refresh();
    f.feed->jobs().put(makeJob(QStringLiteral("j"), Job::Status::failed));
    f.feed->jobAlerts().refresh();
    f.feed->jobs().put(makeJob(QStringLiteral("j"), Job::Status::done));
    f.feed->jobAlerts().refresh();
    ASSERT_EQ(f.shownIDs(), (QList<QString>{QStringLiteral("j"), QStringLiteral("j")}));

    // A follow-up runs the job again and it finishes again: the Failed alert of the
    // follow-up is withdrawn, and Done is not told twice.
    f.restart();
    // Only the posts are cleared. The withdrawn list is still empty at this point, because Done
    // replaced Failed rather than withdrawing it, so the single withdrawal expected below belongs
    // to the second run.
    f.shown.clear();
    // The new feed takes the failed state as its seed, silently. When the job then finishes, the
    // stored completion suppresses the post, and the old alert is taken down instead.
    f.feed->following().applyListing({makeJob(QStringLiteral("j"), Job::Status::failed)});
    f.feed->jobAlerts().refresh();
    f.feed->jobs().put(makeJob(QStringLiteral("j"), Job::Status::done));
    f.feed->jobAlerts().refresh();
    EXPECT_TRUE(f.shown.isEmpty());
    EXPECT_EQ(f.withdrawn, QList<QString>{QStringLiteral("j")});
}

TEST(RunnerFeedJobAlertsTest, TheStoredCompletionsKeepTheNewest500)
{
    AlertsFixture f;
    f.feed->following().applyListing({makeJob(QStringLiteral("seed"))});
    f.feed->jobAlerts().refresh();
    // One more than the store keeps: 501 completions leave 500, so job-1 falls out and the list
    // runs from job-2 to job-501. The seed job never finishes and takes no place.
    for (int i = 1; i <= 501; ++i) {
        const Job done = makeJob(QStringLiteral("job-%1").arg(i), Job::Status::done);
        f.feed->jobs().put(done);
        f.feed->jobAlerts().refresh(done);
    }
    EXPECT_EQ(f.shown.size(), 501);
    const QStringList stored = f.storedDone();
    ASSERT_EQ(stored.size(), 500);
    EXPECT_EQ(stored.first(), QStringLiteral("job-2"));
    EXPECT_EQ(stored.last(), QStringLiteral("job-501"));

    // This run still knows the first one; the next launch does not.
    const auto finishAgain = [&f] {
        f.feed->following().applyListing({makeJob(QStringLiteral("job-1"))});
        f.feed->jobAlerts().refresh();
        f.feed->jobs().put(makeJob(QStringLiteral("job-1"), Job::Status::done));
        f.feed->jobAlerts().refresh();
    };
    // The 501 posts from the loop have to go first, or the check that job-1 stays silent could not
    // pass.
    f.shown.clear();
    finishAgain();
    EXPECT_TRUE(f.shown.isEmpty());
    f.restart();
    finishAgain();
    EXPECT_EQ(f.shownIDs(), QList<QString>{QStringLiteral("job-1")});
}

TEST(RunnerFeedJobAlertsTest, ARoutinesCompletionIsNeitherToldNorRemembered)
{
    AlertsFixture f;
    f.feed->following().applyListing({makeJob(QStringLiteral("j"))});
    f.feed->jobAlerts().refresh();
    RunnerJobExtras extras;
    // `routine` is an optional, so it has to be created before its id can be set.
    extras.routine.emplace();
    extras.routine->id = QStringLiteral("r1");
    // The extras go in before the job finishes, because the refresh below decides at once whether
    // the completion is told.
    f.feed->permissions().setExtrasEntry(QStringLiteral("j"), extras);
    f.feed->jobs().put(makeJob(QStringLiteral("j"), Job::Status::done));
    f.feed->jobAlerts().refresh();
    EXPECT_TRUE(f.shown.isEmpty());
    // Had the completion been silenced but still stored, j would be in this list. It takes no
    // place among the remembered completions.
    EXPECT_TRUE(f.storedDone().isEmpty());
}

TEST(RunnerFeedJobAlertsTest, ANoticeHeldBackWhileShownIsPostedOnceTheWindowLooksAway)
{
    // A job counts as shown in two ways: by its own place, or by the conversation named in its
    // extras. Both must hold the alert back.
    for (const bool byConversation : {false, true}) {
        SCOPED_TRACE(byConversation ? "the job's conversation is shown" : "the job is shown");
        AlertsFixture f;
        if (byConversation) {
            RunnerJobExtras extras;
            extras.conversation = QStringLiteral("c1");
            f.feed->permissions().setExtrasEntry(QStringLiteral("j"), extras);
            f.onScreen = {AlertPlace::conversation(QStringLiteral("c1"))};
        } else {
            f.onScreen = {AlertPlace::job(QStringLiteral("j"))};
        }
        f.feed->following().applyListing({makeJob(QStringLiteral("j")), makeJob(QStringLiteral("k"))});
        f.feed->jobAlerts().refresh();
        f.feed->jobs().put(ready(QStringLiteral("j")));
        f.feed->jobAlerts().refresh(ready(QStringLiteral("j")));
        // The repeated refresh shows that holding back lasts as long as the job is on screen and
        // that the notice is not marked as told meanwhile.
        f.feed->jobAlerts().refresh();
        EXPECT_TRUE(f.shown.isEmpty());

        f.onScreen.clear();
        f.feed->jobAlerts().refresh();
        ASSERT_EQ(f.shownIDs(), QList<QString>{QStringLiteral("j")});
        EXPECT_EQ(f.shown.first().title, QStringLiteral("Ready to publish: Upload retry"));
        // Once posted, the held notice is used up, so a further refresh adds nothing.
        f.feed->jobAlerts().refresh();
        EXPECT_EQ(f.shown.size(), 1);
    }
}

TEST(RunnerFeedJobAlertsTest, ACompletionSeenOnScreenIsNeverPosted)
{
    AlertsFixture f;
    f.onScreen = {AlertPlace::job(QStringLiteral("j"))};
    f.feed->following().applyListing({makeJob(QStringLiteral("j"))});
    f.feed->jobAlerts().refresh();
    f.feed->jobs().put(makeJob(QStringLiteral("j"), Job::Status::done));
    f.feed->jobAlerts().refresh();
    // Unlike a held "ready" notice, a plain completion seen on screen counts as told. It is stored
    // at once, so looking away does not bring it up.
    f.onScreen.clear();
    f.feed->jobAlerts().refresh();
    EXPECT_TRUE(f.shown.isEmpty());
    EXPECT_EQ(f.storedDone(), QStringList{QStringLiteral("j")});
}

TEST(RunnerFeedJobAlertsTest, AGoneJobLeavesTheFeedAndItsAlertIsWithdrawn)
{
    AlertsFixture f;
    // The failed job is part of the seed and was never posted, yet its id is still withdrawn when
    // the job goes.
    f.feed->following().applyListing({makeJob(QStringLiteral("a"), Job::Status::failed), makeJob(QStringLiteral("b"))});
    f.screen.jobs.insert(QStringLiteral("a"));
    f.feed->jobAlerts().refresh();
    // A server error, or no status at all, does not prove that the job is gone. Job, screen entry
    // and alert must all survive both; only the 404 below removes them.
    for (const std::optional<int> status : {std::optional<int>(500), std::optional<int>()}) {
        f.feed->jobs().dropGone(QStringLiteral("a"), status);
        EXPECT_EQ(f.feed->store().jobs().size(), 2);
        EXPECT_TRUE(f.withdrawn.isEmpty());
    }
    f.feed->jobs().dropGone(QStringLiteral("a"), 404);
    EXPECT_EQ(f.feed->store().jobs().size(), 1);
    EXPECT_FALSE(f.screen.jobs.contains(QStringLiteral("a")));
    EXPECT_EQ(f.withdrawn, QList<QString>{QStringLiteral("a")});

    // Listed again, its notice is news once more.
    f.feed->jobs().put(makeJob(QStringLiteral("a"), Job::Status::failed));
    // Dropping the job also forgets its last notice. If that were kept, the failed state would
    // look unchanged here and nothing would be posted.
    f.feed->jobAlerts().refresh();
    EXPECT_EQ(f.shownIDs(), QList<QString>{QStringLiteral("a")});
}

// ---- Inbox notifications ----

InboxItem makeItem(const QString &id, InboxItem::Kind kind = InboxItem::Kind::agentQuestion, qint64 ageSeconds = 60)
{
    InboxItem item;
    item.id = id;
    item.kind = kind;
    item.title = QStringLiteral("Which branch?");
    item.text = QStringLiteral("main or release");
    item.created = noon.addSecs(-ageSeconds);
    return item;
}

TEST(RunnerFeedInboxAlertsTest, TheFirstListingIsNotAnnouncedButANewItemIs)
{
    AlertsFixture f;
    // Before the first listing an arriving item is listed, not announced.
    f.feed->inbox().apply(makeItem(QStringLiteral("early")));
    EXPECT_EQ(f.feed->state().inbox.items.size(), 1);
    EXPECT_TRUE(f.shown.isEmpty());

    // Marks the early item as already known. The `deliverAlerts()` after it goes through the open
    // items and must still leave this one out.
    f.feed->inbox().markListed(f.feed->state().inbox.items);
    f.feed->inbox().deliverAlerts();
    EXPECT_TRUE(f.shown.isEmpty());

    f.feed->inbox().apply(makeItem(QStringLiteral("new")));
    ASSERT_EQ(f.shownIDs(), QList<QString>{QStringLiteral("new")});
    // The alert carries the item's id under "inbox", besides having it as its own id.
    EXPECT_EQ(f.shown.first().info.value(QStringLiteral("inbox")), QStringLiteral("new"));
    EXPECT_EQ(f.feed->state().inbox.items.size(), 2);
}

TEST(RunnerFeedInboxAlertsTest, OnlyFreshOpenItemsOfPostedKindsAreAnnounced)
{
    InboxItem later = makeItem(QStringLiteral("i"));
    // Still 60 seconds ahead of the clock, so the item is put aside. The copy below is due exactly
    // at the clock's time, which already counts as due.
    later.later = noon.addSecs(60);
    InboxItem laterPast = later;
    laterPast.later = noon;
    InboxItem start = makeItem(QStringLiteral("i"), InboxItem::Kind::start);
    start.options = {QStringLiteral("Start"), QStringLiteral("Not now")};
    InboxItem startLower = start;
    // Differs from the item above in case and in having a single option; the option is matched as
    // "Start" exactly.
    startLower.options = {QStringLiteral("start")};
    InboxItem jobPermission = makeItem(QStringLiteral("i"), InboxItem::Kind::permission);
    jobPermission.job = QStringLiteral("asking");
    InboxItem jobQuestion = makeItem(QStringLiteral("i"), InboxItem::Kind::question);
    // A question is dropped only if its job has a question of its own. "asking" is given one in
    // the loop and "quiet" is not, so the same item naming "quiet" is announced. A permission item
    // naming a job is not.
    jobQuestion.job = QStringLiteral("asking");
    InboxItem otherQuestion = jobQuestion;
    otherQuestion.job = QStringLiteral("quiet");

    InboxWords confirm;
    confirm.confirm = RunnerConfirm{QStringLiteral("deploy"), QStringLiteral("web"), std::nullopt};
    InboxWords hostApproval;
    hostApproval.talvi = TalviAsk{};
    hostApproval.talvi->type = QStringLiteral("host_approval");

    // Words are extra details kept by item id, and they can change the outcome: a bare review is
    // not announced, but one with a confirmation is. The age limit excludes its end: 3599 seconds
    // passes and 3600 does not.
    const struct
    {
        const char *name;
        InboxItem item;
        std::optional<InboxWords> words;
        bool announced;
    } cases[] = {
        {"3599 seconds old", makeItem(u"i"_s, InboxItem::Kind::agentQuestion, 3599), {}, true},
        {"exactly 3600 seconds old", makeItem(u"i"_s, InboxItem::Kind::agentQuestion, 3600), {}, false},
        {"put aside until later", later, {}, false},
        {"put aside until now", laterPast, {}, true},
        {"a start item offering Start", start, {}, true},
        {"a start item offering start", startLower, {}, false},
        {"a permission of no job", makeItem(u"i"_s, InboxItem::Kind::permission), {}, true},
        {"a permission of a job", jobPermission, {}, false},
        {"a question of a job that asks it itself", jobQuestion, {}, false},
        {"a question of another job", otherQuestion, {}, true},
        {"a review", makeItem(u"i"_s, InboxItem::Kind::review), {}, false},
        {"a review with a confirmation", makeItem(u"i"_s, InboxItem::Kind::review), confirm, true},
        {"a teammate's host approval", makeItem(u"i"_s, InboxItem::Kind::start), hostApproval, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AlertsFixture f;
        Job asks = makeJob(QStringLiteral("asking"));
        asks.question = Plan::Question{QStringLiteral("Which?"), {}};
        f.feed->following().applyListing({asks, makeJob(QStringLiteral("quiet"))});
        // The words must be there before the item arrives, because `apply()` decides on the alert
        // at once.
        if (c.words)
            f.feed->inbox().applyListing(f.feed->state().inbox.items, {{c.item.id, *c.words}});
        // Without this the feed would treat the item as arriving before the first listing, and
        // every case would come out silent.
        f.feed->inbox().markListed({});
        f.feed->inbox().apply(c.item);
        EXPECT_EQ(f.shown.size(), c.announced ? 1 : 0);
    }
}

TEST(RunnerFeedInboxAlertsTest, AnItemHeldBackWhileItsConversationIsShownIsAnnouncedAfterwards)
{
    AlertsFixture f;
    f.feed->inbox().markListed({});
    InboxWords words;
    words.conversation = QStringLiteral("c1");
    // The item itself does not name its conversation; the link comes from these words, stored
    // under the item's id before it arrives.
    f.feed->inbox().applyListing(f.feed->state().inbox.items, {{QStringLiteral("i"), words}});
    f.onScreen = {AlertPlace::conversation(QStringLiteral("c1"))};
    f.feed->inbox().apply(makeItem(QStringLiteral("i")));
    EXPECT_TRUE(f.shown.isEmpty());

    f.onScreen.clear();
    // Both calls run after the window looks away, and together they must post the held item once.
    f.feed->jobAlerts().refresh();
    f.feed->inbox().deliverAlerts();
    EXPECT_EQ(f.shownIDs(), QList<QString>{QStringLiteral("i")});
    EXPECT_EQ(f.shown.first().info.value(QStringLiteral("conversation")), QStringLiteral("c1"));
    f.feed->inbox().deliverAlerts();
    EXPECT_EQ(f.shown.size(), 1);
}

TEST(RunnerFeedInboxAlertsTest, AnAnsweredItemMovesToHistoryAndItsAlertIsWithdrawn)
{
    AlertsFixture f;
    f.feed->inbox().markListed({});
    f.feed->inbox().apply(makeItem(QStringLiteral("i")));
    f.feed->inbox().apply(makeItem(QStringLiteral("k")));
    ASSERT_EQ(f.shown.size(), 2);

    InboxItem answered = makeItem(QStringLiteral("i"));
    answered.done = noon;
    answered.answer = QStringLiteral("main");
    // Applying the item with `done` set moves it out of the open list instead of updating it
    // there, and history gets the answered copy.
    f.feed->inbox().apply(answered);
    ASSERT_EQ(f.feed->state().inbox.items.size(), 1);
    EXPECT_EQ(f.feed->state().inbox.items.first().id, QStringLiteral("k"));
    EXPECT_EQ(f.feed->state().inbox.history, QList<InboxItem>{answered});
    EXPECT_EQ(f.withdrawn, QList<QString>{QStringLiteral("i")});

    // Put aside: listed still, its alert withdrawn.
    InboxItem putAside = makeItem(QStringLiteral("k"));
    putAside.later = noon.addSecs(600);
    f.feed->inbox().apply(putAside);
    EXPECT_EQ(f.feed->state().inbox.items.size(), 1);
    EXPECT_EQ(f.withdrawn, (QList<QString>{QStringLiteral("i"), QStringLiteral("k")}));
    // Putting k aside adds a withdrawal but no post, and the record of the two earlier posts
    // stays.
    EXPECT_EQ(f.shown.size(), 2);
}

// ---- Watch notices ----

WatchNotice makeNotice(const QString &id, qint64 ageSeconds = 60)
{
    WatchNotice notice;
    notice.kind = QStringLiteral("watch");
    notice.id = id;
    notice.title = QStringLiteral("New error in checkout");
    notice.text = QStringLiteral("TypeError: <b>cart</b> is undefined");
    notice.created = noon.addSecs(-ageSeconds);
    return notice;
}

TEST(RunnerFeedWatchNoticesTest, ANoticeAlertsOnce)
{
    AlertsFixture f;
    // Watch notices need no `markListed()` first: the first `apply()` on a new feed already
    // alerts.
    f.feed->inbox().apply(makeNotice(QStringLiteral("n1")));
    WatchNotice changed = makeNotice(QStringLiteral("n1"));
    changed.text = QStringLiteral("Seen again");
    f.feed->inbox().apply(makeNotice(QStringLiteral("n2")));
    f.feed->inbox().apply(changed);
    EXPECT_EQ(f.center.notices, (QList<QString>{QStringLiteral("n1"), QStringLiteral("n2")}));
    EXPECT_TRUE(f.withdrawn.isEmpty());
    ASSERT_EQ(f.feed->state().notices.open.size(), 2);
    // The changed copy takes the place of the first n1 and comes after n2, although both have the
    // same creation time.
    EXPECT_EQ(f.feed->state().notices.open.last(), changed);
}

TEST(RunnerFeedWatchNoticesTest, ANoticeThatNoLongerWantsTheUserIsWithdrawn)
{
    WatchNotice done = makeNotice(QStringLiteral("n"));
    done.done = noon;
    WatchNotice snoozed = makeNotice(QStringLiteral("n"));
    snoozed.later = noon.addSecs(60);
    WatchNotice triaged = makeNotice(QStringLiteral("n"));
    triaged.triage = QStringLiteral("ignore");
    WatchNotice wanted = makeNotice(QStringLiteral("n"));
    wanted.triage = QStringLiteral("needs_you");
    WatchNotice dueNow = makeNotice(QStringLiteral("n"));
    dueNow.later = noon;

    // Each notice is the first one its feed sees, so a withdrawal is sent even for an id that was
    // never posted. An hour-old notice is different: it stays listed, with neither a post nor a
    // withdrawal. Only the done one leaves the open list.
    const struct
    {
        const char *name;
        WatchNotice notice;
        bool listed;
        bool withdrawn;
        bool posted;
    } cases[] = {
        {"done", done, false, true, false},
        {"snoozed", snoozed, true, true, false},
        {"triaged away", triaged, true, true, false},
        {"triaged to the user", wanted, true, false, true},
        {"snoozed until now", dueNow, true, false, true},
        {"an hour old", makeNotice(u"n"_s, 3600), true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AlertsFixture f;
        f.feed->inbox().apply(c.notice);
        EXPECT_EQ(f.feed->state().notices.open.size(), c.listed ? 1 : 0);
        EXPECT_EQ(f.withdrawn, c.withdrawn ? QList<QString>{QStringLiteral("n")} : QList<QString>{});
        EXPECT_EQ(f.center.notices.size(), c.posted ? 1 : 0);
    }
}

TEST(RunnerFeedWatchNoticesTest, AListingReplacesTheNoticesSortedAndWithdrawsTheGoneOnes)
{
    AlertsFixture f;
    f.feed->inbox().replaceNotices(
        {makeNotice(QStringLiteral("a")), makeNotice(QStringLiteral("b")), makeNotice(QStringLiteral("c"))});
    WatchNotice doneB = makeNotice(QStringLiteral("b"));
    doneB.done = noon;
    WatchNotice doneX = makeNotice(QStringLiteral("x"));
    doneX.done = noon;
    const WatchNotice newer = makeNotice(QStringLiteral("d"), 10);
    const WatchNotice sameAge = makeNotice(QStringLiteral("e"), 100);
    const WatchNotice older = makeNotice(QStringLiteral("f"), 100);
    // a is missing and b is done, so both are withdrawn; x is done too but was never open, so it
    // is not. The rest are sorted oldest first: e and f at 100 seconds, c at 50, d at 10. e and f
    // tie and keep the order they were listed in.
    f.feed->inbox().replaceNotices({newer, doneB, sameAge, makeNotice(QStringLiteral("c"), 50), older, doneX});
    EXPECT_EQ(f.withdrawn, (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    QList<QString> ids;
    for (const WatchNotice &notice : f.feed->state().notices.open)
        ids.append(notice.id);
    EXPECT_EQ(ids, (QList<QString>{u"e"_s, u"f"_s, u"c"_s, u"d"_s}));
    // Replacing the list posts nothing by itself, not even for d, e and f, which are new in the
    // second listing.
    EXPECT_TRUE(f.center.notices.isEmpty());
}

// ---- Never twice ----

TEST(RunnerFeedAlertsTest, AReconnectPostsNothingAgain)
{
    AlertsFixture f;
    f.feed->following().applyListing({makeJob(QStringLiteral("j"))});
    f.feed->jobAlerts().refresh();
    f.feed->inbox().markListed({});
    f.feed->inbox().replaceNotices({});
    f.feed->jobs().put(makeJob(QStringLiteral("j"), Job::Status::failed));
    f.feed->jobAlerts().refresh();
    f.feed->inbox().apply(makeItem(QStringLiteral("i")));
    f.feed->inbox().apply(makeNotice(QStringLiteral("n")));
    // One post is the failed job and the other the inbox item; watch notices are recorded in a
    // list of their own.
    ASSERT_EQ(f.shown.size(), 2);
    ASSERT_EQ(f.center.notices.size(), 1);

    // The connected load lists the same again, and the events replay.
    f.feed->following().applyListing({makeJob(QStringLiteral("j"), Job::Status::failed)});
    f.feed->jobAlerts().refresh();
    f.feed->inbox().markListed(f.feed->state().inbox.items);
    f.feed->inbox().applyListing(f.feed->state().inbox.items, {});
    f.feed->inbox().replaceNotices({makeNotice(QStringLiteral("n"))});
    f.feed->inbox().deliverAlerts();
    f.feed->inbox().apply(makeItem(QStringLiteral("i")));
    f.feed->inbox().apply(makeNotice(QStringLiteral("n")));
    f.feed->jobAlerts().refresh(makeJob(QStringLiteral("j"), Job::Status::failed));
    EXPECT_EQ(f.shown.size(), 2);
    EXPECT_EQ(f.center.notices.size(), 1);
}

TEST(RunnerFeedAlertsTest, ARestartPostsNothingAgain)
{
    AlertsFixture f;
    f.feed->following().applyListing({makeJob(QStringLiteral("j"))});
    f.feed->jobAlerts().refresh();
    f.feed->inbox().markListed({});
    f.feed->inbox().replaceNotices({});
    f.feed->jobs().put(makeJob(QStringLiteral("j"), Job::Status::done));
    f.feed->jobAlerts().refresh();
    f.feed->inbox().apply(makeItem(QStringLiteral("i")));
    f.feed->inbox().apply(makeNotice(QStringLiteral("n")));
    ASSERT_EQ(f.shown.size(), 2);

    f.restart();
    // The center outlives the feed, so its records are emptied here, and anything found at the end
    // was posted by the new one.
    f.shown.clear();
    f.center.notices.clear();
    // The first connect lists what is open; then the runner sends what changes.
    f.feed->following().applyListing({makeJob(QStringLiteral("j"), Job::Status::done)});
    f.feed->jobAlerts().refresh();
    f.feed->inbox().markListed({makeItem(QStringLiteral("i"))});
    f.feed->inbox().applyListing({makeItem(QStringLiteral("i"))}, {});
    f.feed->inbox().replaceNotices({makeNotice(QStringLiteral("n"))});
    f.feed->inbox().deliverAlerts();
    // Same id with a new text: the listing above made n known to the new feed, so a change to it
    // is no reason to alert.
    WatchNotice changed = makeNotice(QStringLiteral("n"));
    changed.text = QStringLiteral("Seen twice");
    f.feed->inbox().apply(changed);
    f.feed->inbox().apply(makeItem(QStringLiteral("i")));
    EXPECT_TRUE(f.shown.isEmpty());
    EXPECT_TRUE(f.center.notices.isEmpty());
}

TEST(RecentIDsTest, KeepsTheNewestInTheOrderAdded)
{
    // With room for three, the second "a" changes nothing and does not move to the end. The list
    // is a, b, c when "d" arrives and pushes out "a". Had the repeat counted as newest, "b" would
    // have gone instead.
    RecentIDs ids(3);
    for (const char *id : {"a", "b", "a", "c", "d"})
        ids.insert(QString::fromLatin1(id));
    EXPECT_EQ(ids.ids(), (QList<QString>{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_FALSE(ids.contains(QStringLiteral("a")));
    // `insert` returns true for an id not held. Since "a" was pushed out it counts as new again,
    // and it drops "b", now the oldest, to stay at three.
    EXPECT_TRUE(ids.insert(QStringLiteral("a")));
    EXPECT_FALSE(ids.contains(QStringLiteral("b")));
    EXPECT_EQ(ids.size(), 3);
}

} // namespace
} // namespace talvo
