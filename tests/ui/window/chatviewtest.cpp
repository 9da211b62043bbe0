/*
 * Drives a chat window's view from outside, by setting the navigation trail, applying job listings
 * and sending keys or mouse events, then checks what the view shows, stores and sends. The first
 * fixture wires one feed, an island model, a temporary settings file and a shared state object,
 * and builds the view on first use. A test therefore sets stored settings or a starting trail
 * before it first asks for the view. The second fixture wraps the same feed and model in a real
 * top-level window with a state of its own. Results that arrive through the event loop are polled
 * for; those checked directly must hold as soon as the call returns.
 */
#include "ui/window/chatview.h"

#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/reducemotion.h"
#include "core/platform/settings.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/jobfixture.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/recordingalertcenter.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/design/iconbutton.h"
#include "ui/design/taskmenu.h"
#include "ui/pages/home/homeview.h"
#include "ui/shell/windowactions.h"
#include "ui/window/chatwindow.h"
#include "ui/window/pagestack.h"
#include "ui/window/sidebar/iconstrip.h"
#include "ui/window/sidebar/sidebarlist.h"
#include "ui/window/sidebar/sidebarview.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using Step = WindowStep;

// Takes a fixture job of the given status and overwrites its id, title and creation time; the hour
// sets the order in time between jobs of one test.
Job job(const QString &id, JobStatus status, int hour, const QString &title)
{
    Job made = test::makeJob(status);
    made.id = id;
    made.created = test::at(hour);
    made.title = title;
    return made;
}

// Newest first, at hours 11, 10 and 9. Tests rely on the positions: removeAt(0) drops j3, jobs[1]
// is j2 and removeLast() drops j1. The markup in j1's title lets a test prove that titles are
// shown as plain text.
QList<Job> threeJobs()
{
    return {job(u"j3"_qs, JobStatus::running, 11, u"Add the export button"_qs),
            job(u"j2"_qs, JobStatus::done, 10, u"Fix the upload retry"_qs),
            job(u"j1"_qs, JobStatus::done, 9, u"<b>Bold</b> rename"_qs)};
}

// A window's state and view over a feed of three jobs, one running, with an island model.
class ChatViewTest : public ::testing::Test
{
protected:
    ChatViewTest()
    {
        // The reduce-motion switch is shared by the whole process, so the destructor turns it off
        // again; otherwise it would stay on for later tests.
        ReduceMotion::shared().setOn(true);
        IslandController::Parts parts;
        parts.settings = &settings;
        parts.alerts = &alerts;
        island = std::make_unique<IslandController>(std::move(parts));
        // The listing goes in before any view exists, so the first view is built over a feed that
        // already holds the three jobs.
        feed().following().applyListing(threeJobs());
    }
    ~ChatViewTest() override { ReduceMotion::shared().setOn(false); }

    RunnerFeed &feed() { return island->feed(); }
    // As the shell wires the window.
    WindowActions actions() { return windowActions(feed(), &island->model()); }

    // Builds and shows the view at the first call and returns the same one afterwards. Settings
    // and trail set before that call are what the view starts with. The wait for exposure matters
    // because focus, visibility and geometry are checked right after.
    ChatView &view()
    {
        if (!m_view) {
            m_view = std::make_unique<ChatView>(state, island->model().view(), actions(), settings, conversation);
            m_view->resize(994, 670);
            m_view->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        }
        return *m_view;
    }

    // Wraps the store's current row for a job. The id must be listed at that moment, since the
    // optional from rowOf() is dereferenced unchecked.
    SidebarSections::JobRow row(const QString &id)
    {
        return SidebarSections::JobRow{feed().store().jobs().row(*feed().store().rowOf(id))};
    }

    // Members are built in this order and destroyed in reverse. The folder comes before the
    // settings file inside it, and the view comes last so that it goes before the state, settings
    // and page maker it was given.
    QTemporaryDir folder{test::TestHome::path() + QStringLiteral("/chatview-XXXXXX")};
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    test::RecordingAlertCenter alerts;
    std::unique_ptr<IslandController> island;
    ChatState state{settings};
    // The conversation page the shell makes, plain here; counted.
    int conversationsMade = 0;
    // The label is made without a parent, so the caller of the maker has to take it over. The
    // count shows whether a page was kept or made again.
    PageMaker conversation = [this](ChatState &) -> QWidget * {
        ++conversationsMade;
        return new QLabel(u"Conversation"_qs);
    };
    std::unique_ptr<ChatView> m_view;
};

