/*
 * Drives a session pane through a feed store the tests edit directly and transcript requests they
 * answer by hand. Putting a job in the store or dropping it moves the pane between placeholder and
 * rows, and a change in whether the job is live restarts loading. Activating a pane registers its
 * session in the fixture's one live slot, and deactivating it gives that slot up. A page request
 * stays open until a test answers it, so a test that needs rows first waits for the request. Later
 * tests put the pane inside a page stack and check what it draws.
 */
#include "ui/pages/transcript/sessionpane.h"

#include "core/app/chatstate.h"
#include "core/feed/livesession.h"
#include "core/platform/reducemotion.h"
#include "core/platform/settings.h"
#include "core/records/jobfixture.h"
#include "support/awaittask.h"
#include "support/feedviewfixture.h"
#include "support/handclock.h"
#include "support/pictures.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/transcriptpages.h"
#include "ui/pages/transcript/sessionview.h"
#include "ui/pages/transcript/transcriptlistview.h"
#include "ui/window/pagestack.h"
#include "ui/window/titlebar.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Step = WindowStep;

// Title and model are fixed, so a test can upsert a second result under the same id to change one
// thing, and can rebuild the meta line it expects from a fresh call.
Job sessionJob(const QString &id, JobStatus status = JobStatus::running)
{
    Job job = test::makeJob(status);
    job.id = id;
    job.title = u"Fix the flaky upload retry"_s;
    job.model = u"claude-opus-4-1"_s;
    return job;
}

// The feed's live session as the shell keeps it, and panes made over sessions whose pages the
// test answers.
struct SessionFixture
{
    // The two callbacks are how a pane registers its session and asks which one is registered.
    // Both capture the fixture, which must therefore outlive every pane made from these parts; the
    // tests declare it first.
    SessionPane::Parts parts(const QString &job)
    {
        SessionPane::Parts made;
        made.session = std::make_unique<LiveSession>(job, pages.load(), pages.loadDetail(), clock.sleep());
        made.setLive = [this](LiveSession *session) { live = session; };
        made.live = [this] { return live.data(); };
        return made;
    }
    std::unique_ptr<SessionPane> pane(const QString &job)
    {
        auto made = std::make_unique<SessionPane>(f.view(), job, parts(job));
        made->resize(640, 480);
        return made;
    }
    // Answers the page request waiting now with nothing new.
    bool answerPage()
    {
        // The request may come on a later turn of the event loop, so this waits for it. False
        // means none came, and callers assert on that.
        if (!test::waitUntil([&] { return pages.waitingPage() != nullptr; }))
            return false;
        pages.waitingPage()->answer(test::transcriptPage({}));
        return true;
    }

    test::FeedViewFixture f;
    test::TranscriptPages pages;
    test::HandClock clock;
    // Does not own the session. It turns null by itself if a pane is destroyed with its session
    // still registered.
    QPointer<LiveSession> live;
};

TEST(SessionPane, ShowsThePlaceholderUntilTheFeedHoldsTheJob)
{
    SessionFixture s;
    auto pane = s.pane(u"j1"_s);
    pane->show();
    pane->activate();
    // Registration does not depend on the job: the session is live here although the store is
    // still empty.
    EXPECT_EQ(s.live, pane->session());
    EXPECT_TRUE(pane->placeholder()->isVisible());
    EXPECT_FALSE(pane->isLoading()) << "nothing to load for a job not held";

    // The pane is not told directly. It has to hear the store's change, and the checks below run
    // without waiting, so it must react within this call.
    s.f.store.upsertJob(sessionJob(u"j1"_s));
    EXPECT_TRUE(pane->view()->isVisible());
    EXPECT_FALSE(pane->placeholder()->isVisible());
    EXPECT_TRUE(pane->isFollowing());
    ASSERT_TRUE(s.answerPage());

    s.f.store.dropJob(u"j1"_s);
    EXPECT_TRUE(pane->placeholder()->isVisible());
    EXPECT_FALSE(pane->isLoading());
}

