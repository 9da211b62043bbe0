#include "ui/pages/transcript/sessionpane.h"

#include "core/app/taskactions.h"
#include "core/composer/tray.h"
#include "core/composer/voice.h"
#include "core/feed/drafts.h"
#include "core/feed/feedfollow.h"
#include "core/feed/livesession.h"
#include "core/feed/runnerfeed.h"
#include "core/models/feedmodels.h"
#include "core/platform/settings.h"
#include "core/records/coding/json.h"
#include "core/records/jobfixture.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/thiscomputer.h"
#include "support/transcriptpages.h"
#include "ui/composer/attachmenu.h"
#include "ui/composer/chiprow.h"
#include "ui/composer/composereditor.h"
#include "ui/composer/messagebox.h"
#include "ui/composer/usagegauge.h"
#include "ui/pages/task/taskpage.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The session pane of a job that a loopback runner holds, with its note box over the drafts
// the task page keeps. The pane is not activated: it loads no transcript.
class SessionPaneNoteTest : public ::testing::Test
{
protected:
    SessionPaneNoteTest()
    {
        feed.following().point(runner.base().toString(), false);
        feed.followed().setTime([] { return at(12); });
        feed.jobs().put(job);
    }

    std::unique_ptr<SessionPane> pane(TaskActions actions, ComposerParts composer = {})
    {
        SessionPane::Parts parts;
        parts.session = std::make_unique<LiveSession>(job.id, pages.load(), pages.loadDetail());
        parts.actions = std::move(actions);
        parts.composer = std::move(composer);
        parts.composer.drafts = &settings;
        parts.onBack = [this] { ++backs; };
        auto made = std::make_unique<SessionPane>(models.view(), job.id, std::move(parts));
        made->resize(640, 700);
        made->show();
        QApplication::setActiveWindow(made.get());
        return made;
    }
    qsizetype sent() const { return runner.count("POST", "/v1/jobs/j-1/messages"); }
    QString draft() const { return draftText(Drafts::taskKey(job.id), settings, models.view().now()); }

    Job job = makeJob(Job::Status::running);
    QTemporaryDir folder{TestHome::path() + u"/sessionnote-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    ThisComputer here{settings};
    RunnerFeed feed{here.checks, here.device, nullptr, &settings};
    FeedModels models{feed.view()};
    FakeRunner runner;
    TranscriptPages pages;
    int backs = 0;
};

// The pane checks a note as the task page does: too long says so and sends nothing; a refusal
// keeps the note and its draft with the runner's word; a note sent once, however often asked,
// empties the box and the draft.
TEST_F(SessionPaneNoteTest, ANoteIsCheckedSentOnceOrKept)
{
    auto shown = pane(TaskActions(&feed, job.id));
    MessageBox *box = shown->messageBox();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->placeholder(), u"Tell Claude Code…"_s);
    EXPECT_EQ(box->editor()->accessibleName(), u"Tell Talvo about Fix the upload retry"_s);

    box->setText(QString(2001, u'é'));
    Q_EMIT box->sendRequested();
    EXPECT_EQ(shown->problemLabel()->text(), u"Keep your message under 2,000 characters."_s);
    EXPECT_TRUE(shown->problemLabel()->isVisible());
    EXPECT_TRUE(runner.requests().isEmpty());

    runner.on("POST", "/v1/jobs/j-1/messages", FakeAnswer::json(409, R"({"error":"It's busy."})"));
    const QString note = u" Keep three tries \n"_s;
    box->setText(note);
    Q_EMIT box->sendRequested();
    ASSERT_TRUE(waitUntil([&] { return !shown->isSending(); }));
    EXPECT_EQ(shown->problemLabel()->text(), u"It's busy."_s);
    EXPECT_EQ(box->text(), note);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return draft() == note; }));

    runner.on("POST", "/v1/jobs/j-1/messages",
              FakeAnswer::json(200, QJsonDocument(toJson(job).toObject()).toJson(QJsonDocument::Compact)));
    Q_EMIT box->sendRequested();
    Q_EMIT box->sendRequested();
    EXPECT_FALSE(box->isEnabled()) << "the box waits for the runner";
    ASSERT_TRUE(waitUntil([&] { return !shown->isSending(); }));
    EXPECT_EQ(sent(), 2) << "one refused, one sent";
    EXPECT_EQ(QJsonDocument::fromJson(runner.requests().constLast().body).object().value(u"text"_s).toString(),
              u"Keep three tries"_s);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_TRUE(draft().isEmpty());
    EXPECT_FALSE(shown->problemLabel()->isVisible());
}

