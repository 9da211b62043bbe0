// The box as a page places it: reading the feed through its view, acting through an action,
// and the home page that hosts it.
#include "core/composer/tray.h"
#include "core/feed/drafts.h"
#include "core/platform/error.h"
#include "core/platform/settings.h"
#include "core/platform/wakewatch.h"
#include "ui/composer/chiprow.h"
#include "ui/composer/composereditor.h"
#include "ui/composer/messagebox.h"
#include "ui/composer/taskpicker.h"
#include "ui/composer/usagegauge.h"
#include "ui/pages/home/homeview.h"

#include "support/awaittask.h"
#include "support/feedviewfixture.h"
#include "support/testhome.h"

#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

AccountState account(const QString &id, double week, const QDateTime &resets)
{
    AccountState state;
    state.account.id = id;
    state.account.agent = u"claude"_s;
    state.account.name = u"Work"_s;
    state.label = u"Pro"_s; // signed in
    state.sevenDay = week;
    state.sevenDayResets = resets;
    return state;
}

Job job(const QString &id, const QString &title)
{
    Job made;
    made.id = id;
    made.title = title;
    return made;
}

// The gauge's rows are made again when the runner's settings change and when the nearest
// week's reset passes: a week that has reset reads empty without waiting for the runner.
TEST(ComposerFeed, UsageIsReadAgainWhenTheSettingsChangeAndWhenAWeekResets)
{
    FeedViewFixture feed;
    const QDateTime soon = feed.now.addMSecs(150);
    feed.store.edit(FeedArea::settings, [&](FeedState &state) {
        state.settings.accounts = {account(u"a"_s, 0.95, soon), account(u"b"_s, 0.85, feed.now.addDays(3))};
    });
    Tray tray;
    MessageBox box(tray);
    box.followUsage(feed.view());
    ASSERT_EQ(box.gauge()->rows().size(), 2);
    EXPECT_EQ(box.gauge()->level(), 2);
    EXPECT_TRUE(box.gauge()->isVisibleTo(&box));

    feed.setRunner(RunnerConnection::live());
    EXPECT_EQ(box.gauge()->rows().first().week, 0.95) << "another area's change leaves the rows";

    // The feed's clock passes the nearest reset; the runner says nothing.
    feed.now = soon.addSecs(1);
    ASSERT_TRUE(waitUntil([&] { return box.gauge()->rows().first().week == 0.0; }));
    EXPECT_EQ(box.gauge()->rows().last().week, 0.85) << "a week that has not reset keeps its share";
    EXPECT_EQ(box.gauge()->level(), 1);

    feed.store.edit(FeedArea::settings,
                    [&](FeedState &state) { state.settings.accounts = {account(u"a"_s, 0.5, feed.now.addDays(7))}; });
    ASSERT_EQ(box.gauge()->rows().size(), 1);
    EXPECT_EQ(box.gauge()->rows().first().week, 0.5) << "the runner's report is read at once";
    EXPECT_EQ(box.gauge()->level(), 0);
}

// Qt's timer for the next reset stands still while the computer sleeps: after a night the
// feed's clock is past the reset while the timer still waits. A wake reads the rows again
// and times the next reset by the feed's clock; so does showing the box after a reset.
TEST(ComposerFeed, UsageIsReadAgainWhenTheComputerWakesOrTheBoxShowsPastAReset)
{
    FeedViewFixture feed;
    const QDateTime reset = feed.now.addSecs(3600);
    feed.store.edit(FeedArea::settings, [&](FeedState &state) {
        state.settings.accounts = {account(u"a"_s, 0.95, reset), account(u"b"_s, 0.85, feed.now.addDays(3))};
    });
    QWidget page;
    Tray tray;
    auto *box = new MessageBox(tray, &page);
    box->followUsage(feed.view());
    page.show();
    const auto week = [&] { return box->gauge()->rows().first().week; };
    ASSERT_EQ(week(), 0.95);
    auto *wake = box->findChild<WakeWatch *>();
    ASSERT_NE(wake, nullptr);

    // Asleep until a little before the reset: the wake times it by the feed's clock.
    feed.now = reset.addMSecs(-100);
    Q_EMIT wake->woke();
    EXPECT_EQ(week(), 0.95);
    feed.now = reset.addSecs(1);
    // Read again by a timer due 100 ms on: checked once a timer twice as long, past a coarse
    // timer's slack, has fired.
    ASSERT_TRUE(passTimer(std::chrono::milliseconds(200)));
    EXPECT_EQ(week(), 0.0);

    // Asleep past the next reset with the window hidden: showing it reads the rows.
    const QDateTime later = feed.now.addSecs(7200);
    feed.store.edit(FeedArea::settings,
                    [&](FeedState &state) { state.settings.accounts = {account(u"a"_s, 0.6, later)}; });
    ASSERT_EQ(week(), 0.6);
    page.hide();
    feed.now = later.addSecs(60);
    page.show();
    EXPECT_EQ(week(), 0.0);
    EXPECT_EQ(box->gauge()->level(), 0);

    // The wake alone reads them too.
    feed.store.edit(FeedArea::settings,
                    [&](FeedState &state) { state.settings.accounts = {account(u"a"_s, 0.9, feed.now.addSecs(60))}; });
    feed.now = feed.now.addSecs(120);
    Q_EMIT wake->woke();
    EXPECT_EQ(week(), 0.0);
}

