#include "ui/window/sidebar/sidebarview.h"

#include "core/app/chatstate.h"
#include "core/app/sidebarhome.h"
#include "core/feed/conversationlist.h"
#include "core/models/conversationlistmodel.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/records/job.h"
#include "core/sphere/profile.h"
#include "core/sphere/spherelogo.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/feedviewfixture.h"
#include "support/paintwatch.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/design/animationclock.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/iconbutton.h"
#include "ui/design/palette.h"
#include "ui/design/panelrows.h"
#include "ui/design/personpicture.h"
#include "ui/design/taskmenu.h"
#include "ui/pages/workspace/createspheresheet.h"
#include "ui/pages/workspace/spherepanel.h"
#include "ui/window/sidebar/conversationspanel.h"
#include "ui/window/sidebar/iconstrip.h"
#include "ui/window/sidebar/renamefield.h"
#include "ui/window/sidebar/sidebarlist.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// Dates run back from the clock. With the default 60 minutes the job was created 90 minutes ago
// and, if it has ended, finished 30 minutes after that, so 60 minutes ago. A queued or running job
// gets no finish time. The id is the bare one; the list and the chat state know the same job as
// "runner/" plus the id.
Job job(const QString &id, JobStatus status, const QString &title, qint64 minutesAgo = 60)
{
    Job made;
    made.id = id;
    made.title = title;
    made.request = title;
    made.agent = u"claude"_s;
    made.status = status;
    // Recent by the clock: nothing is old enough for the archive.
    made.created = QDateTime::currentDateTimeUtc().addSecs(-60 * (minutesAgo + 30));
    if (status != JobStatus::queued && status != JobStatus::running)
        made.finished = made.created.addSecs(60 * 30);
    return made;
}

// Twelve jobs across the types: one that needs the user, some working and queued, reviews and
// issues, finished ones.
QList<Job> twelveJobs()
{
    QList<Job> jobs{job(u"1"_s, JobStatus::running, u"Add the export button to the report page"_s, 5),
                    job(u"2"_s, JobStatus::queued, u"Update the Danish strings"_s, 6),
                    job(u"3"_s, JobStatus::failed, u"Fix the flaky upload retry"_s, 10),
                    job(u"4"_s, JobStatus::done, u"Rename the settings keys"_s, 20),
                    job(u"5"_s, JobStatus::done, u"Tidy the onboarding copy"_s, 30),
                    job(u"6"_s, JobStatus::done, u"Bump the HTTP client"_s, 40),
                    job(u"7"_s, JobStatus::done, u"Write the changelog for 2.4 with every merged pull request"_s, 50),
                    job(u"8"_s, JobStatus::running, u"Review #412: cache the avatars"_s, 8),
                    job(u"9"_s, JobStatus::done, u"Review #398: drop the old API"_s, 70),
                    job(u"10"_s, JobStatus::running, u"Issue 77: crash on empty title"_s, 3),
                    job(u"11"_s, JobStatus::done, u"Issue 75: & in names"_s, 90),
                    job(u"12"_s, JobStatus::done, u"Measure the cold start"_s, 100)};
    // Indexes count from 0 and ids from 1, so jobs[1] is job "2", the queued one, and jobs[9] is
    // job "10", whose title names issue 77.
    jobs[1].agent = u"codex"_s;
    jobs[4].agent = u"cursor"_s;
    jobs[7].kind = Plan::Kind::review;
    jobs[8].kind = Plan::Kind::review;
    jobs[9].issue = 77;
    jobs[10].issue = 75;
    return jobs;
}

struct Recorded
{
    // The id and new title of each rename, in the order sent. The id is the bare "4" even when the
    // renaming state held "runner/4".
    QList<QPair<QString, QString>> renames;
    QList<QString> searches;
};

// Gives each test its own settings folder, feed, chat state and sidebar. The members build on one
// another from the top down, so their order matters: the settings need the folder, the chat state
// needs the settings, and the sidebar needs them all.
class SidebarTest : public ::testing::Test
{
protected:
    SidebarTest()
    {
        // The jobs are dated from the real clock, so the feed's idea of now has to match it, or
        // their ages would come out wrong.
        f.now = QDateTime::currentDateTimeUtc();
        f.setRunner(RunnerConnection::live());
    }

    // A rename is written down and completes without suspending, so a test can read it as soon as
    // the field has sent it. The coroutine takes its strings by value and therefore owns them.
    // Every id counts as having a conversation. Tests that need more set further actions on the
    // returned copy and pass that to a sidebar or panel of their own.
    WindowActions actions()
    {
        WindowActions made;
        made.renameJob = [this](QString id, QString title) -> QCoro::Task<> {
            recorded.renames.append({id, title});
            co_return;
        };
        made.hasConversation = [](const QString &) { return true; };
        return made;
    }