// Starts two steps deep, so one Escape leaves job j2 and a second leaves home.
TEST_F(ChatViewTest, EscapeGoesBackOneStepUnlessAChildTookIt)
{
    ChatView &v = view();
    state.setTrail(WindowTrail{{Step::job(u"j2"_qs), Step::talk()}});
    QSignalSpy trail(&state, &ChatState::trailChanged);
    QTest::keyClick(&v, Qt::Key_Escape);
    EXPECT_EQ(state.trail(), WindowTrail{{Step::job(u"j2"_qs)}});
    EXPECT_EQ(trail.count(), 1);

    // A field that takes Escape keeps the trail.
    struct Taker : QLineEdit
    {
        // Accepting the event stops Qt from passing the key on to the parent widgets, which is how
        // Escape would otherwise reach the view. Other keys keep the normal line edit behaviour.
        void keyPressEvent(QKeyEvent *event) override
        {
            if (event->key() == Qt::Key_Escape)
                event->accept();
            else
                QLineEdit::keyPressEvent(event);
        }
    };
    auto *field = new Taker;
    // Adding the field to the page's layout makes it a descendant of the view, so a key it ignored
    // would climb up to the view.
    v.shownPage()->layout()->addWidget(field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(state.trail().steps.size(), 1);
    delete field;

    QTest::keyClick(&v, Qt::Key_Escape);
    EXPECT_TRUE(state.trail().isEmpty());
    QTest::keyClick(&v, Qt::Key_Escape); // home: nothing
    // Two changes in all: the first Escape and the one after the field was deleted. The Escape the
    // field took and the one at home add none.
    EXPECT_EQ(trail.count(), 2);
}

// The rail's dot goes out as soon as the reply is read, wherever it was read.
TEST_F(ChatViewTest, TheUnreadDotFollowsTheReadReply)
{
    // Stored before view() is called, so the view starts with its sidebar open.
    settings.setValue(u"TalvoSidebarOpen"_qs, true);
    ChatView &v = view();
    RailButton *talk = v.sidebar()->rail()->conversationsButton();
    Turn reply;
    reply.id = u"r1"_qs;
    reply.who = Turn::Who::talvo;
    reply.date = test::at(12);
    reply.text = u"The export button is in."_qs;
    feed().conversation().applyTurn(reply, TurnExtras{});
    // The dot's arrival is polled for, but its going out is checked straight after
    // markReplyRead(), so that call must clear it before returning.
    ASSERT_TRUE(test::waitUntil([&] { return talk->dot().has_value(); }));
    island->model().markReplyRead();
    EXPECT_EQ(talk->dot(), std::nullopt);
}

TEST_F(ChatViewTest, TheSidebarEdgeWritesItsWidthOnceOnRelease)
{
    settings.setValue(u"TalvoSidebarOpen"_qs, true);
    ChatView &v = view();
    ASSERT_TRUE(v.sidebar()->isVisible());
    EXPECT_EQ(v.sidebar()->width(), 290);
    // The spy starts after the view is built, so writes made during construction are not counted.
    QSignalSpy written(&settings, &Settings::changed);

    QWidget *handle = v.handle();
    EXPECT_EQ(handle->accessibleName(), u"Resize side panel"_qs);
    EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);
    const QPoint grip(4, 100);
    const QPointF start = handle->mapToGlobal(QPointF(grip));
    const auto send = [&](QEvent::Type type, qreal dx, Qt::MouseButton button, Qt::MouseButtons held) {
        // The handle follows the edge: the pointer's place on screen is what counts.
        const QPointF global = start + QPointF(dx, 0);
        // The local position is worked out afresh for each event, because earlier moves have
        // shifted the handle. Reusing the grip point would contradict the global position.
        QMouseEvent event(type, handle->mapFromGlobal(global), global, button, held, {});
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
    // A move names no button of its own but reports the left one as held; the release is the
    // reverse, naming the left button with none held.
    for (int dx : {50, 150, 300})
        send(QEvent::MouseMove, dx, Qt::NoButton, Qt::LeftButton);
    // From 290, a drag of 300 asks for 590, which is 118 past the 472 kept on release. During the
    // drag the edge gives way by just 31.2 of that, to 503.2, and the sidebar is laid out at the
    // whole number 503.
    EXPECT_NEAR(*v.dragWidth(), 503.2, 0.1);
    EXPECT_EQ(v.sidebar()->width(), 503);
    test::saveScreen(&v, u"window-sidebar-dragged"_qs);
    EXPECT_EQ(written.count(), 0);
    send(QEvent::MouseButtonRelease, 300, Qt::LeftButton, Qt::NoButton);
    // The drag wrote nothing to the settings. The release writes once, with the width brought back
    // to 472, and the drag width becomes empty.
    EXPECT_EQ(written.count(), 1);
    EXPECT_EQ(settings.value(u"TalvoSidebarWidth"_qs).toInt(), 472);
    EXPECT_EQ(v.sidebar()->width(), 472);
    EXPECT_FALSE(v.dragWidth());
    test::saveScreen(&v, u"window-sidebar-wide"_qs);

    // A double click on the edge restores and stores the starting width of 290.
    QTest::mouseDClick(handle, Qt::LeftButton, {}, grip);
    EXPECT_EQ(settings.value(u"TalvoSidebarWidth"_qs).toInt(), 290);
    EXPECT_EQ(v.sidebar()->width(), 290);

    // From the keyboard: Tab goes from the sidebar button to the edge.
    v.sidebarButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(v.sidebarButton(), Qt::Key_Tab);
    ASSERT_TRUE(handle->hasFocus());
    QTest::keyClick(handle, Qt::Key_Left);
    // Left takes 10 off, from 290 to 280; Return then resets to 290 as the double click did.
    EXPECT_EQ(v.sidebarWidth(), 280);
    QTest::keyClick(handle, Qt::Key_Return);
    EXPECT_EQ(v.sidebarWidth(), 290);
    test::saveScreen(&v, u"window-sidebar"_qs);
}

TEST_F(ChatViewTest, TheSidebarButtonShowsAndHidesItByName)
{
    ChatView &v = view();
    IconButton *button = v.sidebarButton();
    EXPECT_FALSE(v.sidebar()->isVisible()); // a first launch shows none
    EXPECT_EQ(button->accessibleName(), u"Show sidebar"_qs);
    EXPECT_EQ(button->pos(), QPoint(12, 8));
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus); // a tab stop
    test::saveScreen(&v, u"window-home"_qs);
    button->setFocus(Qt::TabFocusReason);
    // Space opens the sidebar and Return closes it again, so both keys work as a toggle. The
    // accessible name tells what the next press will do.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(v.sidebarOpen());
    EXPECT_TRUE(v.sidebar()->isVisible());
    EXPECT_EQ(button->accessibleName(), u"Hide sidebar"_qs);
    EXPECT_TRUE(settings.value(u"TalvoSidebarOpen"_qs).toBool());
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_FALSE(v.sidebarOpen());
    EXPECT_FALSE(v.sidebar()->isVisible());

    // A click where the button is drawn reaches it: nothing lies over it.
    v.show();
    // childAt() gives the topmost child at that point, so a widget lying over the button would be
    // found in its place. The message copes with null, when no child is there. The sidebar is
    // closed by now, so the click opens it.
    QWidget *under = v.childAt(button->geometry().center());
    ASSERT_EQ(under, button) << (under ? under->metaObject()->className() : "nothing");
    QTest::mouseClick(under, Qt::LeftButton, {}, under->rect().center());
    EXPECT_TRUE(v.sidebarOpen());
}