// The picker offers the jobs that are not archived, and an open picker follows the jobs: when
// the list shrinks under its highlight, Return takes the last row.
TEST(ComposerFeed, AnOpenPickerFollowsTheJobsWithoutTheArchived)
{
    FeedViewFixture feed;
    feed.store.resetJobs({job(u"a"_s, u"Fix the build"_s), job(u"b"_s, u"Old work"_s), job(u"c"_s, u"Write docs"_s),
                          job(u"d"_s, u"Fix docs"_s)});
    feed.store.edit(FeedArea::permissions,
                    [&](FeedState &state) { state.permissions.extras[u"b"_s].archived = feed.now; });
    QWidget page;
    page.resize(520, 400);
    Tray tray;
    auto *box = new MessageBox(tray, &page);
    box->setAttachments(true);
    box->followTasks(feed.view());
    box->setGeometry(20, 300, 480, box->heightForWidth(480));
    page.show();

    box->openTaskPicker();
    TaskPicker *picker = box->taskPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->model().rowCount(), 3);
    EXPECT_EQ(picker->model().job(1).id, u"c"_s) << "the archived job is not offered";
    QTest::keyClick(picker->search(), Qt::Key_Up); // wraps round to the last row
    EXPECT_EQ(picker->model().lit(), 2);

    feed.store.dropJob(u"d"_s);
    feed.store.dropJob(u"c"_s);
    ASSERT_EQ(picker->model().rowCount(), 1);
    QTest::keyClick(picker->search(), Qt::Key_Return);
    EXPECT_EQ(tray.tasks(), QList<QString>{u"a"_s});
    ASSERT_EQ(box->chipRow()->chips().size(), 1);
    EXPECT_EQ(box->chipRow()->chips().first()->title(), u"Fix the build"_s);

    feed.store.upsertJob(job(u"a"_s, u"Fix the build & <b>tests</b>"_s));
    EXPECT_EQ(box->chipRow()->chips().first()->title(), u"Fix the build & <b>tests</b>"_s)
        << "a chip follows its job's title";
    feed.store.dropJob(u"a"_s);
    EXPECT_EQ(box->chipRow()->chips().first()->title(), u"Task"_s) << "a job that went reads Task";
}