    // Builds and shows the sidebar at the first call and returns the same one afterwards. The
    // fixed size keeps layout checks and saved screens comparable. The window has to be active
    // before a field in it can hold the keyboard focus, which several tests check. The check is an
    // EXPECT because an ASSERT returns from a void function, and this one returns a reference.
    SidebarView &view()
    {
        if (!m_view) {
            m_view = std::make_unique<SidebarView>(state, f.view(), actions(), settings, [] {});
            m_view->setSidebarWidth(300);
            m_view->resize(300, 760);
            m_view->show();
            m_view->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
            QCoreApplication::processEvents();
        }
        return *m_view;
    }

    // Builds the sidebar if no test step has done so yet, so whatever must precede the first show
    // has to come before this call too.
    SidebarListView &list() { return *view().homeList(); }
    // Takes the full id, such as "runner/1", and dereferences the result unchecked: the job must
    // have a row in the home list at the time of the call.
    int rowOf(const QString &id) { return *view().home().model().rowOf(id); }

    // QTemporaryDir replaces the XXXXXX with characters that make the name unique and removes the
    // folder when the fixture goes, so no settings carry over from one test to the next.
    QTemporaryDir folder{test::TestHome::path() + u"/sidebar-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::FeedViewFixture f;
    ChatState state{settings};
    Recorded recorded;
    // Declared last so that it is destroyed first, while the state, feed and settings it was given
    // references to still exist.
    std::unique_ptr<SidebarView> m_view;
};

// The list changes under an open rename three times, then the focus leaves the field in two steps,
// and through all of it the typed text has to stay and nothing may be sent. Return then sends
// exactly one rename.
TEST_F(SidebarTest, ARenameKeepsItsFieldThroughFeedEventsAndSendsOnce)
{
    f.store.resetJobs(twelveJobs());
    view();
    state.setRenaming(ChatState::Renaming{u"runner/4"_s, false});
    QCoreApplication::processEvents();
    RenameField *field = list().renameField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), u"Rename the settings keys"_s);
    // The field opens filled with the current title; without this the typed letters would join it.
    field->clear();
    QTest::keyClicks(field, u"abc"_s);
    // Three kinds of change: another job finishes, the job being renamed gets a new title from
    // elsewhere, and a new job appears. The second must not overwrite what the user has typed.
    for (const Job &changed : {job(u"1"_s, JobStatus::done, u"Add the export button"_s, 1),
                               job(u"4"_s, JobStatus::done, u"Renamed elsewhere"_s, 20),
                               job(u"99"_s, JobStatus::running, u"A new one"_s, 0)}) {
        f.store.upsertJob(changed);
        QCoreApplication::processEvents();
    }
    // Comparing the pointer shows that it is the same widget, not a new one filled with the old
    // text, which would have lost the cursor and focus.
    EXPECT_EQ(list().renameField(), field);
    EXPECT_EQ(field->text(), u"abc"_s);
    EXPECT_TRUE(field->hasFocus());

    // The field's own menu takes the focus: a paste then is no commit.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(field, &popup);
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(field, &away);
    // The text is now "abc" with two spaces after it, while the rename sent below is "abc": the
    // blanks at the end are cut off before sending.
    field->insert(u"  "_s);
    EXPECT_TRUE(recorded.renames.isEmpty());
    EXPECT_TRUE(state.renaming());

    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Comparing the whole list also proves that Return and the field's closing afterwards did not
    // send the name twice.
    EXPECT_EQ(recorded.renames, (QList<QPair<QString, QString>>{{u"4"_s, u"abc"_s}}));
    EXPECT_FALSE(state.renaming());
    QCoreApplication::processEvents();
    EXPECT_FALSE(list().renameField());
}

// Three endings close the field without a request: Escape, Return on a name of blanks, and Return
// on the unchanged title. Each pass opens a new rename of the same job, so the ending before it
// must have cleared the state.
TEST_F(SidebarTest, EscapeOrABlankNameSendsNothing)
{
    f.store.resetJobs(twelveJobs());
    view();
    for (const auto &finish : std::initializer_list<std::function<void(RenameField *)>>{
             [](RenameField *field) { QTest::keyClick(field, Qt::Key_Escape); },
             [](RenameField *field) {
                 field->setText(u"   "_s);
                 QTest::keyClick(field, Qt::Key_Return);
             },
             [](RenameField *field) { QTest::keyClick(field, Qt::Key_Return); }}) { // unchanged
        state.setRenaming(ChatState::Renaming{u"runner/5"_s, false});
        QCoreApplication::processEvents();
        ASSERT_TRUE(list().renameField());
        finish(list().renameField());
        QCoreApplication::processEvents();
        EXPECT_FALSE(state.renaming());
    }
    EXPECT_TRUE(recorded.renames.isEmpty());
}