TEST_F(ChatViewTest, ANewLastStepIsSeenReadAndWithdrawn)
{
    ChatView &v = view();
    // The result is unused, but the call is needed: it builds the view over the state before the
    // trail changes.
    Q_UNUSED(v);
    state.setTrail(WindowTrail{{Step::job(u"j2"_qs)}});
    EXPECT_TRUE(state.seen().contains(u"runner/j2"_qs));
    // Removing the stored value makes a later write show. The next trail has a different path but
    // still ends in j2, so nothing may be written back.
    settings.remove(u"newWorkSeen"_qs);
    state.setTrail(WindowTrail{{Step::groupOf({}), Step::job(u"j2"_qs)}}); // same last step
    EXPECT_FALSE(settings.contains(u"newWorkSeen"_qs));
    state.setTrail(WindowTrail{{Step::job(u"j3"_qs)}});
    const QStringList stored = settings.value(u"newWorkSeen"_qs).toStringList();
    // j2 is stored again although its entry was removed above, so the write comes from the set
    // kept in the state and not from what was on disk. The comparison uses sets because order does
    // not matter.
    EXPECT_EQ(QSet<QString>(stored.cbegin(), stored.cend()), (QSet<QString>{u"runner/j2"_qs, u"runner/j3"_qs}));
    EXPECT_FALSE(alerts.withdrawals.isEmpty());
}

