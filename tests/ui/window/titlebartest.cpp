/*
 * Drives a title bar as a user would, by clicks, keys and focus, and checks what it shows against
 * a window state and a feed that the test holds. A fresh fixture per test owns the state, the feed
 * of tasks and conversations, and the bar, which is made on first use. Tests change the trail, the
 * store or the rename in progress and read crumbs, buttons and fields back; in the other
 * direction, clicks change the trail, and renames land in a list through recording actions. What
 * the bar reads only when it is made, such as the updater, has to be set before that first use.
 */
#include "ui/window/titlebar.h"

#include "core/app/updater.h"
#include "core/feed/conversationlist.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/records/job.h"
#include "support/awaittask.h"
#include "support/feedviewfixture.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/design/chipbutton.h"
#include "ui/design/iconbutton.h"
#include "ui/window/crumb.h"
#include "ui/window/sidebar/renamefield.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Step = WindowStep;

// Times count back from now, so the job lies in the past whenever the test runs: created 60
// minutes ago and finished 50 minutes ago.
Job job(const QString &id, const QString &title)
{
    Job made;
    made.id = id;
    made.title = title;
    made.status = JobStatus::done;
    made.created = QDateTime::currentDateTimeUtc().addSecs(-3600);
    made.finished = made.created.addSecs(600);
    return made;
}

// An update feed with a single item. The version goes in three times, as title, short version and
// end of the link, so the item agrees with itself.
QByteArray appcast(const QByteArray &version)
{
    return R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
           "<item><title>Talvo "
        + version + "</title><sparkle:shortVersionString>" + version
        + "</sparkle:shortVersionString><link>https://talvo.dev/download/" + version + "</link></item></channel></rss>";
}

// Joins the actions' texts in menu order, with a dash for a separator, so one comparison catches
// an entry that is missing, moved or on the wrong side of the line.
QString names(const QList<QAction *> &actions)
{
    QStringList made;
    for (const QAction *action : actions)
        made.append(action->isSeparator() ? u"—"_s : action->text());
    return made.join(u", "_s);
}

// A bar over a feed of two tasks, its renames and conversation renames recorded.
class TitleBarTest : public ::testing::Test
{
protected:
    TitleBarTest()
    {
        f.setRunner(RunnerConnection::live());
        f.store.resetJobs({job(u"j1"_s, u"Fix the flaky upload retry"_s), job(u"j2"_s, u"Bump the HTTP client"_s)});
    }

    // Both renames append to the same list as "id: title", so it is the id that tells a task's
    // entry ("j1: …") from a conversation's ("c1: …"). The coroutines never wait for anything, and
    // only record: the store keeps its old title after a rename.
    WindowActions actions()
    {
        WindowActions made;
        made.renameJob = [this](QString id, QString title) -> QCoro::Task<> {
            renames.append(id + u": "_s + title);
            co_return;
        };
        made.renameConversation = [this](QString id, QString title) -> QCoro::Task<> {
            renames.append(id + u": "_s + title);
            co_return;
        };
        made.hasConversation = [this](const QString &id) { return fromConversation.contains(id); };
        made.openJobConversation = [this](const QString &id) { openedConversations.append(id); };
        // Taken once, as the bar is made, and null unless the test has set an updater by then.
        made.updater = updater.get();
        return made;
    }

    // Made on the first call, so a test can set trail, chrome and updater beforehand and have the
    // bar start from them. The wait for an active window matters to the rename tests, as a field
    // gets keyboard focus only in an active window. It is an EXPECT because a gtest ASSERT can't
    // be used in a function that returns a value.
    TitleBar &bar()
    {
        if (!m_bar) {
            m_bar = std::make_unique<TitleBar>(state, f.view(), actions());
            m_bar->resize(720, int(state.chrome().bar));
            m_bar->show();
            m_bar->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(m_bar.get()));
        }
        return *m_bar;
    }

    // The crumbs in order, with a star on the one on show: "Tasks > Fix the flaky upload retry >
    // Session*". The bar is asked anew on each call, so no crumb pointer from before a change of
    // trail is used.
    QString crumbTitles()
    {
        QStringList made;
        for (const Crumb *crumb : bar().crumbs())
            made.append(crumb->text() + (crumb->isHere() ? u"*"_s : QString()));
        return made.join(u" > "_s);
    }

    // Order matters from here down. The settings need the folder and the state needs the settings,
    // so each is declared after what it uses; the bar comes last and is therefore destroyed first,
    // while the feed, state and updater it was given still live.
    QTemporaryDir folder{test::TestHome::path() + u"/titlebar-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::FeedViewFixture f;
    ChatState state{settings};
    std::unique_ptr<Updater> updater;
    QStringList renames;
    QSet<QString> fromConversation;
    QStringList openedConversations;
    std::unique_ptr<TitleBar> m_bar;
};