// Lengths are counted in characters as a reader sees them. The family is three emoji with joiners,
// 8 UTF-16 units, and the flag is two code points, 4 units. Cutting family, flag and "x" to 2
// therefore keeps 12 units, where a cut by units would split the first emoji sequence.
TEST(RenameFieldCut, CountsGraphemes)
{
    const QString family = u"👨‍👩‍👧"_s;
    const QString flag = u"🇩🇰"_s;
    EXPECT_EQ(RenameField::cut(u"abcdef"_s, 3), u"abc"_s);
    EXPECT_EQ(RenameField::cut(family + flag + u"x"_s, 2), family + flag);
    EXPECT_EQ(RenameField::cut(u"ab"_s, 3), u"ab"_s);
    struct Case
    {
        QString name;
        QString initials;
    };
    // Initials are the first visible character of the first two words, in capitals: "north star
    // team" gives "NS". Leading spaces are skipped, a name without letters to show gives "?", and
    // a tab does not part words, so "one\ttwo" gives just "O". An emoji sequence stays whole.
    for (const Case &c : {Case{{}, u"?"_s}, Case{u"   "_s, u"?"_s}, Case{u"north star team"_s, u"NS"_s},
                          Case{u"x"_s, u"X"_s}, Case{u"  ab cd"_s, u"AC"_s}, Case{u"one\ttwo"_s, u"O"_s},
                          Case{family + u" "_s + flag + u"team"_s, family + flag}})
        EXPECT_EQ(initials(c.name), c.initials) << c.name.toStdString();
}

// Builds the menu for jobs in different states and compares its entries in order, so a missing,
// extra or moved entry fails the case by name.
TEST_F(SidebarTest, TheTaskMenuOffersWhatTheTaskAllows)
{
    Job needs = job(u"n"_s, JobStatus::failed, u"Needs"_s);
    Job archived = job(u"a"_s, JobStatus::done, u"Archived"_s);
    f.store.resetJobs(
        {job(u"q"_s, JobStatus::queued, u"Queued"_s), job(u"d"_s, JobStatus::done, u"Done"_s), needs, archived});
    // Being archived is kept in the feed's permissions under the bare job id, not in the job
    // itself, so the job is stored as plain done and marked here.
    f.store.edit(FeedArea::permissions,
                 [](FeedState &held) { held.permissions.extras[u"a"_s].archived = QDateTime::currentDateTimeUtc(); });
    struct Case
    {
        // Printed when the comparison fails, to tell which case it was.
        const char *name;
        QString job;
        bool served;
        bool details;
        // An empty string stands for a separator; the loop below turns the menu's separators into
        // the same.
        QStringList items;
    };
    const QString open = u"Open conversation"_s;
    const Case cases[] = {
        {"queued", u"q"_s, true, true, {u"View details"_s, open, u"Rename"_s, u"Stop task"_s, {}, u"Delete task"_s}},
        {"done", u"d"_s, true, true, {u"View details"_s, open, u"Rename"_s, u"Archive task"_s, {}, u"Delete task"_s}},
        {"archived", u"a"_s, true, true, {u"View details"_s, open, u"Rename"_s, {}, u"Delete task"_s}},
        {"needs you", u"n"_s, true, true, {u"View details"_s, open, u"Rename"_s, {}, u"Delete task"_s}},
        {"not served", u"q"_s, false, true, {u"View details"_s, open, u"Stop task"_s}},
        {"no view details", u"d"_s, true, false, {open, u"Rename"_s, u"Archive task"_s, {}, u"Delete task"_s}},
    };
    for (const Case &c : cases) {
        // An empty list means that the runner serves conversations and has none; nullopt means
        // that it does not serve them. In the second case the queued job loses "Rename" and
        // "Delete task" but keeps "Stop task".
        f.conversations.apply(c.served ? std::optional<QList<RunnerConversation>>(QList<RunnerConversation>{})
                                       : std::nullopt);
        // Passing no function for the details leaves "View details" out of the menu.
        TaskMenu menu(
            c.job, f.view(), state, actions(), c.details ? std::function<void()>([] {}) : nullptr, [] {}, [] {});
        menu.build();
        QStringList items;
        for (QAction *action : menu.actions())
            items.append(action->isSeparator() ? QString() : action->text());
        EXPECT_EQ(items, c.items) << c.name;
    }
    // "Delete task" only asks: the confirmation deletes.
    TaskMenu menu(
        u"d"_s, f.view(), state, actions(), nullptr, [] {}, [] {});
    menu.build();
    // The last entry is "Delete task", as the cases above show for a done job, so this position
    // depends on that order.
    menu.actions().last()->trigger();
    ASSERT_TRUE(state.deleting());
    EXPECT_EQ(state.deleting()->id(), u"runner/d"_s);
}