TEST_F(ChatViewTest, AJobThatGoesCutsTheTrailButOneStillLoadingStays)
{
    view();
    state.setTrail(WindowTrail{
        {Step::groupOf({}), Step::job(u"j2"_qs), Step::job(u"j3"_qs), Step::job(u"loading"_qs), Step::talk()}});
    QList<Job> jobs = threeJobs();
    jobs.removeAt(0); // j3 goes
    feed().following().applyListing(jobs);
    // The trail is cut at j3, the job that left the listing. The steps after it go too, including
    // the loading job and the conversation, while those before it stay.
    EXPECT_EQ(state.trail(), (WindowTrail{{Step::groupOf({}), Step::job(u"j2"_qs)}}));

    state.setTrail(WindowTrail{{Step::job(u"loading"_qs)}});
    feed().following().applyListing(jobs);
    // An id that has not been in any listing counts as still loading. Being absent from this one
    // is no sign that the job is gone, so the step survives.
    EXPECT_EQ(state.trail(), WindowTrail{{Step::job(u"loading"_qs)}}); // never listed
}

// Takes a function instead of a pointer because the box may not exist yet, and asks it again at
// each poll. A timeout records a failure but does not stop the test, and the result may then be
// null.
QMessageBox *waitForBox(const std::function<QMessageBox *()> &box)
{
    EXPECT_TRUE(test::waitUntil([&] { return box() && box()->isVisible(); }));
    return box();
}

// Matches the whole button text exactly and returns null when no button has it.
QAbstractButton *buttonNamed(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

TEST_F(ChatViewTest, DeleteConfirmationsAreNonModalPlainAndAnyButtonClears)
{
    ChatView &v = view();
    // Setting the state is what asks for the box. Whichever button closes it must clear that state
    // again.
    state.setDeleting(row(u"j1"_qs));
    QMessageBox *box = waitForBox([&] { return v.deleteTaskBox(); });
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->windowModality(), Qt::ApplicationModal); // the rest of the desktop stays usable
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), u"Delete “<b>Bold</b> rename”?"_qs);
    // The informative label is found by the object name Qt gives it inside QMessageBox. Its format
    // is checked separately from that of the main text.
    EXPECT_EQ(box->findChild<QLabel *>(u"qt_msgbox_informativelabel"_qs)->textFormat(), Qt::PlainText);
    // Cancel answers both Return and Escape, so a stray key does not delete the task.
    EXPECT_EQ(box->defaultButton()->text(), u"Cancel"_qs);
    EXPECT_EQ(box->escapeButton()->text(), u"Cancel"_qs);
    test::saveScreen(box, u"window-delete-task"_qs);
    buttonNamed(box, u"Cancel"_qs)->click();
    EXPECT_FALSE(state.deleting());

    state.setDeleting(row(u"j3"_qs));
    box = waitForBox([&] { return v.deleteTaskBox(); });
    EXPECT_EQ(box->text(), u"“Add the export button” can't be deleted yet"_qs);
    // j3 is running, so the box explains instead of asking and has a single button. Escape must
    // still close it and clear the state.
    EXPECT_EQ(box->buttons().size(), 1);
    test::saveScreen(box, u"window-delete-task-blocked"_qs);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(state.deleting());

    RunnerConversation conversation;
    conversation.id = u"c1"_qs;
    conversation.title = u"Plans for <i>Friday</i>"_qs;
    // This conversation is not in the feed; the box gets its title from the value set here.
    state.setDeletingConversation(conversation);
    box = waitForBox([&] { return v.deleteConversationBox(); });
    EXPECT_EQ(box->text(), u"Delete “Plans for <i>Friday</i>”?"_qs);
    test::saveScreen(box, u"window-delete-conversation"_qs);
    buttonNamed(box, u"Cancel"_qs)->click();
    EXPECT_FALSE(state.deletingConversation());

    state.setTaskProblem(u"The runner refused: <b>busy</b>."_qs);
    box = waitForBox([&] { return v.taskProblemBox(); });
    EXPECT_EQ(box->text(), u"That didn't go through"_qs);
    EXPECT_EQ(box->informativeText(), u"The runner refused: <b>busy</b>."_qs);
    test::saveScreen(box, u"window-task-problem"_qs);
    buttonNamed(box, u"OK"_qs)->click();
    EXPECT_FALSE(state.taskProblem());
}

