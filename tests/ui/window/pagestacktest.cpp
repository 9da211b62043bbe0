/*
 * Checks how PageStack changes pages when ChatState's trail changes, and what that does to home
 * and to the character. The trail's last step decides the page, and an empty trail brings back
 * home and wakes the character. PageStackTest makes the pages itself and records each making,
 * while WindowStackTest runs a whole ChatView over an island with a job, to follow the mood and
 * the jobs on screen. The remaining tests drive JobPane and single pages directly. Pages leave
 * through deferred deletion, so a test sends those events by hand before it checks that one is
 * gone.
 */
#include "ui/window/pagestack.h"

#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/error.h"
#include "core/platform/reducemotion.h"
#include "core/platform/settings.h"
#include "core/records/jobfixture.h"
#include "support/awaittask.h"
#include "support/feedviewfixture.h"
#include "support/recordingalertcenter.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/character/fakepagehost.h"
#include "ui/character/talvocharacter.h"
#include "ui/design/askcard.h"
#include "ui/design/optionpill.h"
#include "ui/design/pillbutton.h"
#include "ui/pages/task/taskheader.h"
#include "ui/pages/task/taskpage.h"
#include "ui/pages/transcript/sessionpane.h"
#include "ui/pages/workspace/keychangecard.h"
#include "ui/pages/workspace/workspacepanes.h"
#include "ui/shell/windowactions.h"
#include "ui/window/chatview.h"
#include "ui/window/jobpane.h"
#include "ui/window/titlebar.h"

#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Step = WindowStep;

// An object given to deleteLater lives until the event loop gets to it. This sends those events
// for all receivers at once, so that a QPointer to a deleted page reads null on the next line.
void deleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

std::unique_ptr<TalvoCharacter> fakeCharacter()
{
    return std::make_unique<TalvoCharacter>(u"embed"_s, std::make_unique<test::FakePageHost>());
}

// A stack over a bare home and pages made by the test: a label per step, the archive kept, and
// one page kept for every group, so that the maker may hand back the page already shown.
class PageStackTest : public ::testing::Test
{
protected:
    PageStackTest()
    {
        ReduceMotion::shared().setOn(true);
        auto *column = new QVBoxLayout(home);
        column->addWidget(new QLineEdit);
        // The maker notes the step and whether home was visible at that moment, before it builds
        // anything. The flag in the Page it returns says who keeps the widget: true leaves it to
        // the test for use again, false lets the stack delete it when its step is left.
        stack.setPageMaker([this](const Step &step) {
            made.append(step);
            homeShownAtMaking.append(home && home->isVisible());
            if (step.kind == Step::Kind::archived || step.kind == Step::Kind::group) {
                QPointer<QLabel> &kept = step.kind == Step::Kind::archived ? archive : groups;
                if (!kept)
                    kept = new QLabel(step.kind == Step::Kind::archived ? u"archive"_s : u"groups"_s);
                return PageStack::Page{kept, true};
            }
            // The step has been appended already, so the count includes this page and the first
            // label reads page 1.
            return PageStack::Page{new QLabel(u"page %1"_s.arg(made.size())), false};
        });
        stack.setCharacter(character.get(), nullptr);
        stack.resize(700, 500);
    }
    ~PageStackTest() override { ReduceMotion::shared().setOn(false); }

    // Members are built from here down and destroyed in reverse, so the settings, the feed, the
    // state and the character are there before the stack and outlast it.
    QTemporaryDir folder{test::TestHome::path() + u"/pagestack-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::FeedViewFixture f;
    ChatState state{settings};
    std::unique_ptr<TalvoCharacter> character = fakeCharacter();
    QPointer<QWidget> home = new QWidget;
    PageStack stack{state, f.view(), new TitleBar(state, f.view(), {}), home};
    QList<Step> made;
    QList<bool> homeShownAtMaking;
    QPointer<QLabel> archive;
    QPointer<QLabel> groups;
};

// Whether a widget was shown, however briefly.
class ShowWatch : public QObject
{
public:
    explicit ShowWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool shown = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Once true it stays true, so a show followed at once by a hide still counts, which a look
        // at isVisible afterwards would miss.
        shown = shown || event->type() == QEvent::Show;
        return false;
    }
};