// Follows the search from the button through typing to Escape, with a task group folded, and then
// checks which parts of the sidebar each section shows.
TEST_F(SidebarTest, SearchSectionsAndTheEmptyList)
{
    f.store.resetJobs(twelveJobs());
    // Set before the first view() call, so the list is built with the group already folded and the
    // search below has something to open.
    state.setFolded({u"tasks"_s});
    SidebarView &sidebar = view();
    // At first show the button sits at the section's top right, 10 px in, wholly on screen.
    const QWidget *section = sidebar.searchButton()->parentWidget();
    // QRect::right() is the last column inside the rectangle, x + width - 1, so 1 is added to get
    // the true edge.
    EXPECT_EQ(sidebar.searchButton()->geometry().right() + 1, section->width() - 10);
    EXPECT_TRUE(sidebar.rect().contains(
        QRect(sidebar.searchButton()->mapTo(&sidebar, QPoint(0, 0)), sidebar.searchButton()->size())));
    // One step in the trail gives the window somewhere to go back to. If Escape passed through the
    // search field to the window, the step would be gone at the check below.
    state.setTrail(WindowTrail{{WindowStep::job(u"1"_s)}});
    sidebar.searchButton()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sidebar.searchField()->isVisible());
    EXPECT_TRUE(sidebar.searchField()->hasFocus());
    QTest::keyClicks(sidebar.searchField(), u"fix"_s);
    // Rebuilding directly makes the check independent of when the typed words would reach the list
    // by themselves.
    sidebar.home().rebuild();
    EXPECT_TRUE(sidebar.home().model().rowOf(u"runner/3"_s)); // the folded group opens
    QTest::keyClick(sidebar.searchField(), Qt::Key_Escape);
    EXPECT_FALSE(sidebar.searching());
    EXPECT_TRUE(sidebar.searchField()->text().isEmpty());
    EXPECT_EQ(state.trail().steps.size(), 1); // the window did not go back

    // The checks follow without an event pass, so the section switch has to update the title and
    // the buttons before setSection returns.
    state.setSection(PanelSection::settings);
    EXPECT_EQ(sidebar.title()->text(), u"Settings"_s);
    EXPECT_FALSE(sidebar.searchButton()->isVisible());
    EXPECT_FALSE(sidebar.optionsButton()->isVisible());
    EXPECT_FALSE(sidebar.archivedRow()->isVisible());
    EXPECT_FALSE(sidebar.settingsRows().isEmpty());
    state.setSection(PanelSection::home);
    EXPECT_EQ(sidebar.title()->text(), u"Home"_s);
}

// Moves the current row to the first row of each kind and looks for the ring's colour in what was
// really painted there. Checking one row of a kind covers the painting of that kind.
TEST_F(SidebarTest, EveryRowTheKeysReachShowsTheFocusRing)
{
    f.store.resetJobs(twelveJobs());
    SidebarListView &rows = list();
    // The reason tells the list that the focus came from the keyboard.
    rows.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(rows.hasFocus());
    const QColor ring = Palette::focusRing;
    // Counts the pixels in the box whose red, green and blue are each less than 12 away from the
    // ring's colour, so slightly blended pixels count too.
    const auto ringPixels = [&](const QRect &box) {
        const QImage image = rows.viewport()->grab(box).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += std::abs(pixel.red() - ring.red()) < 12 && std::abs(pixel.green() - ring.green()) < 12
                    && std::abs(pixel.blue() - ring.blue()) < 12;
            }
        return count;
    };
    QSet<SidebarRow::Kind> seen;
    const QList<SidebarRow> shown = view().home().model().rows();
    for (int at = 0; at < shown.size(); ++at) {
        const SidebarRow::Kind kind = shown[at].kind;
        // These two kinds are placeholders for an empty or loading list, not rows that the keys
        // stop at.
        if (kind == SidebarRow::Kind::empty || kind == SidebarRow::Kind::bone || seen.contains(kind))
            continue;
        seen.insert(kind);
        const QModelIndex index = rows.model()->index(at, 0);
        rows.setCurrentIndex(index);
        rows.scrollTo(index);
        QCoreApplication::processEvents();
        EXPECT_GT(ringPixels(rows.visualRect(index)), 20) << "row " << at;
    }
    // Without these two checks the loop would also pass on a list that had no rows to test.
    EXPECT_TRUE(seen.contains(SidebarRow::Kind::newTask));
    EXPECT_TRUE(seen.contains(SidebarRow::Kind::task));
}