// A stop the runner refuses is told as a refused archive is, in the window's alert; the task
// stays as it was.
TEST_F(ChatViewTest, AStopTheRunnerRefusesSaysSoInTheWindow)
{
    test::FakeRunner runner;
    // The error text in the body of the 500 answer is what the alert must show as its informative
    // text.
    runner.on("POST", "/v1/jobs/j3/stop", test::FakeAnswer::json(500, R"({"error":"The runner couldn't stop it."})"));
    feed().following().point(runner.base().toString(), false);
    feed().following().applyListing(threeJobs());
    settings.setValue(u"TalvoSidebarOpen"_qs, true);
    ChatView &v = view();
    SidebarListView &list = *v.sidebar()->homeList();
    // The sidebar's rows are keyed with the source in front, as runner/j3, while the store and the
    // trail use the bare j3.
    const std::optional<qsizetype> at = v.sidebar()->home().model().rowOf(u"runner/j3"_qs);
    ASSERT_TRUE(at);
    TaskMenu *menu = list.openTaskMenu(int(*at), list.mapToGlobal(QPoint(40, 40)));
    ASSERT_NE(menu, nullptr);
    QAction *stop = nullptr;
    for (QAction *action : menu->actions())
        stop = action->text() == u"Stop task"_qs ? action : stop;
    ASSERT_NE(stop, nullptr);
    stop->trigger();
    // Triggering the action from code does not dismiss the menu as a click would, so it is closed
    // by hand.
    menu->close();

    QMessageBox *box = waitForBox([&] { return v.taskProblemBox(); });
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), u"That didn't go through"_qs);
    EXPECT_EQ(box->informativeText(), u"The runner couldn't stop it."_qs);
    test::saveScreen(box, u"window-stop-refused"_qs);
    // The refusal leaves j3 running in the store.
    EXPECT_EQ(feed().store().jobs().row(*feed().store().rowOf(u"j3"_qs))->status, JobStatus::running);
    buttonNamed(box, u"OK"_qs)->click();
    EXPECT_FALSE(state.taskProblem());
}

