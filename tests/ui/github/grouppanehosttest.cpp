/*
 * Runs the group pages inside a whole chat view, wired to a real island controller and its feed. A
 * test sets the state's trail, the view shows the page for the last step, and presses on that
 * page's rows change the trail in turn, which is what the checks read. Feed changes reach the page
 * through the controller's model. Row widgets are placed before they are looked up, since the rows
 * are placed apart from the model's changes.
 */
#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/reducemotion.h"
#include "core/platform/settings.h"
#include "core/records/jobfixture.h"
#include "support/feedseed.h"
#include "support/recordingalertcenter.h"
#include "support/testhome.h"
#include "ui/pages/github/connectgithubcard.h"
#include "ui/pages/github/grouppane.h"
#include "ui/pages/github/grouprows.h"
#include "ui/pages/task/cardview.h"
#include "ui/shell/windowactions.h"
#include "ui/window/chatview.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using Step = WindowStep;

// The window as the shell wires it, over a feed of one running and one finished task.
struct Window : ::testing::Test
{
    QTemporaryDir folder{test::TestHome::path() + u"/grouphost-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::RecordingAlertCenter alerts;
    // The controller gets plain pointers to the settings and the alerts, so both are declared
    // before it and outlive it.
    std::unique_ptr<IslandController> island;
    ChatState state{settings};
    // Declared last, so it is destroyed first, while the state, model and settings it was built on
    // still stand.
    std::unique_ptr<ChatView> view;

    Window()
    {
        // This switch is shared by the whole process. The destructor turns it off again, so that
        // later tests in the same run don't inherit it.
        ReduceMotion::shared().setOn(true);
        IslandController::Parts parts;
        parts.settings = &settings;
        parts.alerts = &alerts;
        island = std::make_unique<IslandController>(std::move(parts));
        Job running = test::makeJob(JobStatus::running);
        running.id = u"j1"_s;
        running.title = u"Add the export button"_s;
        RunnerFeed &feed = island->feed();
        feed.following().applyListing({running});
        // The last argument makes a widget from the chat state; a bare one is enough, as these
        // tests stay on the group pages.
        view = std::make_unique<ChatView>(state, island->model().view(), windowActions(feed, &island->model()),
                                          settings, [](ChatState &) -> QWidget * { return new QWidget; });
        view->resize(994, 670);
        view->show();
    }
    ~Window() override { ReduceMotion::shared().setOn(false); }
};

TEST_F(Window, AGroupStepShowsItsPageWhichOpensTasksSettingsAndCloses)
{
    state.setTrail(WindowTrail{{Step::groupOf(WorkType{WorkType::Kind::tasks})}});
    auto *pane = qobject_cast<GroupPane *>(view->shownPage());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->kind(), WorkType{WorkType::Kind::tasks});
    pane->placeWidgets();
    // The key is "task/" followed by the task's own id, which is "runner/" and the job's id j1.
    auto *task = qobject_cast<TaskCardView *>(pane->rowWidget(u"task/runner/j1"_s));
    ASSERT_TRUE(task);
    // The job's new step reaches the same card.
    Job stepped = test::makeJob(JobStatus::running);
    stepped.id = u"j1"_s;
    stepped.title = u"Add the export button"_s;
    stepped.step = u"Writing the test"_s;
    // The same id replaces the job in the feed instead of adding a second one.
    island->feed().jobs().put(stepped);
    QCoreApplication::processEvents();
    pane->placeWidgets();
    // The same pointer means the card was updated in place. A card made anew would lose its own
    // state, such as the focus.
    EXPECT_EQ(pane->rowWidget(u"task/runner/j1"_s), task);
    EXPECT_EQ(task->face().statusText, u"Writing the test"_s);
    task->click();
    EXPECT_EQ(state.trail().last(), Step::job(u"j1"_s));

    // Back on the page: its Completed tab links to the archive.
    state.setTrail(WindowTrail{{Step::groupOf(WorkType{WorkType::Kind::tasks})}});
    EXPECT_EQ(view->shownPage(), pane) << "the same group keeps its page";
    pane->model().pick(WorkList::Tab::done);
    pane->placeWidgets();
    QWidget *link = pane->rowWidget(u"archive"_s);
    ASSERT_TRUE(link);
    // The row is a wrapper around its link, so the click goes to the button found inside.
    link->findChild<QAbstractButton *>()->click();
    EXPECT_EQ(state.trail().last(), Step::archived());

    // Signed out of GitHub, the issues page asks to connect, which opens the connectors.
    test::seedEvent(island->feed(), RunnerEvent::GitHub{GitHubWork{}});
    state.setTrail(WindowTrail{{Step::groupOf(WorkType{WorkType::Kind::issues})}});
    auto *issues = qobject_cast<GroupPane *>(view->shownPage());
    ASSERT_TRUE(issues);
    // This is another group and so another page, whose rows have to be placed as well.
    issues->placeWidgets();
    auto *connect = qobject_cast<ConnectGitHubCard *>(issues->rowWidget(u"connect"_s));
    ASSERT_TRUE(connect && connect->button());
    connect->button()->click();
    EXPECT_EQ(state.trail().last(), Step::settings(SettingsPage::connectors));

    // Two steps, so that closing the page has somewhere to return to: Escape takes off the last
    // one and leaves the archive.
    state.setTrail(WindowTrail{{Step::archived(), Step::groupOf(WorkType{WorkType::Kind::issues})}});
    QTest::keyClick(view->shownPage(), Qt::Key_Escape);
    EXPECT_EQ(state.trail(), WindowTrail{{Step::archived()}}) << "Escape closes the page";
}

} // namespace
} // namespace talvo