// A search that leaves few rows shrinks the picker round them: the search field stays put, the
// rows start where they started, and the panel ends under the last one.
TEST(ComposerFeed, ThePickersSearchLeavesNoBlankBandAroundItsRows)
{
    FeedViewFixture feed;
    feed.store.resetJobs({job(u"a"_s, u"Fix the build"_s), job(u"b"_s, u"Write docs"_s), job(u"c"_s, u"Fix docs"_s)});
    QWidget page;
    page.resize(520, 400);
    Tray tray;
    auto *box = new MessageBox(tray, &page);
    box->setAttachments(true);
    box->followTasks(feed.view());
    box->setGeometry(20, 300, 480, box->heightForWidth(480));
    page.show();
    box->openTaskPicker();
    TaskPicker *picker = box->taskPicker();
    ASSERT_NE(picker, nullptr);
    QListView *list = picker->list();
    const auto listTop = [&] { return list->mapTo(picker, QPoint(0, 0)).y(); };
    const auto roomBelow = [&] { return picker->height() - list->mapTo(picker, QPoint(0, list->height())).y(); };
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int searchAt = picker->search()->mapTo(picker, QPoint(0, 0)).y();
    const int top = listTop();
    const int room = roomBelow();
    for (const QString &typed : {u"build"_s, u"docs"_s}) {
        SCOPED_TRACE(typed.toStdString());
        picker->search()->setText(typed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_TRUE(list->isVisible());
        EXPECT_EQ(picker->search()->mapTo(picker, QPoint(0, 0)).y(), searchAt);
        EXPECT_EQ(listTop(), top);
        EXPECT_EQ(list->visualRect(picker->model().index(0)).top(), 0);
        EXPECT_EQ(list->height(), picker->model().rowCount() * TaskPickerDelegate::rowHeight);
        EXPECT_EQ(roomBelow(), room);
    }
}

// Stop runs as an action: the slot waits while it runs, and a failure is said above the box
// until the next run.
TEST(ComposerFeed, StopRunsAsAnActionAndSaysItsFailure)
{
    QWidget page;
    page.resize(520, 400);
    Tray tray;
    auto *box = new MessageBox(tray, &page);
    box->setGeometry(20, 300, 480, box->heightForWidth(480));
    bool fail = true;
    int runs = 0;
    box->setStopTurn([&]() -> QCoro::Task<> {
        ++runs;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (fail)
            throw Error(u"The runner didn't stop the turn."_s);
    });
    box->setWorking(true);
    page.show();
    EXPECT_EQ(box->sendSlot()->accessibleName(), u"Stop"_s);

    box->sendSlot()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(box->sendSlot()->isEnabled()) << "disabled while it runs";
    ASSERT_TRUE(waitUntil([&] { return box->sendSlot()->isEnabled(); }));
    ASSERT_NE(box->actionProblem(), nullptr);
    EXPECT_EQ(box->actionProblem()->text(), u"The runner didn't stop the turn."_s);
    EXPECT_TRUE(box->actionProblem()->isVisible());
    EXPECT_EQ(box->actionProblem()->parentWidget(), &page) << "floats on the page, above the box";
    EXPECT_LE(box->actionProblem()->geometry().bottom(), box->geometry().top());

    fail = false;
    box->sendSlot()->click();
    ASSERT_TRUE(waitUntil([&] { return box->sendSlot()->isEnabled(); }));
    EXPECT_FALSE(box->actionProblem()->isVisible()) << "the next run clears the sentence";
}

// The home page sends non-blank text through the shell's callback and empties the box, which
// drops the home draft; blank text is not sent.
TEST(ComposerFeed, TheHomePageSendsAndKeepsTheHomeDraft)
{
    QTemporaryDir folder(TestHome::path() + u"/home-XXXXXX"_s);
    Settings settings(folder.filePath(u"drafts.conf"_s));
    FeedViewFixture feed;
    saveDraft(u"left from before"_s, u"home"_s, settings, feed.now);
    Tray tray;
    tray.setTasks({u"a"_s});
    QList<QString> sent;
    HomeComposer composer;
    composer.box.tray = &tray;
    composer.box.drafts = &settings;
    composer.box.send = [&](const QString &text) { sent.append(text); };
    int accountsOpened = 0;
    composer.box.openAccounts = [&] { ++accountsOpened; };
    HomeView home(feed.view(), nullptr, nullptr, composer);
    home.resize(800, 600);
    home.show();
    MessageBox *box = home.box();
    EXPECT_EQ(box->accessibleName(), u"Message Talvo"_s);
    EXPECT_EQ(box->text(), u"left from before"_s);
    EXPECT_TRUE(box->gauge()->isVisibleTo(box)) << "the home box shows usage";
    EXPECT_EQ(box->metrics().editorHeight, 22);
    EXPECT_GE(box->geometry().bottom(), home.height() - 60) << "at the page's foot";

    box->setText(u"  \n"_s);
    QTest::keyClick(box->editor(), Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());

    box->setText(u"Ship it"_s);
    QTest::keyClick(box->editor(), Qt::Key_Return);
    EXPECT_EQ(sent, QList<QString>{u"Ship it"_s});
    EXPECT_EQ(box->text(), QString());

    box->gauge()->open();
    auto *manage = box->gauge()->popover()->findChild<QAbstractButton *>();
    ASSERT_NE(manage, nullptr);
    manage->click();
    EXPECT_EQ(accountsOpened, 1) << "Manage accounts opens the accounts settings";
    EXPECT_FALSE(box->gauge()->isOpen());
    home.hide();
    EXPECT_EQ(draftText(u"home"_s, settings, feed.now), QString()) << "sending drops the draft";
}

// Escape closes the gauge's popover, and the picker, each from the keyboard.
TEST(ComposerFeed, EscapeClosesThePopoverAndThePicker)
{
    QWidget page;
    page.resize(520, 400);
    Tray tray;
    auto *box = new MessageBox(tray, &page);
    box->setAttachments(true);
    box->setUsage(QList<UsageRow>{});
    box->setTasks(QList<Job>{job(u"a"_s, u"Fix the build"_s)});
    box->setGeometry(20, 300, 480, box->heightForWidth(480));
    page.show();

    box->gauge()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box->gauge(), Qt::Key_Space);
    ASSERT_TRUE(box->gauge()->isOpen());
    QTest::keyClick(box->gauge()->popover(), Qt::Key_Escape);
    EXPECT_FALSE(box->gauge()->isOpen());

    box->openTaskPicker();
    const QPointer<TaskPicker> picker = box->taskPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->search()->hasFocus());
    QTest::keyClick(picker->search(), Qt::Key_Escape);
    EXPECT_TRUE(!picker || !picker->isVisible());
}

} // namespace
} // namespace talvo::test