TEST_F(ChatViewTest, DeleteTaskJudgesTheJobAgainWhenPressed)
{
    test::FakeRunner runner;
    runner.on("DELETE", "/v1/jobs/j2", test::FakeAnswer::json(200, "{}"));
    runner.on("DELETE", "/v1/jobs/j1", test::FakeAnswer::json(200, "{}"));
    feed().following().point(runner.base().toString(), false);
    ChatView &v = view();
    // Counts the DELETE requests the runner has recorded, leaving out the target /v1/jobs/later,
    // which is none of this test's jobs.
    const auto deletes = [&runner] {
        qsizetype n = 0;
        for (const test::RecordedRequest &request : runner.requests())
            n += request.method == "DELETE" && request.target != "/v1/jobs/later" ? 1 : 0;
        return n;
    };

    // Chosen while done, started again before "Delete task" was pressed.
    state.setDeleting(row(u"j2"_qs));
    QMessageBox *box = waitForBox([&] { return v.deleteTaskBox(); });
    QList<Job> jobs = threeJobs();
    // The box for j2 is already open when a new listing turns j2 from done to running. The press
    // must go by the feed's job and not by the row the box was opened with.
    jobs[1].status = JobStatus::running;
    feed().following().applyListing(jobs);
    buttonNamed(box, u"Delete task"_qs)->click();
    ASSERT_TRUE(runner.passLaterRequest());
    // A count taken straight after the click could miss a request still on its way, so zero is
    // read after a later request has gone through.
    EXPECT_EQ(deletes(), 0);
    EXPECT_EQ(state.taskProblem(), u"It's still running: stop it first."_qs);
    state.setTaskProblem(std::nullopt);

    // Gone meanwhile: nothing is sent.
    state.setDeleting(row(u"j1"_qs));
    box = waitForBox([&] { return v.deleteTaskBox(); });
    jobs.removeLast();
    feed().following().applyListing(jobs);
    buttonNamed(box, u"Delete task"_qs)->click();
    ASSERT_TRUE(runner.passLaterRequest());
    EXPECT_EQ(deletes(), 0);
    // Unlike the running job, a job that is already gone raises no alert: there is nothing left
    // for the user to do.
    EXPECT_FALSE(state.taskProblem());

    // Still deletable: sent.
    jobs[1].status = JobStatus::done;
    feed().following().applyListing(jobs);
    state.setDeleting(row(u"j2"_qs));
    box = waitForBox([&] { return v.deleteTaskBox(); });
    buttonNamed(box, u"Delete task"_qs)->click();
    // The count covers the whole test, so exactly one also confirms that the two earlier presses
    // sent nothing.
    EXPECT_TRUE(test::waitUntil([&] { return deletes() == 1; }));
}

TEST_F(ChatViewTest, EveryStepKindHasItsPage)
{
    settings.setValue(u"TalvoSidebarOpen"_qs, true);
    ChatView &v = view();
    const QList<std::pair<Step, const char *>> steps{
        {Step::groupOf({}), "group"},
        {Step::archived(), "archived"},
        {Step::job(u"j3"_qs), "job"},
        {Step::session(u"j3"_qs), "session"},
        {Step::talk(), "talk"},
        {Step::settings(SettingsPage::models), "settings"},
        {Step::sphereSettings(u"acme"_qs), "sphereSettings"},
        {Step::knowledge(u"acme"_qs, true), "knowledge"},
    };
    for (const auto &[step, name] : steps) {
        state.setTrail(WindowTrail{{step}});
        // Each step alone on the trail must bring up something other than home; the name tells
        // which one failed.
        EXPECT_NE(v.shownPage(), static_cast<QWidget *>(v.home())) << name;
        v.pageStack()->finishMotion(); // the page itself, not the crossing to it
        test::saveScreen(&v, u"window-page-"_qs + QString::fromLatin1(name));
    }
    // A page that takes the keys takes them from a field, each time it is shown.
    auto *field = new QLineEdit(v.home());
    state.goHome();
    field->setFocus();
    state.setTrail(WindowTrail{{Step::job(u"j3"_qs)}});
    EXPECT_TRUE(test::waitUntil([&] { return v.shownPage()->hasFocus(); }));
    state.goHome();
    field->setFocus();
    state.setTrail(WindowTrail{{Step::job(u"j3"_qs)}});
    EXPECT_TRUE(test::waitUntil([&] { return v.shownPage()->hasFocus(); }));
}

TEST_F(ChatViewTest, TheConversationPageIsMadeOnceAndAPageMakerGivenWhileItsStepShowsIsUsed)
{
    // As when the first-launch window closes into the conversation: the view is made on the
    // conversation's step, with the conversation's maker; it is made once and kept.
    state.setTrail(WindowTrail{{Step::talk()}});
    ChatView &v = view();
    QWidget *conversationPage = v.conversationView();
    ASSERT_NE(conversationPage, nullptr);
    EXPECT_EQ(v.shownPage(), conversationPage);
    state.goHome();
    // The conversation is reached by a different path, through j3, yet the same widget must come
    // back and the count stay at one.
    state.setTrail(WindowTrail{{Step::job(u"j3"_qs), Step::talk()}});
    EXPECT_EQ(v.shownPage(), conversationPage);
    EXPECT_EQ(conversationsMade, 1);

    // A settings page's maker may come while its step shows.

    state.setTrail(WindowTrail{{Step::settings(SettingsPage::general)}});
    auto *general = new QLabel(u"general"_qs);
    v.setSettingsView(SettingsPage::general, [general](ChatState &) -> QWidget * { return general; });
    // The page may be the given widget itself or a wrapper around it, so both are accepted.
    EXPECT_TRUE(v.shownPage() == general || v.shownPage()->isAncestorOf(general));
}