// A working row's mark pulses with the clock: each tick repaints that mark's few pixels, not
// its row, the list around it or the sidebar under the list.
TEST_F(SidebarTest, ATickRepaintsOnlyTheWorkingMark)
{
    // One running job and the done ones give a list with a single moving mark, so any repaint
    // outside it is one too many.
    QList<Job> jobs{job(u"1"_s, JobStatus::running, u"Add the export button to the report page"_s, 5)};
    for (const QList<Job> all = twelveJobs(); const Job &done : all) {
        if (done.status == JobStatus::done)
            jobs.append(done);
    }
    f.store.resetJobs(jobs);
    SidebarListView &rows = list();
    // Where the mark is as the list now lays it out.
    const auto onlyTheMark = [&](const QRegion &region) {
        // Worked out anew at each call, because a row may move while the list settles. One pixel
        // is allowed on each side of the mark.
        const QRect mark = SidebarDelegate::ellipsisRect(rows.visualRect(rows.model()->index(rowOf(u"runner/1"_s), 0)));
        return region.subtracted(mark.adjusted(-1, -1, 1, 1)).isEmpty();
    };

    test::PaintWatch paints(rows.viewport());
    // The list's first whole paint may still be on its way: counted from the first tick.
    ASSERT_TRUE(test::waitUntil([&] { return !paints.regions.isEmpty() && onlyTheMark(paints.regions.constLast()); }));
    paints.regions.clear();
    // Watching the sidebar starts when the list has settled, so the paints of its first show are
    // not counted.
    test::PaintWatch under(&view());
    EXPECT_TRUE(test::waitUntil([&] { return paints.regions.size() >= 5; })) << "the mark stopped pulsing";
    // Both watches end before their regions are read, so a later paint cannot change the lists
    // during the checks.
    rows.viewport()->removeEventFilter(&paints);
    view().removeEventFilter(&under);

    for (const QRegion &region : std::as_const(paints.regions))
        EXPECT_TRUE(onlyTheMark(region)) << region.boundingRect().width() << " x " << region.boundingRect().height();
    EXPECT_EQ(under.regions.size(), 0) << "the sidebar under the list was painted again";
}

// The clock runs only while a mark it moves is on screen: scrolled out of view, the working
// mark stops it; scrolled back, it starts it again.
TEST_F(SidebarTest, AWorkingMarkScrolledOutOfViewStopsTheClock)
{
    // Sixty rows do not fit the viewport at once, so the one running job can be scrolled fully out
    // of sight.
    QList<Job> jobs{job(u"1"_s, JobStatus::running, u"Add the export button to the report page"_s, 1)};
    // Failed ones, which need the user: every one of them is listed, with a still mark.
    for (int n = 2; n <= 60; ++n)
        jobs.append(job(QString::number(n), JobStatus::failed, u"Tidy the onboarding copy, part %1"_s.arg(n), 10 + n));
    f.store.resetJobs(jobs);
    SidebarListView &rows = list();
    // The clock is shared by the whole process, which is why a view from another test can keep it
    // running for a while.
    AnimationClock &clock = AnimationClock::shared();
    rows.scrollTo(rows.model()->index(rowOf(u"runner/1"_s), 0));
    ASSERT_TRUE(test::waitUntil([&] { return clock.isRunning(); })) << "the mark pulses";

    QScrollBar *bar = rows.verticalScrollBar();
    const auto working = [&] { return rows.visualRect(rows.model()->index(rowOf(u"runner/1"_s), 0)); };
    const int start = bar->value();
    // Scrolls to the end farther from the mark: to the bottom if its row is in the upper half of
    // the viewport, otherwise to the top.
    const int away = working().top() < rows.viewport()->height() / 2 ? bar->maximum() : 0;
    bar->setValue(away);
    // Everything after this rests on the mark being hidden, so the test stops here if the list was
    // too short to hide it.
    ASSERT_FALSE(working().intersects(rows.viewport()->rect())) << "the mark is out of view";
    // A view an earlier test destroyed leaves the clock only at its next tick.
    EXPECT_TRUE(test::waitUntil([&] { return !clock.isRunning(); })) << "the clock stops with the mark out of view";

    bar->setValue(start);
    EXPECT_TRUE(test::waitUntil([&] { return clock.isRunning(); })) << "the mark back in view pulses again";
}

// While the runner connects and nothing is kept from before, the list shows a fixed number of
// placeholder rows. Once the feed says it shows kept data, they give way to the new task row and
// the empty row, even though the runner is still connecting.
TEST_F(SidebarTest, TheSkeletonShowsOnlyWhileConnectingWithNothingKept)
{
    f.setRunner(RunnerConnection::connecting());
    SidebarView &sidebar = view();
    const auto kinds = [&sidebar] {
        QList<SidebarRow::Kind> made;
        for (const SidebarRow &row : sidebar.home().model().rows())
            made.append(row.kind);
        return made;
    };
    EXPECT_EQ(kinds().count(SidebarRow::Kind::bone), SidebarHome::skeletonRows);
    test::saveScreen(&sidebar, u"sidebar-skeleton"_s);
    f.store.edit(FeedArea::runner, [](FeedState &held) { held.runner.showingKept = true; });
    QCoreApplication::processEvents();
    EXPECT_EQ(kinds(), (QList<SidebarRow::Kind>{SidebarRow::Kind::newTask, SidebarRow::Kind::empty}));
    test::saveScreen(&sidebar, u"sidebar-empty"_s);
}