// The pane's note box is plain whatever the shell has: no attachments (a spacer stands in
// the menu's place), no talk button, no gauge.
TEST_F(SessionPaneNoteTest, TheNoteBoxIsPlain)
{
    Voice voice;
    Tray tray;
    tray.setItems({Attachment{Attachment::Kind::screenshot, folder.filePath(u"screenshot-3fa94c.png"_s)}});
    ComposerParts composer;
    composer.voice = &voice;
    composer.tray = &tray;
    auto shown = pane(TaskActions(&feed, job.id), composer);
    MessageBox *box = shown->messageBox();
    ASSERT_TRUE(box->isVisible());
    EXPECT_FALSE(box->attachMenu()->isVisible());
    EXPECT_FALSE(box->chipRow()->isVisible());
    EXPECT_FALSE(box->gauge()->isVisible());
    EXPECT_FALSE(box->sendSlot()->state().talk.present);
    EXPECT_EQ(box->editor()->x(), BoxMetrics::padding + BoxMetrics::spacer + BoxMetrics::spacing + 4);
    saveScreen(shown.get(), u"session-note-box"_s);
}

// Without a runner a note is not lost as if sent: it stays, and the pane says why.
TEST_F(SessionPaneNoteTest, WithoutARunnerTheNoteStays)
{
    auto shown = pane(TaskActions());
    shown->messageBox()->setText(u"Keep going"_s);
    Q_EMIT shown->messageBox()->sendRequested();
    ASSERT_TRUE(waitUntil([&] { return !shown->isSending(); }));
    EXPECT_EQ(shown->problemLabel()->text(), TaskActions::notSetUp());
    EXPECT_EQ(shown->messageBox()->text(), u"Keep going"_s);
}

// The pane may go while its note is on the way: the answer then touches nothing, and the note
// stays a draft, since nothing confirmed it to the user.
TEST_F(SessionPaneNoteTest, LeavingWhileANoteGoesIsSafe)
{
    runner.on("POST", "/v1/jobs/j-1/messages",
              FakeAnswer::json(200, QJsonDocument(toJson(job).toObject()).toJson(QJsonDocument::Compact))
                  .delay(std::chrono::milliseconds(100)));
    auto shown = pane(TaskActions(&feed, job.id));
    shown->messageBox()->setText(u"Keep going"_s);
    Q_EMIT shown->messageBox()->sendRequested();
    shown.reset();
    // The answer has been read, and what follows it on the client has run.
    ASSERT_TRUE(waitUntil([&] { return sent() == 1 && runner.isEveryClientGone(); }));
    spinFor(0ms);
    EXPECT_EQ(draft(), u"Keep going"_s);
}

// A note begun on the task page goes on in the pane and back; Escape in the box goes back.
TEST_F(SessionPaneNoteTest, TheNoteIsTheTaskPages)
{
    {
        TaskPageParts parts;
        parts.actions = TaskActions(&feed, job.id);
        parts.composer.drafts = &settings;
        TaskPage page(job, models.view(), std::move(parts));
        page.messageBox()->setText(u"Also check the resume"_s);
    }
    {
        auto shown = pane(TaskActions(&feed, job.id));
        EXPECT_EQ(shown->messageBox()->text(), u"Also check the resume"_s);
        shown->messageBox()->setText(u"Also check the resume path"_s);

        QTest::keyClick(shown->messageBox()->editor(), Qt::Key_Escape);
        EXPECT_EQ(backs, 1);
    }
    TaskPageParts parts;
    parts.composer.drafts = &settings;
    TaskPage page(job, models.view(), std::move(parts));
    EXPECT_EQ(page.messageBox()->text(), u"Also check the resume path"_s);
}

} // namespace
} // namespace talvo::test
