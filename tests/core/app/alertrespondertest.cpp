/*
 * Checks what happens to an answer given on a notification: it is sent to the runner, handed to
 * the window's callbacks, or turned into opening its place with the typed words as a draft. The
 * responder works on a real feed that points at a fake runner, so the tests can compare the
 * requests sent, the feed's jobs afterwards and what the callbacks recorded. Failures matter as
 * much as successes: a reply that cannot be delivered must come back to the user as a draft.
 * Keeping such drafts in the settings is tested at the end.
 */
#include "core/app/alertresponder.h"
#include "core/feed/drafts.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "core/records/coding/json.h"
#include "core/runner/runnererror.h"

#include "../records/jobfixture.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/testhome.h"
#include "support/thiscomputer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

// One call to open a place, as the responder made it. Comparing whole lists of these also catches
// an opening too many.
struct Opened
{
    AlertPlace place;
    std::optional<QString> draft;
    bool operator==(const Opened &) const = default;
};

QJsonObject bodyOf(const RecordedRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

class AlertResponderTest : public testing::Test
{
protected:
    AlertResponderTest()
    {
        // The feed gets one running job through its store, without asking the runner, so the
        // requests recorded later are the responder's own.
        feed.followed().setURL(fake.base().toString()); // pointed at, not followed
        Job running = makeJob(Job::Status::running);
        feed.jobs().put(running);
    }

    // Returns once the answer has been dealt with, so a test can look at requests and callbacks
    // right after it.
    void respond(const AlertAnswer &answer, const std::optional<QString> &typed = std::nullopt,
                 const AlertPlace &place = AlertPlace::job(QStringLiteral("j-1")))
    {
        awaitTask(responder.respond(answer, typed, place));
    }

    bool feedHasJob(const QString &id) const
    {
        for (const Job &job : feed.store().jobs())
            if (job.id == id)
                return true;
        return false;
    }

    // The order of these members matters: the settings lie in this folder, the computer and the
    // feed use the settings, and the responder uses the feed. They are built in this order and
    // destroyed in reverse.
    QTemporaryDir folder{TestHome::path() + QStringLiteral("/responder-XXXXXX")};
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    FakeRunner fake;
    ThisComputer computer{settings};
    RunnerFeed feed{computer.checks, computer.device, nullptr, &settings};
    QList<Opened> opened;
    // Whether the job was still in the feed at the moment its place opened; looking after the
    // answer is done could not tell which came first.
    bool jobAtOpening = false;
    // Publishing a job and clearing that wish go into one list, so their order shows as well.
    QStringList publishing;
    QStringList talk;
    AlertResponder responder{feed,
                             {[this](const AlertPlace &place, const std::optional<QString> &draft) {
                                  opened.append({place, draft});
                                  // Read inside the callback on purpose, before the responder goes
                                  // on.
                                  jobAtOpening = feedHasJob(QStringLiteral("j-1"));
                              },
                              [this](const QString &job) { publishing.append(job); },
                              [this] { publishing.append(QStringLiteral("cleared")); },
                              [this](const QString &option, const QString &said, const QString &question) {
                                  talk.append(option + u'|' + said + u'|' + question);
                              }}};
};

TEST_F(AlertResponderTest, AFreshReplyGoesToTheJobAsOneEncodedSegment)
{
    Job answered = makeJob(Job::Status::queued);
    // The runner answers with the job as queued while the feed holds it as running, so the change
    // of status shows that the answer was taken in.
    fake.on("POST", "/v1/jobs/j-1/messages",
            FakeAnswer::json(200, QJsonDocument(toJson(answered).toObject()).toJson(QJsonDocument::Compact)));
    respond({AlertAnswer::Tell{QStringLiteral("j-1"), QStringLiteral("Use the staging bucket"), std::nullopt}},
            QStringLiteral(" Use the staging bucket "));

    ASSERT_EQ(fake.requests().size(), 1);
    // The whole body is compared: the text goes without the spaces typed around it, and nothing
    // else goes along.
    EXPECT_EQ(QJsonDocument::fromJson(fake.requests().at(0).body).object(),
              (QJsonObject{{QStringLiteral("text"), QStringLiteral("Use the staging bucket")}}));
    EXPECT_EQ(feed.store().jobs().at(0).status, Job::Status::queued); // the answer is in the feed
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(AlertResponderTest, AReplyThatCannotGoOpensItsPlaceWithTheWords)
{
    const QString typed = QStringLiteral("  Try the other branch\n");
    // The draft is the typed text without its outer spaces and line break.
    const Opened withWords{AlertPlace::job(QStringLiteral("j-1")), QStringLiteral("Try the other branch")};
    // The order of the cases matters: the last one takes the job out of the feed, and the others
    // need it there. In the first, the job no longer shows the notice that the reply was meant
    // for, so nothing is sent; the other two are sent without that check and the runner turns them
    // down.
    const struct
    {
        const char *name;
        std::optional<QString> said; // the notice the notification was raised for
        int status; // the runner's answer
        int requests;
        bool jobStays;
    } cases[] = {
        {"the job moved on", QStringLiteral("question"), 200, 0, true},
        {"the runner refuses", std::nullopt, 409, 1, true},
        {"the job is gone", std::nullopt, 404, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // Set even for the case that must send nothing, so that a wrongly sent reply would succeed
        // and be noticed.
        fake.on("POST", "/v1/jobs/j-1/messages", FakeAnswer::json(c.status, R"({"error":"No."})"));
        // The fake runner keeps the requests of earlier cases, so only the difference counts.
        const qsizetype before = fake.requests().size();
        respond({AlertAnswer::Tell{QStringLiteral("j-1"), typed.trimmed(), c.said}}, typed);
        EXPECT_EQ(fake.requests().size() - before, c.requests);
        EXPECT_EQ(opened, QList<Opened>{withWords});
        EXPECT_EQ(feedHasJob(QStringLiteral("j-1")), c.jobStays);
        EXPECT_EQ(jobAtOpening, c.jobStays); // a gone job leaves before its place opens
    }
}

// The runner the user switched away from while a reply waited neither changes the job nor
// takes it out of the new runner's mirror.
TEST_F(AlertResponderTest, AReplyAnsweredByARunnerSwitchedAwayFromChangesNothing)
{
    // The feed's job is running, so if this answer were taken in, its status would change to
    // queued and the rows would differ.
    const QByteArray taken =
        QJsonDocument(toJson(makeJob(Job::Status::queued)).toObject()).toJson(QJsonDocument::Compact);
    for (const int status : {200, 404}) {
        SCOPED_TRACE(status);
        const JobRows before = feed.store().jobs();
        // The delay keeps the reply unanswered while the runner is switched; without it the answer
        // could arrive first and rightly change the feed.
        fake.on("POST", "/v1/jobs/j-1/messages",
                FakeAnswer::json(status, status == 200 ? taken : QByteArray(R"({"error":"gone"})"))
                    .delay(std::chrono::milliseconds(200)));
        const qsizetype sent = fake.requests().size();
        // The task starts running when it is called, so the request goes out while the test keeps
        // hold of the task.
        QCoro::Task<> replying =
            AlertResponder::replyToJob(feed, QStringLiteral("j-1"), QStringLiteral("Go on"), std::nullopt);
        // The switch must come after the runner has the request, or this would test a reply that
        // was never sent.
        ASSERT_TRUE(waitUntil([&] { return fake.requests().size() == sent + 1; }));
        feed.followed().switchRunner();
        try {
            awaitTask(std::move(replying));
        } catch (const RunnerError &) {
            // the refusal still goes to whoever replied
        }
        // The 200 must not turn the job to queued, nor the 404 take it out.
        EXPECT_EQ(feed.store().jobs(), before);
    }
}

TEST_F(AlertResponderTest, EachAnswerReachesItsEndpoint)
{
    const struct
    {
        const char *name;
        AlertAnswer answer;
        QByteArray target;
        // The settle case leaves this empty, which is also what a body without the entry reads as.
        QString said; // the body's "said", where it has one
    } cases[] = {
        {"settle", {AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("Allow")}}, "/v1/inbox/i1/answer", {}},
        {"say",
         {AlertAnswer::Say{QStringLiteral("c1"), QStringLiteral("Ship it")}},
         "/v1/plans",
         QStringLiteral("Ship it")},
        {"pick in a conversation",
         {AlertAnswer::Pick{QStringLiteral("c1"), QStringLiteral("deploy"), QStringLiteral("Where?"),
                            QStringLiteral("Staging")}},
         "/v1/plans",
         QStringLiteral("deploy\n\n(Talvo asked: Where? The user answered: Staging)")},
    };
    // No answers are set up for these targets, so only the sending is judged here. The last case
    // shows how a pick becomes plain words: the first request, the question and the chosen option
    // are joined into one text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = fake.requests().size();
        respond(c.answer, std::nullopt, AlertPlace::conversation(QStringLiteral("c1")));
        ASSERT_GT(fake.requests().size(), before);
        // The first request after the earlier ones is the answer itself; others may follow it.
        const RecordedRequest &sent = fake.requests().at(before);
        EXPECT_EQ(sent.method, QByteArray("POST"));
        EXPECT_EQ(sent.target, c.target);
        EXPECT_EQ(bodyOf(sent).value(QStringLiteral("said")).toString(), c.said);
    }
}

TEST_F(AlertResponderTest, ButtonsActWithoutSendingFromHere)
{
    const AlertPlace job = AlertPlace::job(QStringLiteral("j-1"));

    respond({AlertAnswer::Publish{QStringLiteral("j-1")}});
    EXPECT_EQ(publishing, QStringList{QStringLiteral("j-1")});
    EXPECT_TRUE(opened.isEmpty()); // the job's page opens through the publish

    respond({AlertAnswer::Open{job, QStringLiteral("draft")}});
    // Opening a place also clears a pending publish, which is why the list grows although nothing
    // new was published.
    EXPECT_EQ(publishing, (QStringList{QStringLiteral("j-1"), QStringLiteral("cleared")}));
    EXPECT_EQ(opened, (QList<Opened>{{job, QStringLiteral("draft")}}));

    // Without a conversation there is nowhere to send the pick, so it goes to the talk callback as
    // option, first words and question.
    respond({AlertAnswer::Pick{std::nullopt, QStringLiteral("deploy it"), QStringLiteral("Where?"),
                               QStringLiteral("Staging")}});
    EXPECT_EQ(talk, QStringList{QStringLiteral("Staging|deploy it|Where?")});
    EXPECT_TRUE(fake.requests().isEmpty());

    // A reply too long to send arrives as an opening with its first 2000 characters.
    opened.clear();
    const QString typed(2500, QLatin1Char('w'));
    // All 2500 characters are passed along as typed too, yet the draft that opens must be the
    // shortened one.
    respond(AlertAnswer::parse(
                QStringLiteral("reply"), typed,
                {{QStringLiteral("job"), QStringLiteral("j-1")}, {QStringLiteral("said"), QStringLiteral("question")}}),
            typed);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).draft->size(), AlertResponder::draftLimit);
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(AlertResponderTest, FailedButtonsOpenTheirPlaceWithoutADraft)
{
    // The runner answers 404 to all of these: nothing may be shown but the place.
    const AlertPlace conversation = AlertPlace::conversation(QStringLiteral("c1"));
    respond({AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("Allow")}}, std::nullopt, conversation);
    // Typed words that are only spaces count as none, so the place opens without a draft instead
    // of with an empty one.
    respond({AlertAnswer::Say{QStringLiteral("c1"), QStringLiteral("yes")}}, QStringLiteral("   "), conversation);
    EXPECT_EQ(opened, (QList<Opened>{{conversation, std::nullopt}, {conversation, std::nullopt}}));
}