// The one search field searches the list it stands over: words typed over the conversations
// leave Home's tasks as they were, and each list has its own words back when it shows again.
TEST_F(SidebarTest, EachListKeepsItsOwnSearch)
{
    f.store.resetJobs(twelveJobs());
    // An empty answer, as opposed to none, tells the sidebar that the runner serves conversations,
    // so that section has a list to show.
    f.conversations.apply(QList<RunnerConversation>{});
    SidebarView &sidebar = view();
    state.setSection(PanelSection::conversations);
    QCoreApplication::processEvents();
    ASSERT_TRUE(sidebar.showsConversations());
    sidebar.toggleSearch();
    sidebar.searchField()->setText(u"migration"_s);

    state.setSection(PanelSection::home);
    QCoreApplication::processEvents();
    EXPECT_EQ(sidebar.searchField()->text(), QString());
    EXPECT_EQ(sidebar.home().search(), QString()) << "Home's tasks filtered by the conversations' words";
    sidebar.searchField()->setText(u"fix"_s);

    state.setSection(PanelSection::conversations);
    QCoreApplication::processEvents();
    EXPECT_EQ(sidebar.searchField()->text(), u"migration"_s);
    state.setSection(PanelSection::home);
    QCoreApplication::processEvents();
    EXPECT_EQ(sidebar.searchField()->text(), u"fix"_s);
    EXPECT_EQ(sidebar.home().search(), u"fix"_s);

    // Closing the search on Home also forgets "migration", the words held for the conversations
    // that are not showing.
    sidebar.closeSearch();
    EXPECT_EQ(sidebar.home().search(), QString());
    state.setSection(PanelSection::conversations);
    QCoreApplication::processEvents();
    EXPECT_EQ(sidebar.searchField()->text(), QString()) << "a closed search leaves no list filtered";
}

// Drives the panel with a runner that answers when the test says so. Titles are filtered at once,
// the runner is asked after a pause in typing, and an answer to a query that has been replaced
// must not reach the list.
TEST_F(SidebarTest, ConversationSearchWaitsAndDropsAStaleAnswer)
{
    using namespace std::chrono_literals;
    RunnerConversation plan;
    plan.id = u"c1"_s;
    plan.title = u"Plan the a&b release"_s;
    RunnerConversation other;
    other.id = u"c2"_s;
    other.title = u"Something else"_s;
    f.conversations.apply(QList<RunnerConversation>{plan, other});
    QStringList asked;
    QStringList released; // the queries the runner answers now
    int answered = 0;
    WindowActions made = actions();
    // The token is ignored on purpose here: a cancelled query still answers, which is the late
    // answer the panel has to drop. Each query waits until its text is in released, and the answer
    // is the second conversation whatever was asked.
    made.searchConversations = [&asked, &released, &answered,
                                other](QString query,
                                       CancellationToken) -> QCoro::Task<std::optional<QList<RunnerConversation>>> {
        asked.append(query);
        while (!released.contains(query))
            co_await sleepFor(5ms); // the runner takes its time, cancelled or not
        ++answered;
        co_return QList<RunnerConversation>{other};
    };
    ConversationsPanel panel(f.view(), state, made);
    const auto shown = [&panel] {
        QStringList ids;
        for (int row = 0; row < panel.model().rowCount(); ++row)
            ids.append(panel.model().row(row).id);
        return ids;
    };
    // The three texts come without an event pass between them, as in fast typing. The runner is
    // asked once, for the last, so "a" and "ab" never show up in asked.
    for (const QString &text : {u"a"_s, u"ab"_s, u"a&b"_s})
        panel.setSearch(text);
    EXPECT_EQ(shown(), QStringList{u"c1"_s}); // the title filter at once
    ASSERT_TRUE(test::waitUntil([&] { return !asked.isEmpty(); }));
    released.append(u"a&b"_s);
    EXPECT_TRUE(test::waitUntil([&] { return shown() == QStringList{u"c2"_s}; })); // whatever its title
    EXPECT_EQ(asked, QStringList{u"a&b"_s});

    panel.setSearch(u"plan"_s);
    ASSERT_TRUE(test::waitUntil([&] { return asked.last() == u"plan"_s; }));
    panel.setSearch(u"plan two"_s); // before the answer to "plan"
    ASSERT_TRUE(test::waitUntil([&] { return asked.last() == u"plan two"_s; }));
    // The count reaches 2 with this answer, after the one to "a&b". The current words are "plan
    // two", which neither title contains, so the list has to be empty; showing c2 would mean that
    // the stale answer was used.
    released.append(u"plan"_s); // that answer comes now; the next is not due yet
    ASSERT_TRUE(test::waitUntil([&] { return answered == 2; }));
    EXPECT_EQ(asked, (QStringList{u"a&b"_s, u"plan"_s, u"plan two"_s}));
    EXPECT_TRUE(shown().isEmpty());

    released.append(u"plan two"_s);
    EXPECT_TRUE(test::waitUntil([&] { return shown() == QStringList{u"c2"_s}; }));
}