TEST(SessionPane, TheLiveFlagRestartsLoadingAndOtherChangesDoNot)
{
    SessionFixture s;
    s.f.store.upsertJob(sessionJob(u"j1"_s));
    auto pane = s.pane(u"j1"_s);
    pane->activate();
    EXPECT_EQ(pane->loadsStarted(), 1);
    EXPECT_TRUE(pane->isFollowing());

    Job stepped = sessionJob(u"j1"_s);
    stepped.step = u"Writing the test"_s;
    s.f.store.upsertJob(stepped);
    EXPECT_EQ(pane->loadsStarted(), 1) << "still live: loading goes on";

    // Running to done turns the live flag off. No page has been answered in this test, so the
    // closing pass is still waiting for its page: loading is true while following is false.
    s.f.store.upsertJob(sessionJob(u"j1"_s, JobStatus::done));
    EXPECT_EQ(pane->loadsStarted(), 2);
    EXPECT_TRUE(pane->isLoading());
    EXPECT_FALSE(pane->isFollowing()) << "one last pass, then no more";

    // Queued counts as live just as running does, so the flag turns on again and a third load
    // starts.
    s.f.store.upsertJob(sessionJob(u"j1"_s, JobStatus::queued));
    EXPECT_EQ(pane->loadsStarted(), 3);
    EXPECT_TRUE(pane->isFollowing()) << "started again: it follows again";
}

TEST(SessionPane, APaneLeavingLetsANewerPanesSessionStand)
{
    SessionFixture s;
    s.f.store.upsertJob(sessionJob(u"j1"_s));
    s.f.store.upsertJob(sessionJob(u"j2"_s));
    auto first = s.pane(u"j1"_s);
    auto second = s.pane(u"j2"_s);
    first->activate();
    // The second pane takes the slot while the first is still active. Leaving must then clear the
    // slot only if it holds the pane's own session, or the first pane would wipe out the second's.
    second->activate();
    EXPECT_EQ(s.live, second->session());
    first->deactivate();
    EXPECT_EQ(s.live, second->session()) << "the first pane leaves the second's session alone";
    EXPECT_FALSE(first->isLoading());
    second->deactivate();
    // The second pane still exists, so this null comes from its deactivation and not from a
    // destroyed session.
    EXPECT_EQ(s.live, nullptr);
}

TEST(SessionPane, MinimisingKeepsTheSessionRegisteredAndOnlyTheTrailEndsIt)
{
    // The setting is shared across the process, so it is put back at the end. With motion reduced,
    // the checks after each trail change need no wait for a transition.
    ReduceMotion::shared().setOn(true);
    SessionFixture s;
    s.f.store.upsertJob(sessionJob(u"j1"_s));
    QTemporaryDir folder{test::TestHome::path() + u"/session-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    ChatState state{settings};
    // The stack takes the page, so the test keeps only a pointer that clears itself once the pane
    // is deleted.
    QPointer<SessionPane> made;
    PageStack stack{state, s.f.view(), new TitleBar(state, s.f.view(), {}), new QWidget};
    stack.setPageMaker([&](const Step &step) {
        if (step.kind != Step::Kind::session)
            return PageStack::Page{new QWidget, false};
        made = new SessionPane(s.f.view(), step.id, s.parts(step.id));
        return PageStack::Page{made, false};
    });
    stack.resize(700, 500);
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));

    state.setTrail(WindowTrail{{Step::job(u"j1"_s), Step::session(u"j1"_s)}});
    ASSERT_TRUE(made);
    EXPECT_EQ(s.live, made->session());
    EXPECT_TRUE(made->isFollowing());

    // The state is set before the hide, so the pane is already in a minimised window when it hears
    // that it is hidden. That is what sets this apart from leaving the page.
    stack.setWindowState(Qt::WindowMinimized);
    stack.hide(); // what a minimised window's pages hear
    QCoreApplication::processEvents();
    EXPECT_EQ(s.live, made->session());
    EXPECT_TRUE(made->isFollowing());
    stack.setWindowState(Qt::WindowNoState);
    stack.show();

    state.setTrail(WindowTrail{{Step::job(u"j1"_s)}});
    EXPECT_EQ(s.live, nullptr) << "leaving the step ends it";
    ReduceMotion::shared().setOn(false);
}