TEST_F(PageStackTest, APageIsMadePerLastStepAndHomeWaitsHiddenUnderIt)
{
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    EXPECT_EQ(stack.shown(), home.data());
    EXPECT_FALSE(character->isPaused());

    // Two steps arrive in one change and only the last gets a page: made holds the job and nothing
    // for the group before it.
    state.setTrail(WindowTrail{{Step::groupOf({}), Step::job(u"a"_s)}});
    QPointer<QWidget> page = stack.page();
    ASSERT_TRUE(page);
    EXPECT_EQ(made, QList<Step>{Step::job(u"a"_s)});
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(home->isVisible()) << "inert under the page";
    EXPECT_TRUE(character->isPaused());

    state.setTrail(WindowTrail{{Step::job(u"a"_s)}});
    EXPECT_EQ(stack.page(), page.data()) << "the same last step keeps its page";
    EXPECT_EQ(made.size(), 1);

    state.setTrail(WindowTrail{{Step::job(u"a"_s), Step::archived()}});
    deleteLaterNow();
    EXPECT_FALSE(page) << "a page made for its step goes with it";
    EXPECT_EQ(stack.page(), archive.data());
    state.setTrail(WindowTrail{{Step::job(u"a"_s)}});
    deleteLaterNow();
    ASSERT_TRUE(archive) << "a kept page stays";
    EXPECT_FALSE(archive->isVisible());
    state.setTrail(WindowTrail{{Step::archived()}});
    EXPECT_EQ(stack.page(), archive.data());
    EXPECT_TRUE(archive->isVisible());

    // At home there is no page, so page() is null, while shown() gives home itself, as at the
    // start of this test.
    state.setTrail(WindowTrail{});
    EXPECT_FALSE(stack.page());
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->isVisible());
    EXPECT_FALSE(character->isPaused());
    state.setVisible(false);
    EXPECT_TRUE(character->isPaused()) << "the window away, the character rests at home too";
    state.setVisible(true);
    EXPECT_FALSE(character->isPaused());
}

// From one page to the next, home never shows, not even for the moment between them: shown, it
// would wake the character's page under it.
TEST_F(PageStackTest, HomeStaysHiddenFromOnePageToTheNext)
{
    // The maker answers both groups with the same label, so going from one to the other replaces a
    // page with itself. The stack must not hide or delete it as the page being left.
    const Step tasks = Step::groupOf({});
    const Step review = Step::groupOf(WorkType{WorkType::Kind::review, {}});
    struct Case
    {
        const char *name;
        Step from;
        std::optional<Step> to; // none: the same step made again
    };
    const Case cases[] = {
        {"made to made", Step::job(u"a"_s), Step::session(u"a"_s)},
        {"made to kept", Step::job(u"a"_s), Step::archived()},
        {"kept to made", Step::archived(), Step::job(u"a"_s)},
        {"kept to the same kept page", tasks, review},
        {"made again", Step::job(u"a"_s), std::nullopt},
    };
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    for (const Case &c : cases) {
        state.setTrail(WindowTrail{{c.from}});
        QPointer<QWidget> before = stack.page();
        ShowWatch watch(home);
        if (c.to)
            state.setTrail(WindowTrail{{*c.to}});
        else
            stack.remake();
        // Sent before the checks, so that a showing of home set off by the old page's deletion is
        // caught too.
        deleteLaterNow();
        EXPECT_FALSE(watch.shown) << c.name;
        EXPECT_FALSE(home->isVisible()) << c.name;
        ASSERT_TRUE(stack.page()) << c.name;
        EXPECT_TRUE(stack.page()->isVisible()) << c.name;
        EXPECT_EQ(stack.shown(), stack.page()) << c.name;
        // A page made for its step is deleted by now, and the shared group label is still the
        // page. What gets here is the archive left behind in the case from kept to made, which
        // must be alive but hidden.
        if (before && before != stack.page()) {
            EXPECT_FALSE(before->isVisible()) << c.name << ": the page left is hidden";
        }
        state.setTrail(WindowTrail{});
        EXPECT_TRUE(home->isVisible()) << c.name;
    }
}

// Leaving home, it hides before the page is made and the character rests only then: what the
// character's page draws meanwhile is never left unpresented under a hidden home. Back home,
// the character wakes once home shows.
TEST_F(PageStackTest, HomeHidesBeforeThePageIsMadeAndTheCharacterRestsBehindIt)
{
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    // Empty until the character's pause first changes, so a signal that did not come is told apart
    // from one that found home hidden.
    std::optional<bool> homeShownAtRest;
    QObject::connect(character.get(), &TalvoCharacter::pausedChanged, home,
                     [&] { homeShownAtRest = home->isVisible(); });

    state.setTrail(WindowTrail{{Step::job(u"a"_s)}});
    ASSERT_EQ(homeShownAtMaking, QList<bool>{false});
    EXPECT_TRUE(character->isPaused());
    EXPECT_EQ(homeShownAtRest, std::optional<bool>(false));

    state.setTrail(WindowTrail{});
    EXPECT_FALSE(character->isPaused());
    EXPECT_EQ(homeShownAtRest, std::optional<bool>(true));
}

