#include "ui/pages/task/taskpage.h"

#include "core/composer/tray.h"
#include "core/composer/voice.h"
#include "core/feed/drafts.h"
#include "core/feed/feedfollow.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/macsharing.h"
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
#include "ui/composer/attachmenu.h"
#include "ui/composer/chiprow.h"
#include "ui/composer/composereditor.h"
#include "ui/composer/messagebox.h"
#include "ui/composer/usagegauge.h"
#include "ui/design/animationclock.h"
#include "ui/design/askcard.h"
#include "ui/design/metrics.h"
#include "ui/design/optionpill.h"
#include "ui/design/pillbutton.h"
#include "ui/pages/task/modemenu.h"
#include "ui/pages/task/movepanel.h"
#include "ui/pages/task/publishcontrols.h"
#include "ui/pages/task/taskdecisionview.h"
#include "ui/pages/task/taskheader.h"
#include "ui/pages/task/taskpagestate.h"
#include "ui/pages/task/tasksections.h"
#include "ui/pages/task/timeline/jobtimeline.h"
#include "ui/pages/task/timeline/timelineblocks.h"
#include "ui/pages/task/waitingactions.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

QByteArray bytes(const Job &job) { return QJsonDocument(toJson(job).toObject()).toJson(QJsonDocument::Compact); }

RunnerPermission asking(const QString &id)
{
    RunnerPermission permission;
    permission.id = id;
    permission.tool = u"Bash"_s;
    permission.title = u"Run a command"_s;
    permission.detail = u"git push origin talvo/upload"_s;
    permission.rule = u"Bash(git push:*)"_s;
    return permission;
}

// A feed that follows a loopback runner, and the page of one of its jobs.
class TaskPageTest : public ::testing::Test
{
protected:
    TaskPageTest()
    {
        feed.following().point(runner.base().toString(), false);
        feed.followed().setTime([] { return at(12); });
    }

    Job put(Job job)
    {
        feed.jobs().put(job);
        return job;
    }
    void waitOn(const QString &job, std::optional<RunnerPermission> permission, std::optional<QString> mode = {})
    {
        RunnerJobExtras extras;
        extras.id = job;
        extras.permission = std::move(permission);
        extras.mode = std::move(mode);
        feed.permissions().setExtrasEntry(job, extras);
    }
    std::unique_ptr<TaskPage> page(const Job &job, bool shown = true)
    {
        TaskPageParts parts;
        parts.actions = TaskActions(&feed, job.id);
        parts.composer = composer;
        parts.composer.drafts = &settings;
        parts.signs = true;
        parts.onSession = [] {};
        parts.openLink = [](const QUrl &) {};
        auto made = std::make_unique<TaskPage>(job, models.view(), std::move(parts));
        made->resize(640, 900);
        if (shown) {
            made->show();
            QApplication::setActiveWindow(made.get());
        }
        return made;
    }
    QJsonObject lastBody() const { return QJsonDocument::fromJson(runner.requests().constLast().body).object(); }
    // The page keeps drafts by the feed's clock, which the test set.
    QString draft(const QString &job) const { return draftText(Drafts::taskKey(job), settings, models.view().now()); }

