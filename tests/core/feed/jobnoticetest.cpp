/*
 * Checks which notice a job's state gives and what key, title and body that notice then has. A
 * table pairs each job with the expected result of noticeOf; the key, title and body are compared
 * after that, as they are made from the notice and the job together. The jobs come from one shared
 * base with a few fields changed, so a case shows which field decides. The review notice is passed
 * in directly by a test of its own, as no job in the table gives it.
 */
#include "core/feed/jobnotice.h"
#include "core/records/job.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The default summary has two lines so that the ready case can show that the body takes the first
// line alone.
Job noticeJob(Job::Status status, const QString &summary = QStringLiteral("Retried the upload\nand more"))
{
    Job job;
    job.id = QStringLiteral("j1");
    job.title = QStringLiteral("Upload retry");
    job.summary = summary;
    job.status = status;
    job.kind = Plan::Kind::fix;
    return job;
}

// Works on its own copy, so the caller's job keeps no permission. With `asks` set the permission
// carries a question, which turns the expected notice from permission into question.
Job withPermission(Job job, const QString &id, bool asks)
{
    Permission permission;
    permission.id = id;
    permission.title = QStringLiteral("Run npm test");
    if (asks)
        permission.question = Permission::Asked{QStringLiteral("Which?")};
    job.permission = permission;
    return job;
}

Job readyToPublish(std::optional<QString> publishError = std::nullopt)
{
    // The status is the same as in the done cases: the base and the two commits are what make it
    // ready to publish. A publish error leaves the notice and its key at "ready" and changes the
    // title and the body.
    Job job = noticeJob(Job::Status::done);
    job.base = QStringLiteral("main");
    job.commits = 2;
    job.publishError = std::move(publishError);
    return job;
}

TEST(JobNoticeTest, AJobsStateGivesItsNoticeKeyTitleAndBody)
{
    Job asking = noticeJob(Job::Status::running);
    asking.question = Plan::Question{QStringLiteral("Which branch?"), {}};
    // Built from `asking`, so the job holds two questions: its own "Which branch?" and the
    // permission's "Which?". The expected body is the job's own.
    Job permissionQuestion = withPermission(asking, QStringLiteral("p2"), true);
    Job interrupted = noticeJob(Job::Status::interrupted);
    interrupted.reason = QStringLiteral("The Mac slept.");
    Job dismissed = noticeJob(Job::Status::done);
    dismissed.dismissed = QDateTime::currentDateTimeUtc();
    Job reviewing = noticeJob(Job::Status::done);
    reviewing.reviewOf = QStringLiteral("j0");

    const struct
    {
        const char *name;
        Job job;
        bool routine;
        std::optional<Notice> notice;
        QString key;
        QString title;
        QString body;
    } cases[] = {
        {"a permission", withPermission(noticeJob(Job::Status::running), QStringLiteral("p1"), false), false,
         Notice::permission, QStringLiteral("permission:p1"), QStringLiteral("Needs your OK: Upload retry"),
         QStringLiteral("Run npm test")},
        {"a permission that asks is a question", permissionQuestion, false, Notice::question,
         QStringLiteral("question"), QStringLiteral("Question: Upload retry"), QStringLiteral("Which branch?")},
        {"ready", readyToPublish(), false, Notice::ready, QStringLiteral("ready"),
         QStringLiteral("Ready to publish: Upload retry"), QStringLiteral("Retried the upload")},
        {"ready with a publish error", readyToPublish(QStringLiteral("Push refused.")), false, Notice::ready,
         QStringLiteral("ready"), QStringLiteral("Couldn't publish: Upload retry"), QStringLiteral("Push refused.")},
        {"failed without a summary", noticeJob(Job::Status::failed, QString()), false, Notice::failed,
         QStringLiteral("failed"), QStringLiteral("Failed: Upload retry"), QStringLiteral("Failed")},
        {"interrupted", interrupted, false, Notice::interrupted, QStringLiteral("interrupted"),
         QStringLiteral("Needs you: Upload retry"), QStringLiteral("The Mac slept.")},
        {"done", noticeJob(Job::Status::done, QStringLiteral("\n\nAll green")), false, Notice::done,
         QStringLiteral("done"), QStringLiteral("Done: Upload retry"), QStringLiteral("All green")},
        {"done without a summary", noticeJob(Job::Status::done, QString()), false, Notice::done, QStringLiteral("done"),
         QStringLiteral("Done: Upload retry"), QStringLiteral("Done")},
        {"a routine's finished job", noticeJob(Job::Status::done), true, std::nullopt, {}, {}, {}},
        {"a dismissed job", dismissed, false, std::nullopt, {}, {}, {}},
        {"a review of another job", reviewing, false, std::nullopt, {}, {}, {}},
        {"a running job", noticeJob(Job::Status::running), false, std::nullopt, {}, {}, {}},
    };
    for (const auto &test : cases) {
        const std::optional<Notice> notice = noticeOf(test.job, test.routine);
        EXPECT_EQ(notice, test.notice) << test.name;
        // The failed expectation above is already recorded. Going on would dereference an empty
        // notice or compare texts made for another one.
        if (!notice || notice != test.notice)
            continue;
        EXPECT_EQ(noticeKey(*notice, test.job), test.key) << test.name;
        EXPECT_EQ(noticeTitle(*notice, test.job), test.title) << test.name;
        EXPECT_EQ(noticeBody(*notice, test.job), test.body) << test.name;
    }
}

TEST(JobNoticeTest, AReviewNoticeHandsTheJobOver)
{
    Job job = noticeJob(Job::Status::done);
    EXPECT_EQ(noticeBody(Notice::review, job),
              QStringLiteral("Talvo's review found a blocker it asked to fix before. Take it from here."));
    // Without a review on the job the body speaks of a blocker; with one it gives the round, here
    // 3, as the number of times changes were requested.
    job.review = Review{};
    job.review->round = 3;
    EXPECT_EQ(noticeBody(Notice::review, job), QStringLiteral("Talvo requested changes 3 times. Take it from here."));
}

} // namespace
} // namespace talvo