TEST_F(AlertResponderTest, ADraftIsKeptUnderItsPlacesKey)
{
    // One fixed time for keeping and reading, so a draft's age plays no part.
    const QDateTime now = at(12);
    const struct
    {
        AlertPlace place;
        QString key;
    } places[] = {
        {AlertPlace::job(QStringLiteral("j-1")), Drafts::taskKey(QStringLiteral("j-1"))},
        {AlertPlace::conversation(QStringLiteral("c1")), Drafts::conversationKey(QStringLiteral("c1"))},
        {AlertPlace::window(), Drafts::homeKey()},
    };
    for (const auto &p : places) {
        SCOPED_TRACE(p.key.toStdString());
        AlertResponder::keepDraft(p.place, QStringLiteral(" words \n"), settings, now);
        EXPECT_EQ(draftText(p.key, settings, now), QStringLiteral(" words \n")); // kept as typed
        AlertResponder::keepDraft(p.place, std::nullopt, settings, now);
        EXPECT_EQ(draftText(p.key, settings, now), QStringLiteral(" words \n")); // no draft: left alone
        // Blank text clears the kept draft, unlike no draft at all, which leaves it.
        AlertResponder::keepDraft(p.place, QStringLiteral("  "), settings, now);
        EXPECT_EQ(draftText(p.key, settings, now), QString());
    }
}

} // namespace
} // namespace talvo::test
