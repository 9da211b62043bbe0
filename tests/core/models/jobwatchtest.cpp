/*
 * Edits a feed store and checks which watchers of a job watch are called and with which change
 * flags. The fixture seeds three jobs and registers three callbacks that append to one shared log;
 * a test makes an edit, then empties the log and compares it, so an expectation covers just the
 * edits since the last one. Calls must arrive before the store call returns, since no event loop
 * runs in between. Where two watchers share a job, the expected lists also fix that the one
 * registered first is told first.
 */
#include "core/models/jobwatch.h"
#include "support/feedviewfixture.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using Change = JobWatch::Change;
using Changes = JobWatch::Changes;

// Two calls with the same arguments give equal jobs, which the tests use to send a job again
// without changing it. The defaults put j1 and j3 on claude and acc-a; j2 gets codex and acc-b, so
// an account or share edit can be aimed at one side.
Job watchedJob(const QString &id, const QString &agent = u"claude"_s, const QString &account = u"acc-a"_s)
{
    Job made;
    made.id = id;
    made.agent = agent;
    made.account = account;
    made.status = JobStatus::running;
    // A fixed moment: a job made again a millisecond later is an equal job, not a changed one.
    made.created = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    return made;
}

AccountState account(const QString &id, const QString &name)
{
    AccountState state;
    state.account.id = id;
    state.account.name = name;
    return state;
}

// The grant follows from the agent, so share(codex, 10) made twice is the same grant with the same
// use and must not count as news.
RunnerShares::Share share(const QString &agent, qint64 used)
{
    RunnerShares::Share made;
    made.grant = u"g-"_s + agent;
    made.from = u"m-ana"_s;
    made.agent = agent;
    made.usedCents = used;
    return made;
}

// Three jobs, a watcher on each of two of them and a second watcher on the first; every
// watcher writes down what it was told.
class JobWatchTest : public ::testing::Test
{
protected:
    JobWatchTest()
    {
        feed.store.upsertJob(watchedJob(u"j1"_s));
        feed.store.upsertJob(watchedJob(u"j2"_s, u"codex"_s, u"acc-b"_s));
        feed.store.upsertJob(watchedJob(u"j3"_s));
        // The watch lasts as long as the object, so each one is held by its own pointer and a test
        // can destroy it alone.
        watchers.emplace_back(std::make_unique<QObject>());
        watchers.emplace_back(std::make_unique<QObject>());
        watchers.emplace_back(std::make_unique<QObject>());
        // Registered after the three upserts, so their arrivals are not in the log when a test
        // starts.
        watchAs(0, u"j1"_s);
        watchAs(1, u"j1"_s);
        watchAs(2, u"j2"_s);
    }

    JobWatch &watch() { return *feed.view().models().watch; }

    // One object watches one job at a time: calling this again for the same watcher moves it to
    // the new id and replaces its callback.
    void watchAs(int watcher, const QString &id)
    {
        watch().watch(watchers.at(watcher).get(), id, [this, watcher](Changes changes) {
            told.append({watcher, changes});
        });
    }

    void setExtras(const QString &id)
    {
        // The job is noted inside the edit, which lets the event be narrowed to one job instead of
        // the whole permissions area. Writing the same mode again is still an event; the second
        // edit of j3 further down depends on that.
        feed.store.edit(FeedArea::permissions, [&](FeedState &state) {
            state.permissions.extras[id].mode = u"plan"_s;
            feed.store.noteExtras(id);
        });
    }

    QList<std::pair<int, Changes>> takeTold() { return std::exchange(told, {}); }

    // Destroyed last of the three, so the watchers go while the watch they are registered with is
    // still there.
    FeedViewFixture feed;
    std::vector<std::unique_ptr<QObject>> watchers;
    QList<std::pair<int, Changes>> told;
};

TEST_F(JobWatchTest, AJobOrExtrasEventTellsThatJobsWatchersOnly)
{
    Job changed = watchedJob(u"j1"_s);
    changed.step = u"Testing"_s;
    feed.store.upsertJob(changed);
    EXPECT_EQ(takeTold(), (QList<std::pair<int, Changes>>{{0, Change::row}, {1, Change::row}}));

    feed.store.upsertJob(watchedJob(u"j3"_s)); // watched by none
    setExtras(u"j3"_s);
    EXPECT_TRUE(takeTold().isEmpty());

    setExtras(u"j2"_s);
    EXPECT_EQ(takeTold(), (QList<std::pair<int, Changes>>{{2, Change::extras}}));
}