TEST_F(PageStackTest, ATrailChangeCrossesPicturesThenLeavesTheLivePage)
{
    // Not shown: no pictures, the page at once.
    state.setTrail(WindowTrail{{Step::session(u"a"_s)}});
    EXPECT_FALSE(stack.isMoving());

    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    state.setTrail(WindowTrail{{Step::session(u"b"_s)}});
    // Already true when setTrail returns: the motion starts within the call and does not wait for
    // the event loop.
    EXPECT_TRUE(stack.isMoving());
    EXPECT_EQ(stack.motion().duration(), PageStack::reducedFadeMs) << "a plain fade under reduce motion";
    EXPECT_TRUE(stack.page()->isVisible()) << "the live page is in place under the pictures";
    ASSERT_TRUE(test::waitUntil([&] { return !stack.isMoving(); }));
    EXPECT_EQ(stack.progress(), 1);

    ReduceMotion::shared().setOn(false);
    state.setTrail(WindowTrail{});
    EXPECT_TRUE(stack.isMoving());
    EXPECT_EQ(stack.motion().duration(), 320);
    // A change during a change starts from where things stand.
    state.setTrail(WindowTrail{{Step::talk()}});
    EXPECT_TRUE(stack.isMoving());
    // Ends the motion at once instead of waiting out its time. The page of the newest step must
    // then be the one shown.
    stack.finishMotion();
    EXPECT_FALSE(stack.isMoving());
    EXPECT_EQ(stack.shown(), stack.page());
}

