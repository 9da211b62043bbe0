#include "support/recordingalertcenter.h"
#include "testscreen.h"

#include "core/feed/alert.h"
#include "core/feed/feedstore.h"
#include "core/feed/jobalerts.h"
#include "core/platform/settings.h"
#include "core/records/job.h"
#include "support/awaittask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

Job listedJob(int i)
{
    Job job;
    job.id = QStringLiteral("j-%1").arg(i);
    job.agent = QStringLiteral("claude");
    job.title = QStringLiteral("Upload retry");
    job.kind = Plan::Kind::fix;
    // A third fails (a notice), a third is done (a notice, remembered), a third runs (none).
    job.status = i % 3 == 0 ? Job::Status::failed : i % 3 == 1 ? Job::Status::done : Job::Status::running;
    return job;
}

// A listing only seeds the notices, however long it is; a long one is looked at on another
// thread, and a job that changes meanwhile must not be judged by the listing it left.
TEST(JobAlerts, AListingOnlySeedsAndAJobChangedMeanwhileCountsAsItIsNow)
{
    const struct
    {
        const char *name;
        int jobs;
        bool changedMeanwhile; // j-2 fails while the seed is under way
    } cases[] = {
        {"a short listing", 12, false},
        {"a long listing", 3000, false},
        {"a long listing, a job changed meanwhile", 3000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        Settings settings(folder.filePath(QStringLiteral("settings.conf")));
        TestScreen screen;
        FeedStore store;
        RecordingAlertCenter center;
        const QList<Alert> &posted = center.shown;
        JobAlerts alerts(store, settings, screen, center);
        QList<Job> listing;
        for (int i = 0; i < c.jobs; ++i)
            listing.append(listedJob(i));
        store.resetJobs(listing);

        QCoro::Task<QList<QString>> refreshing = alerts.refreshListed();
        Job failing = listedJob(2);
        failing.status = Job::Status::failed;
        if (c.changedMeanwhile)
            store.upsertJob(failing);
        const QList<QString> quiet = awaitTask(std::move(refreshing));

        EXPECT_TRUE(posted.isEmpty());
        EXPECT_EQ(quiet.size(), c.jobs / 3 - (c.changedMeanwhile ? 1 : 0));
        EXPECT_EQ(quiet.contains(QStringLiteral("j-2")), !c.changedMeanwhile);
        EXPECT_EQ(settings.value(QStringLiteral("alertedDone")).toStringList().last(),
                  QStringLiteral("j-%1").arg(c.jobs - 2));

        // The failure told already is not told again; one that comes now is.
        if (!c.changedMeanwhile)
            store.upsertJob(failing);
        alerts.refresh(failing);
        EXPECT_EQ(posted.size(), c.changedMeanwhile ? 0 : 1);
    }
}

} // namespace
} // namespace talvo::test