TEST_F(TitleBarTest, BackEmptiesTheTrailAndACrumbKeepsTheStepsUpToIt)
{
    state.setTrail(WindowTrail{});
    EXPECT_FALSE(bar().backButton()) << "home shows no back button";
    EXPECT_TRUE(bar().crumbs().isEmpty());

    // Three steps, so that a click on the first crumb (3 to 1) can be told from back, which
    // empties the trail (to 0).
    state.setTrail(
        WindowTrail{{Step::groupOf({WorkType::Kind::tasks, {}}), Step::job(u"j1"_s), Step::session(u"j1"_s)}});
    ASSERT_TRUE(bar().backButton());
    EXPECT_EQ(bar().backButton()->accessibleName(), u"Back to Home"_s);
    EXPECT_EQ(bar().backButton()->toolTip(), u"Back to Home"_s);
    EXPECT_EQ(crumbTitles(), u"Tasks > Fix the flaky upload retry > Session*"_s);
    EXPECT_FALSE(bar().optionsButton()) << "a session has no options";

    // The row is one group; the crumb on show is a heading that does nothing.
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(bar().crumbRow());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::Grouping);
    EXPECT_EQ(row->text(QAccessible::Name), u"Where you are"_s);
    // These pointers serve until the first crumb is clicked. After that the trail has changed, and
    // the crumbs are read from the bar again.
    const QList<Crumb *> crumbs = bar().crumbs();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(crumbs.last())->role(), QAccessible::Heading);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(crumbs.first())->role(), QAccessible::Button);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(crumbs.first())->text(QAccessible::Name), u"Tasks"_s);
    EXPECT_FALSE(crumbs.last()->isEnabled());
    QTest::mouseClick(crumbs.last(), Qt::LeftButton);
    EXPECT_EQ(state.trail().steps.size(), 3);

    QTest::mouseClick(crumbs.first(), Qt::LeftButton);
    EXPECT_EQ(state.trail(), (WindowTrail{{Step::groupOf({WorkType::Kind::tasks, {}})}}));
    EXPECT_EQ(crumbTitles(), u"Tasks*"_s);

    // Back is pressed three steps deep to show that it goes straight home, not one step up.
    state.setTrail(WindowTrail{{Step::archived(), Step::talk(), Step::job(u"j2"_s)}});
    QTest::mouseClick(bar().backButton(), Qt::LeftButton);
    EXPECT_TRUE(state.trail().isEmpty());
    EXPECT_EQ(state.homeFocusRequest(), 0) << "back is not the home composer's call";
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar().backButton());
}