TEST_F(JobWatchTest, RemovalsAndResetsTellOnlyTheJobsTheyChanged)
{
    feed.store.dropJob(u"j3"_s);
    EXPECT_TRUE(takeTold().isEmpty()) << "the watched rows moved but are the same jobs";

    feed.store.dropJob(u"j2"_s);
    EXPECT_EQ(takeTold(), (QList<std::pair<int, Changes>>{{2, Change::row}}));

    Job changed = watchedJob(u"j1"_s);
    changed.step = u"Reset"_s;
    // The reset hands over a whole list, but only differences count: j1 has a new step and two
    // watchers, j2 was dropped above and has one, so 2 + 1 = 3 calls. Only the number is checked,
    // not their order.
    feed.store.resetJobs({changed, watchedJob(u"j2"_s, u"codex"_s, u"acc-b"_s)});
    const auto afterReset = takeTold();
    EXPECT_EQ(afterReset.size(), 3) << "j1 changed and j2 came back";

    // The list does differ, by j4, but nobody watches that job.
    feed.store.resetJobs({changed, watchedJob(u"j2"_s, u"codex"_s, u"acc-b"_s), watchedJob(u"j4"_s)});
    EXPECT_TRUE(takeTold().isEmpty()) << "a reset with equal watched jobs";
}

TEST_F(JobWatchTest, AccountsAndSharesTellTheJobsTheyServe)
{
    // Accounts reach a job through its account id: acc-a serves j1 with two watchers and acc-b
    // serves j2 with one.
    feed.store.edit(FeedArea::settings, [](FeedState &state) {
        state.settings.accounts = {account(u"acc-a"_s, u"Work"_s), account(u"acc-b"_s, u"Home"_s)};
    });
    EXPECT_EQ(takeTold().size(), 3) << "both accounts are new";

    // The list is replaced whole, yet acc-a is equal to before, so only the watcher of j2 hears of
    // the new name.
    feed.store.edit(FeedArea::settings, [](FeedState &state) {
        state.settings.accounts = {account(u"acc-a"_s, u"Work"_s), account(u"acc-b"_s, u"House"_s)};
    });
    EXPECT_EQ(takeTold(), (QList<std::pair<int, Changes>>{{2, Change::accounts}}));

    feed.store.edit(FeedArea::settings, [](FeedState &state) { state.settings.github = u"ana"_s; });
    EXPECT_TRUE(takeTold().isEmpty()) << "settings beside the accounts";

    // Shares are matched to jobs by agent, and codex is the agent of j2 alone among the watched
    // jobs.
    feed.store.edit(FeedArea::sharing, [](FeedState &state) { state.sharing.shares = {share(u"codex"_s, 10)}; });
    EXPECT_EQ(takeTold(), (QList<std::pair<int, Changes>>{{2, Change::shares}}));
    // The codex share is unchanged, so only claude's is news, and it counts by appearing even with
    // nothing used.
    feed.store.edit(FeedArea::sharing, [](FeedState &state) {
        state.sharing.shares = {share(u"codex"_s, 10), share(u"claude"_s, 0)};
    });
    EXPECT_EQ(takeTold(), (QList<std::pair<int, Changes>>{{0, Change::shares}, {1, Change::shares}}));
}

TEST_F(JobWatchTest, AWatcherGoneOrMovedIsNoLongerTold)
{
    // Destroying the object is enough to end its watch. What remains is watcher 1 on j1 and
    // watcher 2 on j3, so the edit of j2 reaches nobody.
    watchers.at(0).reset();
    watchAs(2, u"j3"_s); // moves from j2
    setExtras(u"j1"_s);
    setExtras(u"j2"_s);
    setExtras(u"j3"_s);
    EXPECT_EQ(takeTold(), (QList<std::pair<int, Changes>>{{1, Change::extras}, {2, Change::extras}}));
    EXPECT_EQ(watch().watcherCount(), 2);

    // A watcher told first may take its fellow watcher away: the other is not called.
    watch().watch(watchers.at(1).get(), u"j3"_s, [this](Changes) { watchers.at(2).reset(); });
    watchAs(2, u"j3"_s); // now told after watcher 1
    // Watcher 1 now has a callback that logs nothing, so an empty log shows that watcher 2 was not
    // called, and the count falling from 2 to 1 shows that the callback did run.
    setExtras(u"j3"_s);
    EXPECT_TRUE(takeTold().isEmpty());
    EXPECT_EQ(watch().watcherCount(), 1);
}

TEST_F(JobWatchTest, AJobWatchedBeforeItArrivesIsToldOfItsArrival)
{
    // An id the store does not know yet can be watched; its arrival is then a row change like any
    // other.
    watchAs(2, u"j9"_s);
    feed.store.upsertJob(watchedJob(u"j9"_s));
    EXPECT_EQ(takeTold(), (QList<std::pair<int, Changes>>{{2, Change::row}}));
    ASSERT_NE(watch().job(u"j9"_s), nullptr);
    EXPECT_EQ(watch().job(u"j9"_s)->id, u"j9"_s);
    EXPECT_EQ(watch().job(u"nope"_s), nullptr);
}

} // namespace
} // namespace talvo::test