    QTemporaryDir folder{TestHome::path() + u"/taskpage-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    ThisComputer here{settings};
    RunnerFeed feed{here.checks, here.device, nullptr, &settings};
    FeedModels models{feed.view()};
    FakeRunner runner;
    ComposerParts composer; // the note box's voice and tray
};

// A note is checked before it goes: too long stays with a sentence and sends nothing; one
// that goes empties the box and its draft; one that fails keeps both, with the runner's word.
TEST_F(TaskPageTest, ANoteIsCheckedSentOrKept)
{
    const Job job = put(makeJob());
    auto shown = page(job);
    MessageBox *box = shown->messageBox();

    box->setText(u"  "_s + QString(2001, u'é') + u"  "_s);
    Q_EMIT box->sendRequested();
    EXPECT_EQ(shown->noteProblemLabel()->text(), u"Keep your message under 2,000 characters."_s);
    EXPECT_TRUE(runner.requests().isEmpty());

    runner.on("POST", "/v1/jobs/j-1/messages", FakeAnswer::json(409, R"({"error":"It's busy."})"));
    const QString note = u"  "_s + QString(2000, u'é') + u"\n"_s;
    box->setText(note);
    Q_EMIT box->sendRequested();
    ASSERT_TRUE(waitUntil([&] { return !shown->state()->busy(); }));
    EXPECT_EQ(shown->noteProblemLabel()->text(), u"It's busy."_s);
    EXPECT_EQ(box->text(), note) << "a failed note stays";
    // Its draft is written once typing pauses.
    EXPECT_TRUE(waitUntil([&] { return draft(job.id) == note; }));

    runner.on("POST", "/v1/jobs/j-1/messages", FakeAnswer::json(200, bytes(job)));
    Q_EMIT box->sendRequested();
    ASSERT_TRUE(
        waitUntil([&] { return runner.count("POST", "/v1/jobs/j-1/messages") == 2 && !shown->state()->busy(); }));
    EXPECT_EQ(lastBody().value(u"text"_s).toString(), QString(2000, u'é')) << "sent trimmed";
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_TRUE(draft(job.id).isEmpty());
    EXPECT_FALSE(shown->noteProblemLabel()->isVisible());
    EXPECT_TRUE(shown->exchangeSaid()->text().startsWith(u"You: "_s));
}

// The note box has the talk button and the gauge; the attachment menu and its chips while
// the job takes attachments (a job on this computer that is not running), else the spacer
// in the menu's place; Stop while the job runs; never the task picker.
TEST_F(TaskPageTest, TheNoteBoxIsTheWholeComposer)
{
    Voice voice;
    Tray tray;
    tray.setItems({Attachment{Attachment::Kind::screenshot, folder.filePath(u"screenshot-3fa94c.png"_s)}});
    composer.voice = &voice;
    composer.tray = &tray;
    feed.following().point(runner.base().toString(), true);
    auto idle = page(put(makeJob()));
    MessageBox *box = idle->messageBox();
    EXPECT_TRUE(box->gauge()->isVisible());
    EXPECT_TRUE(box->sendSlot()->state().talk.present);
    EXPECT_FALSE(box->sendSlot()->state().stop.present);
    ASSERT_TRUE(box->attachMenu()->isVisible());
    EXPECT_TRUE(box->chipRow()->isVisible());
    box->attachMenu()->rebuild();
    QStringList titles;
    for (const QAction *action : box->attachMenu()->menu()->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{u"Screenshot"_s, u"Clipboard"_s, u"File…"_s})) << "no tasks";
    saveScreen(idle.get(), u"task-note-box"_s);
    idle.reset();

    auto running = page(put(makeJob(Job::Status::running)));
    box = running->messageBox();
    EXPECT_TRUE(box->sendSlot()->state().stop.present);
    EXPECT_FALSE(box->attachMenu()->isVisible());
    EXPECT_FALSE(box->chipRow()->isVisible());
    EXPECT_EQ(box->attachMenu()->width(), BoxMetrics::spacer);
    EXPECT_EQ(box->editor()->x(), BoxMetrics::padding + BoxMetrics::spacer + BoxMetrics::spacing + 4);
}

TEST_F(TaskPageTest, DeletingThePageWhileItActsIsSafe)
{
    const Job job = put(makeJob());
    runner.on("POST", "/v1/jobs/j-1/messages", FakeAnswer::json(200, bytes(job)).delay(100ms));
    runner.on("POST", "/v1/jobs/j-1/dismiss", FakeAnswer::json(200, bytes(job)).delay(100ms));
    auto shown = page(job);
    shown->messageBox()->setText(u"Keep going"_s);
    Q_EMIT shown->messageBox()->sendRequested();
    shown.reset();
    shown = page(job);
    Q_EMIT shown->waitingActions()->dismissRequested();
    shown.reset();
    // Both answers have been read, and what follows them on the client has run.
    ASSERT_TRUE(waitUntil([&] { return runner.requests().size() == 2 && runner.isEveryClientGone(); }));
    spinFor(0ms);
    EXPECT_EQ(draft(job.id), u"Keep going"_s) << "the note was not confirmed on a page that is gone";
}

// Number keys answer the focused card, never the note box; the answer names the permission
// shown, and a newer permission makes a new card that has not taken the focus.
TEST_F(TaskPageTest, DecisionKeysGoToTheFocusedCardOnly)
{
    Job job = makeJob(Job::Status::running);
    put(job);
    waitOn(job.id, asking(u"p1"_s));
    auto shown = page(job);
    AskCard *card = shown->decision()->card();
    ASSERT_NE(card, nullptr);
    // The same permission told again keeps its card.
    waitOn(job.id, asking(u"p1"_s));
    EXPECT_EQ(shown->decision()->card(), card);

    shown->messageBox()->editor()->setFocus();
    QTest::keyClick(shown->messageBox()->editor(), Qt::Key_1);
    ASSERT_TRUE(runner.passLaterRequest());
    EXPECT_EQ(runner.count("POST", "/v1/jobs/j-1/permission"), 0);
    EXPECT_FALSE(shown->state()->busy());
    EXPECT_EQ(shown->messageBox()->text(), u"1"_s) << "the key is the box's";
    shown->messageBox()->setText(QString());

    runner.on("POST", "/v1/jobs/j-1/permission", FakeAnswer::json(200, bytes(job)));
    card->setFocus();
    QTest::keyClick(card, Qt::Key_1);
    ASSERT_TRUE(waitUntil([&] { return runner.count("POST", "/v1/jobs/j-1/permission") == 1; }));
    EXPECT_EQ(lastBody().value(u"decision"_s).toString(), u"allow"_s);
    EXPECT_EQ(lastBody().value(u"id"_s).toString(), u"p1"_s);
    ASSERT_TRUE(waitUntil([&] { return !shown->state()->busy(); }));

    // A new permission makes a new card, which does not take the keys by itself.
    waitOn(job.id, asking(u"p2"_s));
    AskCard *fresh = shown->decision()->card();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->content().title, u"Run a command"_s);
    EXPECT_FALSE(fresh->hasFocus());
}

// The card shows what its decision stands on: when the share offered or a question's options
// change under the same card, the card shows the new ones, and a press answers what it showed.
TEST_F(TaskPageTest, TheDecisionCardShowsAndAnswersTheDecisionAsItNowStands)
{
    const auto share = [](const QString &owner, const QString &from) {
        return RunnerShares::Share{u"g-"_s + owner, from, owner, u"claude"_s, owner + u"@team"_s, 50,
                                   10000,           4000, at(20)};
    };
    const auto pillTexts = [](const AskCard *card) {
        QStringList texts;
        for (const OptionPill *pill : card->pills())
            texts.append(pill->option().label);
        return texts;
    };

    Job job = makeJob(Job::Status::interrupted);
    job.nextStep = u"Resume"_s;
    job.resumesAt = at(15);
    put(job);
    feed.macSharing().applyShares({share(u"ana"_s, u"mac-ana"_s), share(u"bo"_s, u"mac-bo"_s)});
    auto shown = page(job);
    ASSERT_NE(shown->decision()->card(), nullptr);
    EXPECT_EQ(pillTexts(shown->decision()->card()).value(0), u"Use Ana’s share"_s);

    feed.macSharing().applyShares({share(u"bo"_s, u"mac-bo"_s)});
    AskCard *card = shown->decision()->card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(pillTexts(card).value(0), u"Use Bo’s share"_s);
    EXPECT_TRUE(card->content().happened.value_or(QString()).startsWith(u"Bo shares"_s));
    runner.on("PATCH", "/v1/jobs/j-1", FakeAnswer::json(200, bytes(job)));
    runner.on("POST", "/v1/jobs/j-1/messages", FakeAnswer::json(200, bytes(job)));
    card->pills().constFirst()->click();
    ASSERT_TRUE(waitUntil([&] { return runner.count("PATCH", "/v1/jobs/j-1") == 1; }));
    for (const RecordedRequest &request : runner.requests()) {
        if (request.method == "PATCH") {
            EXPECT_EQ(QJsonDocument::fromJson(request.body)[u"runsOn"_s][u"grant"_s].toString(), u"g-bo"_s)
                << "the share shown, not put off";
        }
    }
    ASSERT_TRUE(waitUntil([&] { return !shown->state()->busy(); }));

    // A question asked again with other options, in the same words.
    Job asking = makeJob(Job::Status::running);
    asking.question = Plan::Question{u"Which branch?"_s, {u"main"_s, u"dev"_s}, {}, {}, {}};
    put(asking);
    ASSERT_NE(shown->decision()->card(), nullptr);
    EXPECT_EQ(pillTexts(shown->decision()->card()).mid(0, 2), QStringList({u"main"_s, u"dev"_s}));
    asking.question->options = {u"release"_s, u"main"_s};
    put(asking);
    card = shown->decision()->card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(pillTexts(card).mid(0, 2), QStringList({u"release"_s, u"main"_s}));
    card->pills().constFirst()->click();
    ASSERT_TRUE(waitUntil([&] { return runner.count("POST", "/v1/jobs/j-1/messages") == 2; }));
    EXPECT_EQ(lastBody().value(u"text"_s).toString(), u"release"_s);
}

// An answer the runner refuses shows the runner's sentence at the card that was answered, not
// at the foot of the page; the failed card names the runner's reason for the failure.
TEST_F(TaskPageTest, ARefusedAnswerShowsTheRunnersSentenceAtTheCard)
{
    const struct
    {
        const char *name;
        Job::Status status;
    } cases[] = {
        {"a failed task's another round", Job::Status::failed},
        {"an interrupted task's option", Job::Status::interrupted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob(c.status);
        job.reason = u"The agent's account ran out of usage."_s;
        if (c.status == Job::Status::interrupted)
            job.nextStep = u"Resume"_s;
        put(job);
        auto shown = page(job);
        AskCard *card = shown->decision()->card();
        ASSERT_NE(card, nullptr);
        if (c.status == Job::Status::failed) {
            EXPECT_EQ(card->content().kind, u"Failed"_s);
            EXPECT_EQ(card->content().title, u"The agent's account ran out of usage."_s);
        }
        const QString refusal = u"This task can't take another round: it was cleaned up."_s;
        runner.on("POST", "/v1/jobs/j-1/messages",
                  FakeAnswer::json(409, QJsonDocument(QJsonObject{{u"error"_s, refusal}}).toJson()));
        card->pills().constFirst()->click();
        ASSERT_TRUE(waitUntil([&] { return shown->decision()->problemLine()->isVisibleTo(shown.get()); }));
        EXPECT_EQ(shown->decision()->problemLine()->text(), refusal);
        EXPECT_FALSE(shown->problemLabel()->isVisibleTo(shown.get())) << "not at the foot of the page";
        EXPECT_FALSE(shown->state()->busy());
        test::saveScreen(shown.get(),
                         c.status == Job::Status::failed ? u"task-failed-refused"_s : u"task-interrupted-refused"_s);

        // The next answer that goes through takes the sentence away.
        runner.on("POST", "/v1/jobs/j-1/messages", FakeAnswer::json(200, bytes(job)));
        shown->decision()->card()->pills().constFirst()->click();
        ASSERT_TRUE(
            waitUntil([&] { return !shown->state()->busy() && !shown->decision()->problemLine()->isVisible(); }));
    }
}

// The sentence publishing signs is shown first; Not now sends nothing.
TEST_F(TaskPageTest, PublishingShowsTheSentenceBeforeAnything)
{
    Job job = makeJob();
    job.base = u"main"_s;
    job.commits = 2;
    put(job);
    runner.on("GET", "/v1/jobs/j-1/publish", FakeAnswer::json(200, R"({"action":"Open a pull request of 2 commits"})"));
    auto shown = page(job);
    PublishControls *controls = shown->sections()->publishControls();
    ASSERT_TRUE(controls->publishButton()->isVisible());

    controls->publishButton()->click();
    ASSERT_TRUE(waitUntil([&] { return controls->sentenceLabel()->isVisible(); }));
    EXPECT_EQ(controls->sentenceLabel()->text(), u"Open a pull request of 2 commits"_s);
    controls->notNowButton()->click();
    EXPECT_FALSE(controls->sentenceLabel()->isVisible());
    EXPECT_TRUE(controls->publishButton()->isVisible());

    // Asked to publish now, the page still only shows the sentence.
    shown->publishNow();
    ASSERT_TRUE(waitUntil([&] { return controls->sentenceLabel()->isVisible(); }));
    EXPECT_EQ(runner.count("GET", "/v1/jobs/j-1/publish"), 2);
    EXPECT_EQ(runner.count("POST", "/v1/jobs/j-1/publish"), 0);
}

TEST_F(TaskPageTest, TheReportOpensOnce)
{
    Job job = makeJob();
    job.summary = u"Three services retry uploads."_s;
    job.report = true;
    put(job);
    runner.on("GET", "/v1/jobs/j-1/report",
              FakeAnswer::json(200, R"({"job":"j-1","commit":"abc1234","markdown":"# Findings","proposals":[]})")
                  .delay(50ms));
    auto shown = page(job);
    PillButton *read = shown->sections()->readReportButton();
    read->click();
    read->click();
    ASSERT_TRUE(waitUntil([&] { return shown->reportDialog() != nullptr; }));
    QDialog *dialog = shown->reportDialog();
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    read->click();
    ASSERT_TRUE(runner.passLaterRequest());
    EXPECT_EQ(runner.count("GET", "/v1/jobs/j-1/report"), 1);
    EXPECT_EQ(shown->reportDialog(), dialog);
}

// A report read after a failed try clears the failure's sentence: nothing stale stands beside
// the report that opened.
TEST_F(TaskPageTest, AReportReadAfterAFailureClearsItsSentence)
{
    Job job = makeJob();
    job.report = true;
    put(job);
    runner.on("GET", "/v1/jobs/j-1/report", FakeAnswer::json(401, R"({"error":"The token is wrong."})"));
    auto shown = page(job);
    shown->sections()->readReportButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shown->problemLabel()->isVisible(); }));
    EXPECT_FALSE(shown->problemLabel()->text().isEmpty());
    runner.on("GET", "/v1/jobs/j-1/report",
              FakeAnswer::json(200, R"({"job":"j-1","commit":"abc1234","markdown":"# Findings","proposals":[]})"));
    shown->sections()->readReportButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shown->reportDialog() != nullptr; }));
    EXPECT_FALSE(shown->problemLabel()->isVisibleTo(shown.get()));
    EXPECT_EQ(shown->state()->problem(), std::nullopt);
    shown->reportDialog()->close();
}