TEST_F(TitleBarTest, ADroppedJobReadsTaskAndLosesItsMenu)
{
    // Set before the bar is first made, so hasConversation already answers yes for j1 when its
    // crumb is built.
    fromConversation.insert(u"j1"_s);
    f.conversations.apply(QList<RunnerConversation>{});
    state.setTrail(WindowTrail{{Step::groupOf({WorkType::Kind::tasks, {}}), Step::job(u"j1"_s)}});
    ASSERT_TRUE(bar().optionsButton());
    EXPECT_EQ(bar().optionsButton()->accessibleName(), u"Task options"_s);
    EXPECT_TRUE(bar().conversationButton()->isVisible());
    test::saveScreen(&bar(), u"titlebar-job"_s);

    // The menu key opens the task's menu, made as it opens.
    QTest::keyClick(bar().optionsButton(), Qt::Key_Menu);
    ASSERT_TRUE(bar().optionsMenu());
    EXPECT_EQ(names(bar().optionsMenu()->actions()), u"Open conversation, Rename, Archive task, —, Delete task"_s);
    bar().optionsMenu()->close();

    // Going to the conversation opens the task's and moves the trail on.
    bar().conversationButton()->click();
    EXPECT_EQ(openedConversations, QStringList{u"j1"_s});
    EXPECT_EQ(state.trail().last(), Step::talk());
    // The click above moved the trail to the conversation; the task has to be on show again before
    // it is dropped.
    state.setTrail(WindowTrail{{Step::groupOf({WorkType::Kind::tasks, {}}), Step::job(u"j1"_s)}});

    QPointer<Crumb> kept = bar().crumbs().first();
    // The trail still holds the step for j1 after this, so its crumb stays and falls back to the
    // plain word "Task", with no options to offer.
    f.store.dropJob(u"j1"_s);
    EXPECT_EQ(crumbTitles(), u"Tasks > Task*"_s);
    EXPECT_FALSE(bar().optionsButton());
    // A job changing its title moves the text in place.
    state.setTrail(WindowTrail{{Step::groupOf({WorkType::Kind::tasks, {}}), Step::job(u"j2"_s)}});
    // Held in a QPointer, which turns null if the crumb is deleted. The comparison below thus
    // fails if the bar builds a new crumb for the new title instead of changing the text.
    kept = bar().crumbs().last();
    f.store.upsertJob(job(u"j2"_s, u"Bump the HTTP client to 5"_s));
    EXPECT_EQ(bar().crumbs().last(), kept.data());
    EXPECT_EQ(kept->text(), u"Bump the HTTP client to 5"_s);
}