// A real window, and what the feed asks of it.
class ChatWindowTest : public ChatViewTest
{
protected:
    // Makes the window object once, without opening it; open() does that. The page maker and the
    // question about activity are set before a test can open it.
    ChatWindow &chat()
    {
        if (!m_chat) {
            m_chat = std::make_unique<ChatWindow>(island->model().view(), actions(), nullptr, &settings);
            m_chat->setConversationView(conversation);
            m_chat->setActiveQuestion([this] { return active; });
        }
        return *m_chat;
    }
    // Stands in for the window being active, so a test can flip it without depending on the
    // desktop's focus. The lambda reads it at each call.
    bool active = true;
    std::unique_ptr<ChatWindow> m_chat;
};

TEST_F(ChatWindowTest, IsShowingOnlyWhileActiveVisibleAndNotMinimised)
{
    const AlertPlace place = AlertPlace::job(u"j3"_qs);
    EXPECT_FALSE(chat().isShowing(place)); // not made yet
    chat().open(u"j3"_qs, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat().window()));
    EXPECT_TRUE(chat().isShowing(place));
    EXPECT_EQ(chat().window()->size(), ChatWindow::defaultSize);
    EXPECT_EQ(chat().window()->minimumSize(), ChatWindow::minimumSize);
    chat().state().setTrail(WindowTrail{{Step::session(u"j3"_qs)}});
    // The session page of j3 counts as showing the job's place, just as its job page does.
    EXPECT_TRUE(chat().isShowing(place));
    active = false;
    EXPECT_FALSE(chat().isShowing(place));
    active = true;

    chat().window()->showMinimized();
    // Minimising is reported through the event loop, so the state is polled. Once it has changed,
    // the model must already agree.
    EXPECT_TRUE(test::waitUntil([&] { return !chat().state().visible(); }));
    EXPECT_FALSE(chat().isShowing(place));
    EXPECT_FALSE(island->model().chatWindowVisible());
    chat().open(std::nullopt, false);
    EXPECT_TRUE(test::waitUntil([&] { return chat().state().visible(); }));
    EXPECT_TRUE(island->model().chatWindowVisible());
    // Opening without a job brings the window back on the conversation, not on the j3 session it
    // was minimised with, so j3's place no longer counts as shown.
    EXPECT_TRUE(chat().isShowingConversation());
    EXPECT_FALSE(chat().isShowing(place));
}

TEST_F(ChatWindowTest, ClosingHidesAndDeliversTheInboxAlertsHeldBack)
{
    // Lets the model ask the window whether an alert's place is on screen, which decides between
    // holding an alert back and showing it.
    island->model().setWindowShows([this](const AlertPlace &place) { return chat().isShowing(place); });
    chat().open(std::nullopt, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat().window()));
    EXPECT_TRUE(island->model().chatWindowVisible());
    EXPECT_TRUE(chat().isShowingHomeOrConversation());

    // A question for the window itself waits while the window is seen.
    feed().inbox().applyListing({}, {});
    feed().inbox().markListed({});
    InboxItem question;
    question.id = u"i1"_qs;
    question.kind = InboxItem::Kind::agentQuestion;
    question.title = u"Which branch?"_qs;
    question.created = QDateTime::currentDateTimeUtc();
    feed().inbox().apply(question);
    EXPECT_TRUE(alerts.shownIDs().isEmpty());

    // Closing hides the window but keeps the object. The checks below do not wait, so the
    // visibility flags, the held alert i1 and the TalvoChat setting must all be settled when
    // close() returns.
    chat().window()->close();
    EXPECT_FALSE(chat().isOpen());
    EXPECT_NE(chat().window(), nullptr); // kept
    EXPECT_FALSE(island->model().chatWindowVisible());
    EXPECT_FALSE(chat().state().visible());
    EXPECT_EQ(alerts.shownIDs(), QList<QString>{u"i1"_qs});
    EXPECT_TRUE(settings.contains(u"TalvoChat"_qs));
}

} // namespace
} // namespace talvo