// The window's own stack, over an island whose feed has one running job.
class WindowStackTest : public ::testing::Test
{
protected:
    WindowStackTest()
    {
        ReduceMotion::shared().setOn(true);
        IslandController::Parts parts;
        parts.settings = &settings;
        parts.alerts = &alerts;
        island = std::make_unique<IslandController>(std::move(parts));
        // Listed before the view is made, so the character's mood starts from a running job and
        // not from an empty island.
        Job running = test::makeJob(JobStatus::running);
        running.id = u"j3"_s;
        running.title = u"Add the export button"_s;
        island->feed().following().applyListing({running});
        view = std::make_unique<ChatView>(
            state, island->model().view(), windowActions(island->feed(), &island->model()), settings,
            [](ChatState &) -> QWidget * { return new QWidget; }, character.get());
        view->resize(994, 670);
        view->show();
        // An ASSERT macro returns from the function and can't be used in a constructor, so this
        // only records a failure and the test body still runs.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    ~WindowStackTest() override { ReduceMotion::shared().setOn(false); }

    QTemporaryDir folder{test::TestHome::path() + u"/windowstack-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::RecordingAlertCenter alerts;
    std::unique_ptr<IslandController> island;
    ChatState state{settings};
    std::unique_ptr<TalvoCharacter> character = fakeCharacter();
    std::unique_ptr<ChatView> view;
};

TEST_F(WindowStackTest, TheMoodFollowsTheFrontAndATaskPageHoldsItsJobOnScreen)
{
    IslandModel &model = island->model();
    // The running job gives the working mood. Listening covers it while it lasts and then gives it
    // back. Once the listing has the same id as done, nothing is running and the mood falls to
    // idle.
    EXPECT_EQ(character->mood(), u"working"_s);
    model.setListening(true);
    EXPECT_EQ(character->mood(), u"listening"_s);
    model.setListening(false);
    EXPECT_EQ(character->mood(), u"working"_s);
    Job done = test::makeJob(JobStatus::done);
    done.id = u"j3"_s;
    island->feed().following().applyListing({done});
    EXPECT_EQ(character->mood(), u"idle"_s);

    state.setTrail(WindowTrail{{Step::job(u"j3"_s)}});
    auto *pane = qobject_cast<JobPane *>(view->shownPage());
    ASSERT_TRUE(pane);
    EXPECT_TRUE(model.jobsOnScreen().contains(u"j3"_s));
    ASSERT_TRUE(pane->taskPage());
    EXPECT_TRUE(pane->taskPage()->isVisible());
    // Hiding the view leaves the trail and its page as they are, yet the job no longer counts as
    // on screen.
    view->hide();
    EXPECT_FALSE(model.jobsOnScreen().contains(u"j3"_s)) << "only while shown";
    view->show();
    EXPECT_TRUE(model.jobsOnScreen().contains(u"j3"_s));
    state.setTrail(WindowTrail{});
    deleteLaterNow();
    EXPECT_FALSE(model.jobsOnScreen().contains(u"j3"_s));
}

TEST(JobPane, AFailedLoadShowsItsSentenceAndAnotherIdTheSkeleton)
{
    ReduceMotion::shared().setOn(true);
    test::FeedViewFixture f;
    // Held by value: the pane's last load still sleeps when the test ends.
    const QStringList failing{u"a"_s};
    JobPaneController::Calls calls;
    calls.load = [failing](QString id) -> QCoro::Task<> {
        // The pause keeps the load pending while the test looks at the skeleton. The error comes
        // afterwards, from the event loop, and its sentence becomes the problem label's text.
        co_await QCoro::sleepFor(10ms);
        if (failing.contains(id))
            throw Error(u"The runner has no task “%1”."_s.arg(id));
    };
    JobPane pane(f.view(), u"a"_s, calls);
    pane.resize(640, 420);
    pane.show();
    EXPECT_TRUE(pane.skeleton()->isVisible());
    test::saveScreen(&pane, u"jobpane-skeleton"_s);
    ASSERT_TRUE(test::waitUntil([&] { return pane.problemLabel()->isVisible(); }));
    EXPECT_EQ(pane.problemLabel()->text(), u"The runner has no task “a”."_s);
    EXPECT_FALSE(pane.skeleton()->isVisible());
    test::saveScreen(&pane, u"jobpane-problem"_s);

    // The sentence belonged to the old id, so it goes at once. The load for the new id doesn't
    // fail, but it brings no job either.
    pane.setId(u"b"_s);
    EXPECT_TRUE(pane.skeleton()->isVisible());
    EXPECT_FALSE(pane.problemLabel()->isVisible());
    Job b = test::makeJob(JobStatus::running);
    b.id = u"b"_s;
    b.title = u"Add the export button"_s;
    // The job arrives through the store and not through the load. The pane takes it up within this
    // call, so the page is checked without waiting.
    f.store.upsertJob(b);
    ASSERT_TRUE(pane.taskPage());
    EXPECT_TRUE(pane.taskPage()->isVisible());
    EXPECT_EQ(pane.taskPage()->header()->titleLabel()->text(), u"Add the export button"_s);
    EXPECT_FALSE(pane.skeleton()->isVisible());
    ReduceMotion::shared().setOn(false);
}

TEST(StandInPages, EachShowsItsTitle)
{
    test::FeedViewFixture f;
    Job job = test::makeJob(JobStatus::running);
    job.id = u"j1"_s;
    job.title = u"Fix the flaky upload retry"_s;
    const QList<std::pair<QWidget *, QString>> pages{
        {new TaskPage(job, f.view()), u"task"_s},
        {new SessionPane(u"j1"_s), u"session"_s},
        {new SphereSettingsPane(u"Acme"_s, nullptr), u"sphereSettings"_s},
        {new KnowledgePane(u"Acme"_s, true), u"knowledge"_s},
    };
    for (const auto &[page, name] : pages) {
        page->resize(640, 420);
        test::saveScreen(page, u"page-"_s + name);
        delete page;
    }

    struct Case
    {
        QString name;
        QString title;
    };
    // The owner's first letter is made a capital, also outside ASCII: ada becomes Ada and élodie
    // becomes Élodie, while Bo stays as it is.
    for (const Case &c :
         {Case{u"ada"_s, u"Ada’s Talvo has a new key"_s}, Case{u"élodie"_s, u"Élodie’s Talvo has a new key"_s},
          Case{u"Bo"_s, u"Bo’s Talvo has a new key"_s}})
        EXPECT_EQ(KeyChangeCard::title(c.name), c.title);
    int later = 0;
    SpherePin pin;
    pin.owner = u"ada"_s;
    pin.fingerprint = u"SHA256:ab12"_s;
    pin.changedTo = u"SHA256:cd34"_s;
    KeyChangeCard::Actions actions;
    actions.later = [&later] { ++later; };
    KeyChangeCard card(pin, nullptr, std::move(actions));
    card.resize(440, card.heightForWidth(440));
    // The last pill is the one that runs the later action, the only one set here, and a single
    // click must run it exactly once.
    card.askCard()->pills().constLast()->click();
    EXPECT_EQ(later, 1);
    test::saveScreen(&card, u"page-keychange"_s);
}

} // namespace
} // namespace talvo
