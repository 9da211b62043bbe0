/*
 * Fills one store and one conversation list, then checks that the models handed out with the view
 * each show their own part. The inbox item is put off, so it stays hidden until the fixture's
 * clock is moved on and the inbox is refreshed.
 */
#include "core/models/feedmodels.h"
#include "core/models/conversationlistmodel.h"
#include "core/models/inboxmodel.h"
#include "core/models/joblistmodel.h"
#include "core/models/permissionhistorymodel.h"
#include "support/feedviewfixture.h"

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// The shared models are made over the view they are handed out with: each follows its part
// of it, and the inbox waits by that view's clock.
TEST(FeedModels, EachModelFollowsItsPartOfTheViewAndTheInboxItsClock)
{
    FeedViewFixture feed;
    const FeedView::Models &models = feed.view().models();
    ASSERT_TRUE(models.jobs && models.inbox && models.conversations && models.permissions && models.turns);

    Job job;
    job.id = u"j1"_s;
    job.status = JobStatus::running;
    job.created = feed.now;
    feed.store.upsertJob(job);
    InboxItem putOff;
    putOff.id = u"i1"_s;
    putOff.title = u"Pick one"_s;
    putOff.created = feed.now.addSecs(-3600);
    // Equals the time the clock is moved to below, so the last check also shows that an item
    // counts as due at that very moment.
    putOff.later = feed.now.addSecs(3600);
    PermissionRecord asked;
    asked.job = u"j1"_s;
    asked.permission.id = u"p1"_s;
    asked.created = feed.now;
    feed.store.edit(FeedArea::inbox, [&](FeedState &state) { state.inbox.items = {putOff}; });
    feed.store.resetPermissionHistory({asked});
    RunnerConversation conversation;
    conversation.id = u"c1"_s;
    feed.conversations.setItems({conversation});

    EXPECT_EQ(models.jobs->rowCount(), 1);
    EXPECT_EQ(models.permissions->rowCount(), 1);
    EXPECT_EQ(models.conversations->rowCount(), 1);
    EXPECT_EQ(models.inbox->rowCount(), 0) << "put off for an hour";
    feed.now = feed.now.addSecs(3600);
    // Moving the clock changes nothing in the store, so the inbox has to be asked to look at the
    // time again.
    models.inbox->refresh();
    EXPECT_EQ(models.inbox->rowCount(), 1);
}

} // namespace
} // namespace talvo::test