TEST_F(TitleBarTest, ReturnSendsOneTrimmedRenameAndAFocusOutCommitsOnce)
{
    f.conversations.apply(QList<RunnerConversation>{});
    state.setTrail(WindowTrail{{Step::job(u"j1"_s)}});
    bar().openOptions();
    ASSERT_TRUE(bar().optionsMenu());
    QAction *rename = nullptr;
    // Keeps the match while the loop runs on; if no entry reads "Rename" the pointer stays null
    // and the next check stops the test.
    for (QAction *action : bar().optionsMenu()->actions())
        rename = action->text() == u"Rename"_s ? action : rename;
    ASSERT_TRUE(rename);
    rename->trigger();
    // A task is renamed under "runner/j1" while the action receives plain "j1"; a conversation
    // goes by "c1" in both. The flag is true for a rename that belongs in this bar, and with false
    // the bar shows no field.
    EXPECT_EQ(state.renaming(), (ChatState::Renaming{u"runner/j1"_s, true}));
    RenameField *field = bar().renameField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->accessibleName(), u"Task name"_s);
    EXPECT_LE(field->maximumWidth(), TitleBar::renameWidest);
    EXPECT_EQ(field->text(), u"Fix the flaky upload retry"_s);
    EXPECT_TRUE(bar().crumbs().isEmpty()) << "the field takes the crumb's place";
    EXPECT_FALSE(bar().optionsButton());
    // Focus arrives through the event loop, so it is waited for, not checked at once.
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    field->setText(u"  Retry the upload twice  "_s);
    test::saveScreen(&bar(), u"titlebar-rename"_s);

    // Feed events keep the field.
    f.store.upsertJob(job(u"j2"_s, u"Bump it again"_s));
    EXPECT_EQ(bar().renameField(), field);
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(renames, QStringList{u"j1: Retry the upload twice"_s});
    EXPECT_FALSE(state.renaming());
    EXPECT_FALSE(bar().renameField());
    EXPECT_EQ(crumbTitles(), u"Fix the flaky upload retry*"_s) << "the new title comes through the feed";

    // Started elsewhere, the rename stays in the sidebar.
    state.setRenaming(ChatState::Renaming{u"runner/j1"_s, false});
    EXPECT_FALSE(bar().renameField());

    // Leaving the field commits once; the Return after it sends nothing more.
    renames.clear();
    state.setRenaming(ChatState::Renaming{u"runner/j1"_s, true});
    field = bar().renameField();
    ASSERT_TRUE(field);
    field->setText(u"Upload retries"_s);
    // Sent straight to the field, so the commit has happened by the time sendEvent returns. The
    // Return then goes to the same pointer, which means the bar must not delete the field on the
    // spot when it commits.
    QFocusEvent away(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &away);
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(renames, QStringList{u"j1: Upload retries"_s});

    // Escape or a blank name sends nothing, and ends the rename.
    renames.clear();
    // "Escape" is a marker for the key, not text to type: that round leaves the field's own title
    // in place and presses Escape, while the other types three spaces and presses Return.
    for (const QString &typed : {u"   "_s, u"Escape"_s}) {
        state.setRenaming(ChatState::Renaming{u"runner/j1"_s, true});
        field = bar().renameField();
        ASSERT_TRUE(field);
        if (typed == u"Escape"_s) {
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            field->setText(typed);
            QTest::keyClick(field, Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(state.renaming());
    }
    EXPECT_TRUE(renames.isEmpty());

    // Leaving the page while renaming commits once, and the bar stands whole after.
    state.setTrail(WindowTrail{{Step::archived(), Step::job(u"j1"_s)}});
    state.setRenaming(ChatState::Renaming{u"runner/j1"_s, true});
    field = bar().renameField();
    ASSERT_TRUE(field);
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    field->setText(u"Left behind"_s);
    QTest::mouseClick(bar().crumbs().first(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(renames, QStringList{u"j1: Left behind"_s});
    EXPECT_FALSE(state.renaming());
    EXPECT_EQ(crumbTitles(), u"Archived*"_s);
    // The search goes through the whole tree under the row, so a leftover field or a second crumb
    // would raise the count above 1.
    EXPECT_EQ(bar().crumbRow()->findChildren<QWidget *>().size(), 1) << "one crumb, nothing doubled";
    renames.clear();

    // A conversation renames through its list, as typed (the list trims it).
    RunnerConversation conversation;
    conversation.id = u"c1"_s;
    conversation.title = u"Release notes"_s;
    f.conversations.apply(QList<RunnerConversation>{conversation});
    // The talk step carries no id; the conversation the bar names and renames is the one the list
    // has as shown.
    f.conversations.setShown(u"c1"_s);
    state.setTrail(WindowTrail{{Step::talk()}});
    ASSERT_TRUE(bar().optionsButton());
    EXPECT_EQ(bar().optionsButton()->accessibleName(), u"Conversation options"_s);
    state.setRenaming(ChatState::Renaming{u"c1"_s, true});
    field = bar().renameField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->accessibleName(), u"Conversation name"_s);
    field->setText(u"Notes for 2.4"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(renames, QStringList{u"c1: Notes for 2.4"_s});
    EXPECT_FALSE(state.renaming());
}

TEST_F(TitleBarTest, TheUpdateChipAndTheInsetsFollowTheWindow)
{
    Updater::Environment environment;
    environment.appcast = QUrl(u"https://updates.talvo.dev/appcast.xml"_s);
    environment.running = u"1.2.0"_s;
    // Answers any address with 1.3.0, newer than the 1.2.0 said to be running, so the check finds
    // an update without a network.
    environment.fetch = [](QUrl) -> QCoro::Task<QByteArray> { co_return appcast("1.3.0"); };
    // Waits a day whatever time is asked for, so no timed check comes in during the test. The
    // caller's token is passed on, so the wait can still be cancelled.
    environment.sleep = [](std::chrono::milliseconds, CancellationToken cancel) {
        return sleepFor(std::chrono::hours(24), std::move(cancel));
    };
    environment.replaced = [] { return false; };
    environment.openPage = [](QUrl) { return true; };
    environment.relaunch = [] { return false; };
    // Has to come before the first bar() below, which hands this pointer over.
    updater = std::make_unique<Updater>(environment);
    state.setChrome(WindowChrome{52, 84});
    bar();
    EXPECT_FALSE(bar().updateButton()->isVisible());
    // The answer comes through a coroutine, so the chip is waited for, not expected at once.
    updater->checkNow();
    ASSERT_TRUE(test::waitUntil([&] { return bar().updateButton()->isVisible(); }));
    ChipButton *chip = bar().updateButton();
    EXPECT_EQ(chip->text(), u"Update 1.3.0 available"_s);
    EXPECT_TRUE(chip->toolTip().contains(u"While this computer runs a check"_s)) << chip->toolTip().toStdString();
    EXPECT_EQ(bar().height(), 52);
    QCoreApplication::processEvents();
    // QRect's right() is the last pixel inside, one less than x plus width, hence the extra 1. In
    // a bar 720 wide a chip that ends at pixel 699 leaves 720 - 699 - 1 = 20.
    EXPECT_EQ(bar().width() - chip->geometry().right() - 1, 20) << "20 after it at home";
    test::saveScreen(&bar(), u"titlebar-update"_s);

    state.setTrail(WindowTrail{{Step::archived()}});
    QCoreApplication::processEvents();
    EXPECT_EQ(bar().width() - chip->geometry().right() - 1, 8) << "8 after it on a page";
    // 84 is the second value of the chrome set above. It is added only while the sidebar is
    // closed; once open, the back button starts at openInset alone.
    EXPECT_EQ(bar().backButton()->x(), 84 + TitleBar::closedInset) << "clear of the window's buttons";
    bar().setSidebarOpen(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar().backButton()->x(), TitleBar::openInset);
}

TEST_F(TitleBarTest, ALongCrumbIsCutAt200AndTheCurrentOneGivesWayFirst)
{
    f.store.upsertJob(job(u"long"_s, u"Write the changelog for 2.4 with every merged pull request and its authors"_s));
    // The long title is first here and the session is current, so the cap is measured on a crumb
    // that isn't the current one.
    state.setTrail(WindowTrail{{Step::job(u"long"_s), Step::session(u"long"_s)}});
    const QList<Crumb *> crumbs = bar().crumbs();
    QCoreApplication::processEvents();
    EXPECT_EQ(crumbs.first()->width(), Crumb::widest);
    // Now the long title is the current crumb, and at 420 instead of 720 pixels the row runs
    // short. Each crumb is compared with its own size hint: the last must fall below it, the first
    // must match it.
    state.setTrail(WindowTrail{{Step::archived(), Step::job(u"long"_s)}});
    bar().resize(420, bar().height());
    QCoreApplication::processEvents();
    const QList<Crumb *> narrow = bar().crumbs();
    EXPECT_LT(narrow.last()->width(), narrow.last()->sizeHint().width()) << "the current crumb shrinks";
    EXPECT_EQ(narrow.first()->width(), narrow.first()->sizeHint().width()) << "the others keep their width";
}

TEST_F(TitleBarTest, EveryStepKindHasItsBar)
{
    RunnerConversation conversation;
    conversation.id = u"c1"_s;
    conversation.title = u"Release notes"_s;
    f.conversations.apply(QList<RunnerConversation>{conversation});
    f.conversations.setShown(u"c1"_s);
    // Each trail goes with the name used in its failure message and its screenshot.
    const QList<std::pair<QList<Step>, const char *>> trails{
        {{Step::groupOf(WorkType::teammate(u"Ada"_s))}, "group"},
        {{Step::groupOf({WorkType::Kind::tasks, {}}), Step::archived()}, "archived"},
        {{Step::groupOf({WorkType::Kind::review, {}}), Step::job(u"j2"_s), Step::session(u"j2"_s)}, "session"},
        {{Step::talk()}, "talk"},
        {{Step::settings(SettingsPage::remote)}, "settings"},
        {{Step::sphereSettings(u"Acme"_s)}, "sphereSettings"},
        {{Step::sphereSettings(u"Acme"_s), Step::knowledge(u"Acme"_s, true)}, "knowledge"},
    };
    // One bar goes through the trails in turn, so moving from one kind of step to the next is
    // covered too. The last trail is still on show after the loop, and the final check reads it.
    for (const auto &[steps, name] : trails) {
        state.setTrail(WindowTrail{steps});
        EXPECT_EQ(bar().crumbs().size(), steps.size()) << name;
        test::saveScreen(&bar(), u"titlebar-"_s + QString::fromLatin1(name));
    }
    EXPECT_EQ(crumbTitles(), u"Acme settings > Knowledge*"_s);
}

} // namespace
} // namespace talvo