// Checks the names the rail gives to assistive tools, then counts how often the logo is read from
// storage.
TEST_F(SidebarTest, TheRailNamesItsButtonsAndReadsTheLogoOncePerChange)
{
    SidebarView &sidebar = view();
    IconStrip *rail = sidebar.rail();
    EXPECT_EQ(rail->createButton()->spokenName(), u"Create a Talvosphere"_s);
    // The conversations button is named by what it does; the latest turn comes after.
    QAccessibleInterface *conversations = QAccessible::queryAccessibleInterface(rail->conversationsButton());
    EXPECT_EQ(conversations->text(QAccessible::Name), rail->conversationsButton()->text());
    EXPECT_EQ(conversations->text(QAccessible::Description), u"Talvo, Say hello to Talvo"_s);
    Echo said;
    said.turn.text = QString(500, u'w');
    // An echo of 500 letters becomes the latest turn. The description must change to it, yet stay
    // shorter than 220 characters.
    f.store.edit(FeedArea::conversations, [&said](FeedState &held) { held.conversations.echoes.append(said); });
    const QString latest = rail->conversationsDescription();
    EXPECT_LT(latest.size(), 220); // the first words of a long message say which it is
    EXPECT_TRUE(latest.startsWith(u"Talvo, www"_s));

    SphereTileButton *tile = rail->sphereTile();
    // Two calls count as one read: the tile keeps its answer until the logo changes. Saving a logo
    // makes the next call read again, which brings the count to 2 however often logo() is called
    // after that.
    tile->logo();
    tile->logo();
    EXPECT_EQ(tile->logoReads(), 1);
    QImage logo(8, 8, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    SphereTile::saveLogo(logo);
    ASSERT_TRUE(tile->logo());
    tile->logo();
    EXPECT_EQ(tile->logoReads(), 2);
    // Removing it has to reach the tile as well, and leaves no logo behind for later tests.
    SphereTile::removeLogo();
    EXPECT_FALSE(tile->logo());
}

// A new name reaches the workspace member card at once: the rail reads the membership,
// which decides whether the card needs it.
TEST_F(SidebarTest, ANewNameStartsTheMemberCardUpdate)
{
    test::FakeRunner runner;
    Profile profile(settings, folder.filePath(u"profile-picture"_s));
    WindowActions made = actions();
    // The action holds a plain pointer, so the profile is declared before the sidebar and outlives
    // it.
    made.profile = &profile;
    made.sphereRunner = [&runner] { return std::optional<Runner>(runner.runner()); };
    // A sidebar of its own, because the one from view() is built with the plain actions and would
    // know neither the profile nor the runner.
    SidebarView sidebar(state, f.view(), made, settings, [] {});
    const auto membershipReads = [&runner] { return runner.count("GET", "/v1/talvid/sphere"); };
    // Every read of the membership so far has ended: its client is gone.
    const auto readsEnded = [&runner] { return runner.isEveryClientGone("/v1/talvid/sphere"); };
    // The rail's own first read of the workspace, with a runner live, comes first.
    ASSERT_TRUE(test::waitUntil([&] { return membershipReads() == 1 && readsEnded(); }));
    const qsizetype before = membershipReads();
    profile.save(u"Ann"_s, std::nullopt);
    EXPECT_TRUE(test::waitUntil([&] { return membershipReads() == before + 1 && readsEnded(); }));
    profile.save(u"Ann"_s, std::nullopt); // the same name: nothing to update
    // A new name after it: once its read has ended, a read for the same name would have come too.
    profile.save(u"Bo"_s, std::nullopt);
    EXPECT_TRUE(test::waitUntil([&] { return membershipReads() >= before + 2 && readsEnded(); }));
    // With one read at the start, "Ann" makes two, the repeated "Ann" adds none and "Bo" makes
    // three. A read for the repeated name would have made it four.
    EXPECT_EQ(membershipReads(), before + 2);
}

// Two lookups overlap and their answers arrive in reverse order. The answer of the one that was
// replaced must not overwrite the newer one.
TEST_F(SidebarTest, ALookupReplacedWritesNothing)
{
    using namespace std::chrono_literals;
    int calls = 0;
    int answered = 0;
    WindowActions made = actions();
    // The first answer comes after the second's and says no; the lookup that replaced it says yes.
    made.sharesThisMac = [&calls, &answered](CancellationToken) -> QCoro::Task<std::optional<bool>> {
        // Kept in a local, because calls has moved on by the time the first lookup resumes. That
        // one waits until answered is no longer 0, so the second answers yes first and the first
        // then answers no.
        const bool first = ++calls == 1;
        while (first && answered == 0)
            co_await sleepFor(5ms);
        ++answered;
        co_return !first;
    };
    SidebarView sidebar(state, f.view(), made, settings, [] {});
    state.setSection(PanelSection::settings);
    // Between them, building the sidebar, opening the settings and this change of the runner lead
    // to exactly two lookups, as the count below checks.
    f.setRunner(RunnerConnection::connecting());
    ASSERT_TRUE(test::waitUntil([&] { return answered == 2; }));
    EXPECT_EQ(calls, 2);
    // The late no arrived last, so a yes here shows that it was dropped; the "Sharing" page in the
    // rows depends on the same answer.
    EXPECT_TRUE(sidebar.sharingOn());
    QStringList pages;
    for (SettingsRow *row : sidebar.settingsRows())
        pages.append(row->text());
    EXPECT_TRUE(pages.contains(u"Sharing"_s));
}

// Walks one sidebar through its main looks and saves a picture of each. Every step puts back what
// it changed before the next, so the order of the steps matters.
TEST_F(SidebarTest, Screens)
{
    QList<Job> jobs = twelveJobs();
    // A job created after the moment the chat state counts from is marked fresh; one second later
    // is enough.
    jobs[0].created = state.since().addSecs(1); // fresh
    f.store.resetJobs(jobs);
    RunnerConversation pinned;
    pinned.id = u"c1"_s;
    pinned.title = u"Release planning"_s;
    pinned.pinned = true;
    pinned.lastActivity = f.now.addSecs(-3 * 3600);
    RunnerConversation recent;
    recent.id = u"c2"_s;
    recent.title = u"Why does the upload retry twice?"_s;
    recent.lastActivity = f.now.addSecs(-5 * 60);
    RunnerConversation old;
    old.id = u"c3"_s;
    old.title = u"A long conversation about the settings keys and how to move them"_s;
    // This one has no last activity, only a creation time, so its place in the list has to come
    // from that.
    old.created = f.now.addDays(-4);
    SidebarView &sidebar = view();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sidebar.home().model().row(rowOf(u"runner/1"_s)).fresh);
    test::saveScreen(&sidebar, u"sidebar-home-type"_s);
    sidebar.home().setGroupBy(GroupBy::status);
    QCoreApplication::processEvents();
    test::saveScreen(&sidebar, u"sidebar-home-status"_s);
    sidebar.home().setGroupBy(GroupBy::type);
    sidebar.toggleSearch();
    sidebar.searchField()->setText(u"review"_s);
    QCoreApplication::processEvents();
    test::saveScreen(&sidebar, u"sidebar-search"_s);
    sidebar.closeSearch();
    state.setRenaming(ChatState::Renaming{u"runner/4"_s, false});
    QCoreApplication::processEvents();
    test::saveScreen(&sidebar, u"sidebar-rename"_s);
    state.setRenaming(std::nullopt);
    f.conversations.apply(QList<RunnerConversation>{pinned, recent, old});
    QCoreApplication::processEvents();
    // The list takes the conversations on its own turn.
    TaskMenu *menu = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        menu = list().openTaskMenu(rowOf(u"runner/5"_s), sidebar.mapToGlobal(QPoint(120, 300)));
        return menu != nullptr;
    }));
    QCoreApplication::processEvents();
    test::saveScreen(menu, u"sidebar-task-menu"_s);
    menu->close();
    state.setSection(PanelSection::conversations);
    QCoreApplication::processEvents();
    EXPECT_EQ(sidebar.title()->text(), u"Conversations"_s);
    test::saveScreen(&sidebar, u"sidebar-conversations"_s);
    state.openSettings(SettingsPage::runner);
    QCoreApplication::processEvents();
    test::saveScreen(&sidebar, u"sidebar-settings"_s);
    state.setSection(PanelSection::home);
    // popup() returns at once, unlike exec(), so the test can go on to take the picture while the
    // menu is open.
    sidebar.rail()->accountMenu()->popup(sidebar.mapToGlobal(QPoint(48, 600)));
    QCoreApplication::processEvents();
    test::saveScreen(sidebar.rail()->accountMenu(), u"sidebar-rail-account"_s);
    EXPECT_EQ(sidebar.rail()->homeButton()->dot(), std::optional<QColor>(Palette::orange));
    sidebar.rail()->accountMenu()->close();
}

