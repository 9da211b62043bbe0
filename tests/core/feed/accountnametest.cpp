/*
 * Checks that the feed turns a job's account id into that account's name, and gives back the id
 * while no account matches.
 */
#include "feedfixture.h"

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

TEST(RunnerFeedAccountName, NamesTheJobsAccountOrKeepsItsId)
{
    FeedFixture f;
    Job job;
    job.account = u"acct-2"_s;
    EXPECT_EQ(f.feed.accountName(job), u"acct-2"_s) << "no accounts yet";

    seedStatus(f.feed, [](RunnerStatus &status) {
        AccountState first;
        first.account = {u"acct-1"_s, u"claude"_s, u"Home"_s, {}, {}};
        AccountState second;
        second.account = {u"acct-2"_s, u"codex"_s, u"Work"_s, {}, {}};
        AccountState again = second;
        // Repeats acct-2 under another name, so a lookup that took the last match would give
        // Later.
        again.account.name = u"Later"_s;
        status.accounts = {first, second, again};
    });
    EXPECT_EQ(f.feed.accountName(job), u"Work"_s) << "the first account of that id";
    job.account = u"acct-9"_s;
    EXPECT_EQ(f.feed.accountName(job), u"acct-9"_s);
}

} // namespace
} // namespace talvo::test