// The account is shown by name when its id is in the settings, as acc-work becomes Work, and by
// its raw id otherwise. A missing model or account takes its separator with it, down to the agent
// alone.
TEST(SessionPane, MetaLineDropsWhatIsMissing)
{
    test::FeedViewFixture f;
    f.store.edit(FeedArea::settings, [](FeedState &state) {
        AccountState work;
        work.account.id = u"acc-work"_s;
        work.account.name = u"Work"_s;
        state.settings.accounts = {work};
    });
    Job job = sessionJob(u"j1"_s);
    job.model = u"some-model"_s;
    EXPECT_EQ(SessionPane::metaLine(job, f.store.state()), u"Claude Code · some-model · Work"_s);
    job.agent = u"codex"_s;
    job.model.reset();
    job.account = u"acc-elsewhere"_s;
    EXPECT_EQ(SessionPane::metaLine(job, f.store.state()), u"Codex · acc-elsewhere"_s);
    job.account.clear();
    EXPECT_EQ(SessionPane::metaLine(job, f.store.state()), u"Codex"_s);
}

// The pane of a running job: its session's rows drawn in view under the tabs of their kinds,
// and a tab that shows only its kind.
TEST(SessionPane, Screen)
{
    SessionFixture s;
    s.f.store.upsertJob(sessionJob(u"j1"_s));
    auto pane = s.pane(u"j1"_s);
    pane->resize(720, 560);
    pane->show();
    pane->activate();
    ASSERT_TRUE(test::waitUntil([&] { return s.pages.waitingPage() != nullptr; }));
    TranscriptEntry said = test::transcriptEntry(2, u"said"_s, "I'll reset the attempts per upload and add a test.");
    s.pages.waitingPage()->answer(test::transcriptPage(
        {test::transcriptEntry(1, u"start"_s), said, test::toolEntry(3, u"Bash"_s, u"swift test"_s, "running")}));
    // The pass also asks for a detail once it has the page, and is not loaded until that is
    // answered. The condition therefore answers any waiting detail each time it is polled.
    ASSERT_TRUE(test::waitUntil([&] {
        if (const auto detail = s.pages.waitingDetail())
            detail->answer(TranscriptDetail());
        return pane->session()->loaded();
    }));
    test::saveScreen(pane.get(), u"session-pane"_s);

    SessionView *view = pane->view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->placeholder()->isVisibleTo(pane.get()));
    // Three entries give All 2, because the start marker is counted under no tab.
    EXPECT_EQ(view->tabTitles(), (QStringList{u"All 2"_s, u"Said 1"_s, u"Commands 1"_s}));
    // A visible region equal to the whole rectangle means that no tab is clipped or covered.
    for (QAbstractButton *tab : view->tabs())
        EXPECT_EQ(tab->visibleRegion(), QRegion(tab->rect())) << tab->text().toStdString();
    EXPECT_TRUE(test::shows(pane.get(), {SessionPane::metaLine(sessionJob(u"j1"_s), s.f.store.state())}));

    // Returns the number of rows and how many of them have something painted in their place. Equal
    // numbers, such as 3 and 3, mean no row was left blank; a row outside the viewport fails on
    // its own.
    const auto rowsDrawn = [&] {
        QAbstractItemModel *rows = view->list()->model();
        QWidget *viewport = view->list()->viewport();
        const QImage picture = viewport->grab().toImage();
        qsizetype drawn = 0;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QRect place = view->list()->visualRect(rows->index(row, 0));
            EXPECT_TRUE(viewport->rect().contains(place)) << "row " << row << " is out of view";
            drawn += test::isPlain(picture, place) ? 0 : 1;
        }
        return std::pair{rows->rowCount(), drawn};
    };
    EXPECT_EQ(rowsDrawn(), (std::pair<int, qsizetype>{3, 3}));

    // The commands' tab keeps the start marker and the command.
    view->tabs().at(2)->click();
    EXPECT_EQ(view->filter(), TranscriptEntry::Filter::commands);
    EXPECT_EQ(rowsDrawn(), (std::pair<int, qsizetype>{2, 2}));
    EXPECT_TRUE(view->tabs().at(2)->isChecked());
    test::saveScreen(pane.get(), u"session-pane-commands"_s);
}

} // namespace
} // namespace talvo