// The user's press of `control`, scrolled into sight first.
void pressInView(TaskPage &page, QWidget *control)
{
    page.scrollArea()->ensureWidgetVisible(control);
    QTest::mouseClick(control, Qt::LeftButton);
}

// A failed action of the page says why in the page's problem line at the column's foot, which
// comes into view as it appears, however long the page: the mode, the report, publishing.
TEST_F(TaskPageTest, AFailureShowsInThePagesProblemLineInView)
{
    const struct
    {
        const char *name;
        Job::Status status;
        QByteArray method;
        QByteArray target;
        FakeAnswer answer;
        std::function<void(TaskPage &)> act;
    } cases[] = {
        {"the mode menu", Job::Status::running, "POST", "/v1/jobs/j-1/mode", FakeAnswer::json(500, "{}"),
         [](TaskPage &page) {
             // The press opens the menu and waits in it for the pick.
             ModeMenu *menu = page.header()->modeMenu();
             QAction *pick = menu->modeActions().constFirst();
             QTimer::singleShot(0, menu, [menu, pick] {
                 pick->trigger();
                 menu->menu()->close();
             });
             QTest::mouseClick(menu, Qt::LeftButton);
         }},
        {"a report the runner fails", Job::Status::done, "GET", "/v1/jobs/j-1/report", FakeAnswer::json(500, "{}"),
         [](TaskPage &page) { pressInView(page, page.sections()->readReportButton()); }},
        {"a report that is no JSON", Job::Status::done, "GET", "/v1/jobs/j-1/report",
         FakeAnswer::json(200, "<html>Not here</html>"),
         [](TaskPage &page) { pressInView(page, page.sections()->readReportButton()); }},
        {"publishing", Job::Status::done, "GET", "/v1/jobs/j-1/publish", FakeAnswer::json(500, "{}"),
         [](TaskPage &page) { pressInView(page, page.sections()->publishControls()->publishButton()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob(c.status);
        job.request = u"Fix the upload retry, and say what you found on the way. "_s.repeated(30);
        job.report = true;
        job.base = u"main"_s;
        job.commits = 2;
        put(job);
        waitOn(job.id, std::nullopt, u"plan"_s);
        runner.on(c.method, c.target, c.answer);
        auto shown = page(job);
        shown->resize(760, 560);
        QCoreApplication::processEvents();
        QWidget *viewport = shown->scrollArea()->viewport();
        ASSERT_GT(shown->column()->mapTo(viewport, QPoint(0, shown->column()->height())).y(), viewport->height())
            << "the column's foot is out of sight";

        const qsizetype asked = runner.count(c.method, c.target);
        c.act(*shown);
        ASSERT_TRUE(waitUntil([&] { return runner.count(c.method, c.target) == asked + 1; }));
        ASSERT_TRUE(waitUntil([&] { return shown->state()->problem().has_value(); }));
        const QString sentence = *shown->state()->problem();
        const QLabel *line = shown->problemLabel();
        const auto inView = [&] {
            return line->isVisible() && viewport->rect().contains(QRect(line->mapTo(viewport, QPoint()), line->size()));
        };
        EXPECT_TRUE(waitUntil(inView)) << "the line at " << line->mapTo(viewport, QPoint()).y() << " of "
                                       << viewport->height();
        EXPECT_EQ(line->text(), sentence);
        QStringList said;
        for (const QLabel *label : shown->findChildren<QLabel *>())
            if (label->text() == sentence && label->isVisibleTo(shown.get()))
                said.append(label->text());
        EXPECT_EQ(said, QStringList{sentence}) << "said once";
        EXPECT_EQ(shown->reportDialog(), nullptr);
        if (c.method == "GET" && c.target.endsWith("report"))
            test::saveScreen(shown.get(), u"task-report-failed"_s);
    }
}

// A finished task's time is read at its finish in both places: the result's in whole minutes
// from start to finish, the timeline's on its own clock, the waits left out, to the nearest
// minute (37m 40s is 37m in one and 38m in the other).
TEST_F(TaskPageTest, TheResultAndTheTimelineReadTheFinish)
{
    const struct
    {
        const char *name;
        Job::Status status;
        double waited;
        QString took;
        QString aside;
    } cases[] = {
        {"stopped", Job::Status::stopped, 0, u"Took 37m"_s, u"Ran 38m"_s},
        {"stopped after a wait", Job::Status::stopped, 300, u"Took 37m"_s, u"Ran 33m"_s},
        {"done", Job::Status::done, 0, u"Took 37m"_s, u"Took 38m"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob(c.status);
        job.started = at(10);
        job.finished = at(10, 37).addSecs(40);
        put(job);
        JobFacts facts;
        facts.stages.insert(u"work"_s, StageTiming{job.started, job.finished, c.waited, {}});
        RunnerJobExtras extras;
        extras.id = job.id;
        extras.facts = facts;
        feed.permissions().setExtrasEntry(job.id, extras);
        auto shown = page(job);
        EXPECT_TRUE(shown->sections()->resultLineLabel()->text().endsWith(c.took))
            << shown->sections()->resultLineLabel()->text().toStdString();
        EXPECT_EQ(shown->sections()->timeline()->section()->aside(), c.aside);
    }
}

TEST_F(TaskPageTest, TheModeMenuOffersFiveModesAndSendsThePick)
{
    Job job = makeJob(Job::Status::running);
    put(job);
    waitOn(job.id, std::nullopt, u"plan"_s);
    auto shown = page(job);
    ModeMenu *menu = shown->header()->modeMenu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(menu->accessibleName(), u"Mode: Plan"_s);
    EXPECT_TRUE(menu->menu()->toolTipsVisible());
    QStringList checked;
    for (QAction *action : menu->modeActions()) {
        EXPECT_TRUE(action->isCheckable());
        EXPECT_FALSE(action->toolTip().isEmpty());
        if (action->isChecked())
            checked.append(action->text());
    }
    EXPECT_EQ(menu->modeActions().size(), 5);
    EXPECT_EQ(checked, QStringList({u"Plan"_s}));

    runner.on("POST", "/v1/jobs/j-1/mode", FakeAnswer::json(200, bytes(job)));
    menu->modeActions().constFirst()->trigger();
    ASSERT_TRUE(waitUntil([&] { return runner.count("POST", "/v1/jobs/j-1/mode") == 1; }));
    EXPECT_EQ(lastBody().value(u"mode"_s).toString(), u"ask"_s);
    ASSERT_TRUE(waitUntil([&] { return shown->header()->modeMenu()->accessibleName() == u"Mode: Ask"_s; }));
}

// The runner's events change the page in place: a half-written note, its focus and the card
// stay.
TEST_F(TaskPageTest, EventsKeepTheNoteTheFocusAndTheCard)
{
    Job job = makeJob(Job::Status::running);
    put(job);
    waitOn(job.id, asking(u"p1"_s));
    auto shown = page(job);
    AskCard *card = shown->decision()->card();
    shown->messageBox()->editor()->setFocus();
    shown->messageBox()->setText(u"half a tho"_s);
    job.step = u"Running the tests"_s;
    job.title = u"Fix the upload retry, now"_s;
    put(job);
    EXPECT_EQ(shown->header()->titleLabel()->text(), u"Fix the upload retry, now"_s);
    EXPECT_EQ(shown->decision()->card(), card);
    EXPECT_EQ(shown->messageBox()->text(), u"half a tho"_s);
    EXPECT_TRUE(shown->messageBox()->editor()->hasFocus());
    EXPECT_EQ(shown->messageBox()->editor()->accessibleName(), u"Tell Talvo about Fix the upload retry, now"_s);
}

TEST_F(TaskPageTest, TheMovePanelTakesThePlaceOfTheWaitingActions)
{
    Job job = makeJob(Job::Status::queued);
    put(job);
    auto shown = page(job);
    ASSERT_TRUE(shown->waitingActions()->moveButton()->isVisible());
    shown->waitingActions()->moveButton()->click();
    ASSERT_NE(shown->movePanel(), nullptr);
    EXPECT_FALSE(shown->waitingActions()->isVisible());

    runner.on("POST", "/v1/jobs/j-1/move", FakeAnswer::json(200, bytes(job)));
    shown->movePanel()->agentChips().at(1)->click(); // Codex
    shown->movePanel()->moveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shown->movePanel() == nullptr; }));
    EXPECT_EQ(lastBody(), QJsonDocument::fromJson(R"({"agent":"codex"})").object());
    EXPECT_TRUE(shown->waitingActions()->isVisible());
}

// "Move to…" opens its panel at the column's foot, out of sight: once its rows are laid out the
// page scrolls the whole panel into view, or its top when it is taller than the view.
TEST_F(TaskPageTest, TheMovePanelScrollsIntoView)
{
    const struct
    {
        const char *name;
        QSize size;
        bool whole; // the panel fits in the view
    } cases[] = {
        {"the window's first size", {760, 560}, true},
        {"a short window", {640, 260}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob(Job::Status::interrupted);
        job.request = u"Fix the upload retry, and say what you found on the way. "_s.repeated(30);
        put(job);
        auto shown = page(job);
        shown->resize(c.size);
        QCoreApplication::processEvents();
        QScrollArea *area = shown->scrollArea();
        ASSERT_EQ(area->verticalScrollBar()->value(), 0);
        ASSERT_GT(shown->waitingActions()->mapTo(area->viewport(), QPoint(0, 0)).y(), area->viewport()->height())
            << "the actions start out of sight";
        shown->waitingActions()->moveButton()->click();
        ASSERT_NE(shown->movePanel(), nullptr);
        const auto panelAt = [&] {
            QWidget *panel = shown->movePanel();
            return QRect(panel->mapTo(area->viewport(), QPoint(0, 0)), panel->size());
        };
        const QRect view = area->viewport()->rect();
        const auto inView = [&] {
            const QRect at = panelAt();
            return at.height() > 0 && (c.whole ? view.contains(at) : at.top() >= 0 && at.top() < Metrics::gap * 2);
        };
        ASSERT_TRUE(waitUntil(inView));
        // And it stays there once the layout passes the panel's chips bring have ended: the panel
        // stands still over a turn of the event loop that handled whatever they had queued.
        ASSERT_TRUE(waitUntil([&] {
            const QRect now = panelAt();
            spinFor(0ms);
            return panelAt() == now;
        }));
        EXPECT_TRUE(inView()) << "the panel at " << panelAt().top() << "–" << panelAt().bottom() << " of "
                              << view.height() << ", the range up to " << area->verticalScrollBar()->maximum();
        EXPECT_EQ(c.whole, panelAt().height() <= view.height());
        test::saveScreen(shown.get(), c.whole ? u"task-move-panel"_s : u"task-move-panel-short"_s);
    }
}

// Tab reads the column top to bottom, then the note box: a decision card made after the box
// (a newer permission) still comes right after the mode menu.
TEST_F(TaskPageTest, TabGoesDownTheColumnThenToTheNoteBox)
{
    Job job = makeJob(Job::Status::running);
    put(job);
    waitOn(job.id, asking(u"p1"_s), u"ask"_s);
    auto shown = page(job);
    waitOn(job.id, asking(u"p2"_s), u"ask"_s);
    AskCard *card = shown->decision()->card();
    ASSERT_NE(card, nullptr);
    QCoreApplication::processEvents(); // the new card shows and is laid out

    ModeMenu *menu = shown->header()->modeMenu();
    menu->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(menu->hasFocus());
    QList<QWidget *> walked;
    for (int i = 0; i < 40; ++i) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (shown->messageBox()->isAncestorOf(focus))
            break;
        QTest::keyClick(focus, Qt::Key_Tab);
        walked.append(QApplication::focusWidget());
        // A stop in the scrolled column is scrolled into view.
        QWidget *viewport = shown->scrollArea()->viewport();
        if (viewport->isAncestorOf(walked.constLast())) {
            const QRect at(walked.constLast()->mapTo(viewport, QPoint()), walked.constLast()->size());
            EXPECT_TRUE(viewport->rect().intersects(at)) << at.top() << " of " << viewport->height();
        }
    }
    ASSERT_FALSE(walked.isEmpty());
    ASSERT_TRUE(shown->messageBox()->isAncestorOf(walked.constLast())) << "Tab reaches the note box";
    EXPECT_TRUE(walked.constFirst() == card || card->isAncestorOf(walked.constFirst()))
        << "the card comes right after the mode menu";
    const auto pills = card->pills();
    for (OptionPill *pill : pills)
        EXPECT_TRUE(walked.contains(pill)) << "every answer comes before the note box";
}

// Follow-ups are the store's jobs that follow this one up, oldest first; they come, change
// and go with the store.
TEST_F(TaskPageTest, FollowUpsFollowTheStore)
{
    const Job job = put(makeJob());
    auto shown = page(job);
    TaskSections *sections = shown->sections();
    EXPECT_FALSE(sections->followUpsSection()->isVisible());

    Job later = makeJob(Job::Status::running);
    later.id = u"j-3"_s;
    later.request = u"Add a test for the retry"_s;
    later.followUpOf = job.id;
    later.created = at(11);
    Job first = later;
    first.id = u"j-2"_s;
    first.request = u"Log each retry"_s;
    first.created = at(10);
    Job unrelated = later;
    unrelated.id = u"j-4"_s;
    unrelated.followUpOf = u"j-9"_s;
    put(later);
    put(unrelated);
    put(first);
    ASSERT_TRUE(sections->followUpsSection()->isVisible());
    // The requests as they stand, top to bottom.
    const auto requests = [&] {
        QCoreApplication::processEvents(); // laid out
        QMap<int, QString> byTop;
        for (const QLabel *label : sections->followUpsSection()->findChildren<QLabel *>())
            if (label->isVisible() && (label->text().startsWith(u"Log"_s) || label->text().startsWith(u"Add"_s)))
                byTop.insert(label->mapTo(sections, QPoint(0, 0)).y(), label->text());
        QStringList texts = byTop.values();
        texts.removeDuplicates();
        return texts;
    };
    EXPECT_EQ(requests(), QStringList({u"Log each retry"_s, u"Add a test for the retry"_s}));

    later.request = u"Add two tests for the retry"_s;
    put(later);
    EXPECT_EQ(requests(), QStringList({u"Log each retry"_s, u"Add two tests for the retry"_s}));

    feed.jobs().dropGone(first.id, 404);
    feed.jobs().dropGone(later.id, 404);
    EXPECT_FALSE(sections->followUpsSection()->isVisible());
}

// The header's age moves on the shared clock while the page shows, and on nothing when hidden.
TEST_F(TaskPageTest, TheAgeTicksOnlyWhileShown)
{
    const Job job = put(makeJob(Job::Status::running));
    auto shown = page(job);
    EXPECT_TRUE(shown->header()->isTicking());
    EXPECT_TRUE(AnimationClock::shared().isRunning(AnimationClock::Rate::second));
    for (const QTimer *timer : shown->header()->findChildren<QTimer *>())
        EXPECT_FALSE(timer->isActive()) << "no timer of its own";
    shown->hide();
    EXPECT_FALSE(shown->header()->isTicking());
    shown->show();
    EXPECT_TRUE(shown->header()->isTicking());
}

} // namespace
} // namespace talvo::test