// Leaving the section destroys its panel and coming back makes another. Then the rail's create
// button is checked to open the real sheet, which closes again from its own button.
TEST_F(SidebarTest, TheWorkspaceSectionShowsAFreshPanelAndTheRailTheRealSheet)
{
    SidebarView &sidebar = view();
    EXPECT_FALSE(sidebar.spherePanel());
    state.setSection(PanelSection::sphere);
    // QPointer turns null when the panel is deleted, which lets the test see the deletion without
    // touching a dead object.
    QPointer<SpherePanel> first = sidebar.spherePanel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // Folding marks the first panel, so that a second one that took over its state would be
    // noticed.
    first->model().setFolded(true);
    state.setSection(PanelSection::home);
    ASSERT_TRUE(test::waitUntil([&] { return !first; })) << "the panel goes with its section";
    state.setSection(PanelSection::sphere);
    ASSERT_TRUE(sidebar.spherePanel());
    EXPECT_FALSE(sidebar.spherePanel()->model().folded()) << "a new showing starts afresh";

    sidebar.rail()->createButton()->click();
    auto *sheet = qobject_cast<CreateSphereSheet *>(sidebar.rail()->sheet());
    ASSERT_TRUE(sheet);
    sheet->closeButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !sidebar.rail()->sheet(); }));
}

} // namespace
} // namespace talvo
