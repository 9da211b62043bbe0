/*
 * Tests the group pane and its filters and repository menu over a fixture that plays the feed and
 * the window. The fixture fills the store, builds a pane whose actions write into the fixture's
 * own counters and lists, and lets a gate decide when a started task ends. A test changes the
 * store or the task list, calls settle() so that the model, the list and the row widgets catch up,
 * then checks the cards. Rows are found by keys such as "card/a" or "notice/n1". The last tests
 * save screens and cover a desktop without a browser.
 */
#include "ui/pages/github/grouppane.h"
#include "core/platform/error.h"
#include "core/platform/settings.h"
#include "ui/cards/answercards.h"
#include "ui/design/askcard.h"
#include "ui/design/controlbutton.h"
#include "ui/design/linetabs.h"
#include "ui/design/metrics.h"
#include "ui/design/optionpill.h"
#include "ui/pages/github/connectgithubcard.h"
#include "ui/pages/github/filterchip.h"
#include "ui/pages/github/githubcard.h"
#include "ui/pages/github/repomenu.h"
#include "ui/pages/github/workfilters.h"
#include "ui/settings/upcomingroutinecard.h"

#include "support/awaittask.h"
#include "support/fakexdgopen.h"
#include "support/feedviewfixture.h"
#include "support/gate.h"
#include "support/screens.h"
#include "support/testhome.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using List = GitHubWork::Item::List;

// Minutes ago sets two things: the update time before noon on 1 March 2026, and the number, which
// is 45 for the default 5. Two items of one repository share the same address, so a link tells the
// repository but not the item.
GitHubWork::Item item(const QString &id, List list, const QString &repo, std::optional<QString> column = std::nullopt,
                      std::optional<QString> project = std::nullopt, int minutesAgo = 5)
{
    GitHubWork::Item made;
    made.id = id;
    made.list = list;
    made.repo = repo;
    made.number = 40 + minutesAgo;
    made.title = u"Tidy the "_s + id + u" page"_s;
    made.author = u"mira"_s;
    made.url = u"https://github.com/"_s + repo + u"/pull/1"_s;
    made.updated = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()).addSecs(-60 * minutesAgo);
    // With neither a column nor a project the item has no board at all, which differs from a board
    // with empty fields.
    if (column || project)
        made.board = GitHubWork::Item::Board{project, column};
    return made;
}

// A start that waits until the test opens its gate, then fails or not as the test says.
struct Gate
{
    // A start waits for this to signal. A signal isn't kept, so it has to be opened after the
    // start is waiting: an earlier open would wake nothing.
    test::Gate opens;
    int started = 0;
    // Read after the gate opens, so a test may set it until then.
    bool fail = false;

    void open() { opens.open(); }
};

// The actions given to a pane point back to this fixture, so in each test the fixture is declared
// before the pane and outlives it.
struct PaneFixture : test::FeedViewFixture
{
    QTemporaryDir folder{test::TestHome::path() + u"/group-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    // The pane asks for this list through a function, so a change here shows after the next
    // settle() without a new pane.
    QList<GroupTask> tasks;
    Gate gate;
    int closed = 0;
    int refreshed = 0;
    int connected = 0;
    QStringList opened;
    QList<QUrl> links;
    QStringList answers; // "<notice>:<answer>"
    bool answerFails = false;
    bool browser = true; // whether a browser takes the links
    bool desktop = false; // the links go to the desktop's browser instead

    PaneFixture() { setRunner(RunnerConnection::live()); }

    // Replaces the whole GitHub snapshot, as a new one from the runner would: an item left out is
    // gone, and counts added to the old snapshot go with it. The put-off ids lie beside the
    // snapshot and are kept.
    void setWork(QList<GitHubWork::Item> items, bool signedIn = true, std::optional<QString> error = std::nullopt)
    {
        store.edit(FeedArea::settings, [&](FeedState &state) {
            GitHubWork work;
            work.signedIn = signedIn;
            work.items = std::move(items);
            work.error = error;
            state.settings.gitHubWork = work;
            state.settings.gitHubListed = true;
        });
    }

    std::unique_ptr<GroupPane> pane(WorkType::Kind kind)
    {
        GroupPane::Actions actions;
        actions.start = [this](QString) -> QCoro::Task<> {
            // Counted before the wait, so a test can read the count right after the click, while
            // the start is still running.
            ++gate.started;
            co_await qCoro(&gate.opens, &test::Gate::opened);
            if (gate.fail)
                throw Error(u"The runner couldn't start it."_s);
        };
        // As the feed does: the item joins the put-off set.
        actions.putOff = [this](const QString &id) {
            store.edit(FeedArea::settings, [&](FeedState &state) { state.settings.gitHubLater.insert(id); });
        };
        actions.refresh = [this]() -> QCoro::Task<> {
            ++refreshed;
            co_return;
        };
        actions.openJob = [this](const QString &job) { opened << job; };
        actions.close = [this] { ++closed; };
        actions.connectGitHub = [this] { ++connected; };
        // With desktop set the action stays empty and the pane opens the address in its own way,
        // which the last test follows through a fake xdg-open. The flag is read here, so it has to
        // be set before the pane is made.
        if (!desktop)
            actions.openUrl = [this](const QUrl &url) {
                links << url;
                // False tells the pane that no browser took the link, though the link has been
                // noted by then.
                return browser;
            };
        actions.answerNotice = [this](QString id, std::optional<QString> answer,
                                      std::optional<QDateTime>) -> QCoro::Task<> {
            // Noted before the failure, so a refused answer is on the list too. An answer without
            // a value is written as "later".
            answers << id + u':' + answer.value_or(u"later"_s);
            if (answerFails)
                throw Error(u"The runner didn't take the answer."_s);
            co_return;
        };
        auto made = std::make_unique<GroupPane>(
            view(), settings, WorkType{kind}, [this] { return tasks; }, std::move(actions));
        made->resize(640, 720);
        made->show();
        // Makes the widgets for the rows in reach at once, so that a test can ask for a card
        // straight after this call.
        made->placeWidgets();
        return made;
    }
};

// The group id becomes "runner/1" for id 1, and the row's key "task/runner/1". Queued and fresh
// change the words a card speaks while the status stays running.
GroupTask taskOf(const QString &id, const QString &title, WorkStatus status, bool queued = false, bool fresh = false)
{
    Job made;
    made.id = id;
    made.title = title;
    made.agent = u"claude"_s;
    return GroupTask{u"runner/"_s + id,
                     GroupJob{std::make_shared<const Job>(made)},
                     WorkType{WorkType::Kind::tasks},
                     status,
                     queued,
                     fresh};
}

// The order matters: the model takes the new data first, the pending events then let the list
// follow, and the widgets are placed last, against rows that are up to date. Without this a test
// may still see the old rows.
void settle(GroupPane &pane)
{
    pane.model().rebuild();
    QCoreApplication::processEvents();
    pane.placeWidgets();
}

// Finds a card's choice by the words on it and gives null when the card has no such choice. Most
// callers click the result directly, so the label has to match the card's text exactly.
OptionPill *pill(GitHubCard *card, const QString &label)
{
    for (OptionPill *shown : card->decision()->pills()) {
        if (shown->text() == label)
            return shown;
    }
    return nullptr;
}

TEST(GroupPane, AStartIsBusyUntilItEndsAndItsProblemOutlivesNewSnapshots)
{
    PaneFixture f;
    // The first item was updated one minute before noon, which is the "1m" read below.
    f.setWork({item(u"a"_s, List::reviews, u"acme/web"_s, {}, {}, 1), item(u"b"_s, List::reviews, u"acme/web"_s)});
    auto pane = f.pane(WorkType::Kind::review);
    EXPECT_EQ(f.refreshed, 1) << "once when shown";
    GitHubCard *card = pane->card(u"a"_s);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->elapsedText(), u"1m"_s);

    f.gate.fail = true;
    pill(card, u"Review it"_s)->click();
    EXPECT_EQ(f.gate.started, 1);
    EXPECT_TRUE(pane->cardState(u"a"_s).busy);
    pill(card, u"Review it"_s)->click();
    // Goes past the pill straight to the pane, so the check covers the pane's own refusal and not
    // just a pill that takes no clicks.
    pane->choose(u"a"_s, GitHubCard::optionsFor(card->item()).first());
    EXPECT_EQ(f.gate.started, 1) << "busy blocks a second start";
    // The waiting start now throws, which ends the busy state and puts the error's words on the
    // card.
    f.gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return !pane->cardState(u"a"_s).busy; }));
    EXPECT_EQ(card->problemLabel()->text(), u"The runner couldn't start it."_s);
    EXPECT_TRUE(card->problemLabel()->isVisibleTo(card));

    // Another item changes: the same widget stays, its problem with it.
    f.setWork({item(u"a"_s, List::reviews, u"acme/web"_s, {}, {}, 1), item(u"b"_s, List::reviews, u"acme/api"_s)});
    settle(*pane);
    // Only b moved to another repository. The pointer is compared because a new card would lose
    // the problem shown on the old one.
    EXPECT_EQ(pane->card(u"a"_s), card);
    EXPECT_EQ(card->problemLabel()->text(), u"The runner couldn't start it."_s);
    test::saveScreen(card, u"github-card-problem"_s);

    f.gate.fail = false;
    pill(card, u"Review it"_s)->click();
    // A retry doesn't wipe the sentence at once: it stays while the card is busy, and the success
    // further down hides it.
    EXPECT_EQ(card->problemLabel()->text(), u"The runner couldn't start it."_s) << "kept until the attempt ends";
    EXPECT_TRUE(card->isBusy());
    test::saveScreen(card, u"github-card-busy"_s);
    f.gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return !card->isBusy(); }));
    EXPECT_FALSE(card->problemLabel()->isVisibleTo(card));

    pill(card, u"Open on GitHub"_s)->click();
    EXPECT_EQ(f.links, QList<QUrl>{QUrl(u"https://github.com/acme/web/pull/1"_s)});
    // Still two, the failed start and the good one: opening the page isn't a start.
    EXPECT_EQ(f.gate.started, 2);
    EXPECT_TRUE(pane->findChildren<QMessageBox *>().isEmpty());

    // With no browser on the desktop the click still shows something: the address, copied.
    f.browser = false;
    pill(card, u"Open on GitHub"_s)->click();
    // The pane did try the second time. It turns to the message because the action answered false.
    EXPECT_EQ(f.links.size(), 2);
    // Searched from the window down, so the message is found whether it belongs to the pane or to
    // its window.
    const QList<QMessageBox *> told = pane->window()->findChildren<QMessageBox *>();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.constFirst()->isVisible());
    EXPECT_EQ(told.constFirst()->windowTitle(), u"No Browser"_s);
    EXPECT_EQ(told.constFirst()->informativeText(), u"https://github.com/acme/web/pull/1"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://github.com/acme/web/pull/1"_s);
    told.constFirst()->close();
}

// The id and the text are free, so a second notice with the same id and other words stands for an
// update of the first.
WatchNotice notice(const QString &id, const QString &text)
{
    WatchNotice made;
    made.kind = u"pluginEvent"_s;
    made.id = id;
    made.title = u"Login fails on Safari"_s;
    made.text = text;
    made.options = {u"Look into it"_s};
    made.source = u"github"_s;
    made.created = QDateTime(QDate(2026, 3, 1), QTime(11, 0), QTimeZone::utc());
    return made;
}

// The next run is counted from noon on 1 March 2026: 30 hours ahead is 18:00 on the next day.
RunnerRoutine routine(const QString &id, int hoursAhead)
{
    RunnerRoutine made;
    made.id = id;
    made.name = u"Review "_s + id;
    made.repo = u"acme/web"_s;
    made.when = u"Weekdays 9:00"_s;
    made.enabled = true;
    made.nextRun = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()).addSecs(3600 * hoursAhead);
    return made;
}

// The height the list gives a row, against what its widget asks for.
int shownHeight(GroupPane &pane, const QString &id)
{
    // The id must have a row, since the result of rowOf() is used without a check.
    return pane.list()->visualRect(pane.model().index(*pane.model().rowOf(id))).height();
}

TEST(GroupPane, NoticeCardsAnswerInPlaceAndTheirRowGrowsWithTheirProblem)
{
    PaneFixture f;
    f.setWork({});
    f.store.edit(FeedArea::notices, [&](FeedState &state) { state.notices.open = {notice(u"n1"_s, u"Since 2.4"_s)}; });
    auto pane = f.pane(WorkType::Kind::issues);
    // The cast fails for a plain row, so this also proves which widget the notice got.
    auto *card = qobject_cast<InlineNotice *>(pane->rowWidget(u"notice/n1"_s));
    ASSERT_TRUE(card) << "the answer card, not a plain row";
    settle(*pane);
    // Taken after settle(), so that the height is that of a finished layout and the later growth
    // comes from the problem alone.
    const int before = shownHeight(*pane, u"notice/n1"_s);
    // A row's height has three parts: what the card needs at its width, the gap under it, and the
    // foot that the pane adds below that row.
    EXPECT_EQ(before,
              card->heightForWidth(card->width()) + Metrics::gap
                  + pane->footBelow(*pane->model().rowOf(u"notice/n1"_s)));

    f.answerFails = true;
    card->askCard()->pills().first()->click();
    ASSERT_TRUE(test::waitUntil([&] { return card->state().problem.has_value(); }));
    EXPECT_EQ(f.answers, QStringList{u"n1:Look into it"_s});
    // Lets the list lay its rows out again for the taller card before the height is read.
    QCoreApplication::processEvents();
    // The sentence under the card pushes the rows below down instead of lying over them.
    const int after = shownHeight(*pane, u"notice/n1"_s);
    EXPECT_GT(after, before);
    // The same sum as before, now with the card's new height, so the row grew by what the card
    // asked for.
    EXPECT_EQ(after,
              card->heightForWidth(card->width()) + Metrics::gap
                  + pane->footBelow(*pane->model().rowOf(u"notice/n1"_s)));

    // New words for the notice reach the same card, its problem with it.
    f.store.edit(FeedArea::notices, [&](FeedState &state) { state.notices.open = {notice(u"n1"_s, u"Since 2.5"_s)}; });
    settle(*pane);
    EXPECT_EQ(pane->rowWidget(u"notice/n1"_s), card);
    EXPECT_TRUE(card->state().problem.has_value());
}

TEST(GroupPane, RoutinesShowAsTheirCardsAndTheLastRowKeepsTheFoot)
{
    PaneFixture f;
    f.store.edit(FeedArea::settings, [&](FeedState &state) {
        // Stored with the later routine first, so the order checked below has to come from the
        // pane: a runs in 2 hours, b in 30.
        state.settings.routines = {routine(u"b"_s, 30), routine(u"a"_s, 2)};
    });
    auto pane = f.pane(WorkType::Kind::routines);
    QAccessibleInterface *title = QAccessible::queryAccessibleInterface(pane->rowWidget(u"title"_s));
    ASSERT_TRUE(title);
    // Assistive technology lets people jump between headings, so the page's title has to carry
    // that role and not merely look like one.
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), WorkType{WorkType::Kind::routines}.label());
    auto *first = qobject_cast<UpcomingRoutineCard *>(pane->rowWidget(u"routine/a"_s));
    auto *last = qobject_cast<UpcomingRoutineCard *>(pane->rowWidget(u"routine/b"_s));
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->routine().name, u"Review a"_s) << "the soonest first";
    const QString starts = first->startsText();
    EXPECT_FALSE(starts.isEmpty());

    // Worked out anew at each call, so it follows a card whose height has changed.
    const auto asked = [](QWidget *card) { return card->heightForWidth(card->width()) + Metrics::gap; };
    // The last row carries the padding that ends the page, while the row above it has none. Both
    // are checked, as a foot given to each row would open gaps between the cards.
    EXPECT_EQ(shownHeight(*pane, u"routine/b"_s), asked(last) + GroupPane::footPadding);
    EXPECT_EQ(shownHeight(*pane, u"routine/a"_s), asked(first));

    // The last routine goes: the one before it ends the page now and takes the foot.
    f.store.edit(FeedArea::settings, [&](FeedState &state) { state.settings.routines = {routine(u"a"_s, 2)}; });
    settle(*pane);
    // The foot moves to a row whose own card hasn't changed, so its height has to be worked out
    // again when its neighbour goes.
    EXPECT_EQ(shownHeight(*pane, u"routine/a"_s), asked(first) + GroupPane::footPadding);

    // The clock moves on while the page is away: its card reads it again when it shows.
    pane->hide();
    // The time in the fixture moves by a day with no change to the store, so the new text can come
    // only from the card reading the clock again.
    f.now = f.now.addDays(1);
    pane->show();
    EXPECT_NE(first->startsText(), starts);
}

TEST(GroupPane, AStartThatEndsAfterThePaneWentTouchesNothing)
{
    PaneFixture f;
    f.setWork({item(u"a"_s, List::reviews, u"acme/web"_s)});
    auto pane = f.pane(WorkType::Kind::review);
    pane->choose(u"a"_s, GitHubCard::optionsFor(pane->card(u"a"_s)->item()).first());
    EXPECT_EQ(f.gate.started, 1);
    // The pane is destroyed while the start still waits at the gate. The gate then opens and the
    // rest of the start runs with no pane to report to; the test passes by getting through this.
    pane.reset();
    f.gate.open();
    QCoreApplication::processEvents();
}

// The fixture counts the requests to close and leaves the pane standing, so one pane can take the
// presses one after another, with the count rising by one for each that should close.
TEST(GroupPane, PressesOnCardsStayWhileTheBackgroundAndEscapeClose)
{
    PaneFixture f;
    f.setWork({item(u"a"_s, List::reviews, u"acme/web"_s)});
    auto pane = f.pane(WorkType::Kind::review);
    GitHubCard *card = pane->card(u"a"_s);
    ASSERT_TRUE(card);
    QTest::mouseClick(card->titleView(), Qt::LeftButton);
    QTest::mouseClick(card->decision(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(f.closed, 0);
    QTest::mouseClick(pane->tabs(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(f.closed, 0);
    QWidget *viewport = pane->list()->viewport();
    // One card fills only the top of the list, so four pixels above the lower edge lies below the
    // last row.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() / 2, viewport->height() - 4));
    EXPECT_EQ(f.closed, 1) << "below the rows";
    // The pane is wider than its column of cards, so a point four pixels from the left edge falls
    // on the pane's own background.
    QTest::mouseClick(pane.get(), Qt::LeftButton, {}, QPoint(4, 300));
    EXPECT_EQ(f.closed, 2) << "beside the column";
    QTest::keyClick(pane.get(), Qt::Key_Escape);
    EXPECT_EQ(f.closed, 3);
    OptionPill *review = pill(card, u"Review it"_s);
    review->setFocus(Qt::TabFocusReason);
    // The key goes to the pill, not to the pane, so it has to travel up through the card to close
    // the page.
    QTest::keyClick(review, Qt::Key_Escape);
    EXPECT_EQ(f.closed, 4) << "from a card's pill too";
}

TEST(GroupPane, TabFollowsTheRowsEvenForARowMadeAboveOthers)
{
    PaneFixture f;
    // The order in which widgets are made sets their first place in the focus chain. The card is
    // made before the connect card, so the chain is wrong unless the pane mends it.
    f.setWork({item(u"a"_s, List::reviews, u"acme/web"_s)});
    auto pane = f.pane(WorkType::Kind::review);
    ASSERT_TRUE(pane->card(u"a"_s));
    // Signed out now: the connect card comes in above the card made before it.
    f.setWork({item(u"a"_s, List::reviews, u"acme/web"_s)}, false);
    settle(*pane);
    auto *connect = qobject_cast<ConnectGitHubCard *>(pane->rowWidget(u"connect"_s));
    ASSERT_TRUE(connect && connect->button());
    QList<QWidget *> chain;
    QWidget *at = pane->tabs()->button(WorkList::Tab::todo);
    // The chain is a ring with no end, so the walk is bounded. It also passes widgets that Tab
    // skips, which the focus policy sorts out.
    for (int step = 0; step < 40; ++step, at = at->nextInFocusChain()) {
        if (at->focusPolicy() & Qt::TabFocus)
            chain << at;
    }
    const qsizetype button = chain.indexOf(connect->button());
    const qsizetype review = chain.indexOf(pill(pane->card(u"a"_s), u"Review it"_s));
    const qsizetype later = chain.indexOf(pill(pane->card(u"a"_s), u"Later"_s));
    // A missing widget has the index -1, which would pass the comparison below. With this lower
    // bound, each of the two comparisons also proves that the later pill was found.
    ASSERT_GE(button, 0);
    EXPECT_LT(button, review);
    EXPECT_LT(review, later);
}

TEST(GroupPane, AControlThatTakesTheFocusOutOfSightIsScrolledIntoView)
{
    PaneFixture f;
    QList<GitHubWork::Item> items;
    // Twelve cards are taller than the pane's 720 pixels, so some lie below what shows.
    for (int at = 0; at < 12; ++at)
        items << item(u"i"_s + QString::number(at), List::reviews, u"acme/web"_s, {}, {}, at + 1);
    f.setWork(items);
    auto pane = f.pane(WorkType::Kind::review);
    QWidget *viewport = pane->list()->viewport();
    // Widgets are made a screen beyond the view: find a card's pill below the fold.
    OptionPill *hidden = nullptr;
    for (int at = 0; at < 12 && !hidden; ++at) {
        // Rows further down have no widget yet and give null, so the search looks for a card that
        // is made but not visible.
        if (GitHubCard *card = pane->card(u"i"_s + QString::number(at))) {
            OptionPill *review = pill(card, u"Review it"_s);
            // The pill's top in the viewport's coordinates; beyond the height means that no part
            // of it shows.
            if (review->mapTo(viewport, QPoint(0, 0)).y() > viewport->height())
                hidden = review;
        }
    }
    ASSERT_TRUE(hidden) << "a row made below what shows";
    QApplication::setActiveWindow(pane.get());
    // The focus is given only in an active window, so this has to come before setFocus().
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    hidden->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(hidden->hasFocus());
    const QRect shown(hidden->mapTo(viewport, QPoint(0, 0)), hidden->size());
    // The whole pill has to fit, so a scroll that brings just its edge into view isn't enough.
    EXPECT_TRUE(viewport->rect().contains(shown)) << "the list scrolled to it";
}

TEST(GroupPane, LaterPutsTheItemOffAndItsCardLeaves)
{
    PaneFixture f;
    f.setWork({item(u"a"_s, List::reviews, u"acme/web"_s), item(u"b"_s, List::reviews, u"acme/web"_s, {}, {}, 9)});
    auto pane = f.pane(WorkType::Kind::review);
    // Turns null when the card is deleted, so the test can watch for its end without touching a
    // dead widget.
    const QPointer<GitHubCard> card = pane->card(u"a"_s);
    ASSERT_TRUE(card);
    pill(card, u"Later"_s)->click();
    // The id is there because the fixture's action put it in the store, so this proves that the
    // pill reached the action.
    EXPECT_TRUE(f.store.state().settings.gitHubLater.contains(u"a"_s));
    settle(*pane);
    EXPECT_FALSE(pane->model().rowOf(u"card/a"_s));
    // The row is gone from the model right after settle(), while the widget may be deleted some
    // turns later.
    ASSERT_TRUE(test::waitUntil([&] { return card.isNull(); })) << "its widget goes with its row";
    EXPECT_TRUE(pane->card(u"b"_s));
    EXPECT_EQ(pane->model().counts().todo, 1);
}

// A card answered from the keyboard goes from the page: the focus goes on to the next card, or
// to the one before when it was the last, in a window whose first control (the rail's Home)
// stands before the page, and shows there.
TEST(GroupPane, TheFocusStaysAmongTheCardsWhenTheAnsweredOneGoes)
{
    struct Case
    {
        const char *name;
        QString pill;
        QString answered;
        QString kept; // the card whose control takes the focus
    };
    // Both choices are tried at both ends of the list, since the focus goes forward from the first
    // card but has to go back from the last.
    const QList<Case> cases{
        {"Review it on the first card", u"Review it"_s, u"a"_s, u"b"_s},
        {"Review it on the last card", u"Review it"_s, u"b"_s, u"a"_s},
        {"Later on the first card", u"Later"_s, u"a"_s, u"b"_s},
        {"Later on the last card", u"Later"_s, u"b"_s, u"a"_s},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        PaneFixture f;
        const QList<GitHubWork::Item> both{item(u"a"_s, List::reviews, u"acme/web"_s, {}, {}, 1),
                                           item(u"b"_s, List::reviews, u"acme/web"_s, {}, {}, 9)};
        f.setWork(both);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        // Added before the pages, so it is the place where the focus would land if the pane let go
        // of it.
        auto *home = new QPushButton(u"Home"_s);
        auto *pages = new QStackedWidget;
        row->addWidget(home);
        row->addWidget(pages, 1);
        auto pane = f.pane(WorkType::Kind::review);
        // The stack becomes the pane's parent while the unique pointer still owns it. The pointer
        // is declared after the window, so the pane is deleted first and leaves the stack before
        // the window deletes its children.
        pages->addWidget(pane.get());
        window.resize(760, 720);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        settle(*pane);
        const QPointer<GitHubCard> answered = pane->card(each.answered);
        ASSERT_TRUE(answered && pane->card(each.kept));
        ASSERT_LT(*pane->model().rowOf(u"card/a"_s), *pane->model().rowOf(u"card/b"_s)) << "a shows above b";
        OptionPill *pressed = pill(answered, each.pill);
        ASSERT_NE(pressed, nullptr);
        pressed->setFocus(Qt::TabFocusReason);
        // Space presses the focused pill, so the answer comes from the keyboard and the focus is
        // on the card when it goes.
        QTest::keyClick(pressed, Qt::Key_Space);
        // The two choices part here. A review keeps its card until the start has ended and a new
        // snapshot lacks the item; Later has already put the item off, so settle() is enough.
        if (each.pill == u"Review it"_s) {
            EXPECT_EQ(f.gate.started, 1);
            f.gate.open();
            ASSERT_TRUE(test::waitUntil([&] { return !pane->cardState(each.answered).busy; }));
            // The runner's next snapshot lists the item no more: it has its task.
            QList<GitHubWork::Item> left = both;
            left.removeIf([&](const GitHubWork::Item &shown) { return shown.id == each.answered; });
            f.setWork(left);
        }
        settle(*pane);
        ASSERT_TRUE(test::waitUntil([&] { return answered.isNull(); })) << "the card went";
        // A focused widget alone proves little: the window must still be active, and the focus
        // must be on something inside the kept card that Tab can reach. It may arrive after the
        // old card is gone, hence the wait.
        EXPECT_TRUE(test::waitUntil([&] {
            const QWidget *focused = QApplication::focusWidget();
            const GitHubCard *kept = pane->card(each.kept);
            return window.isActiveWindow() && focused && kept && kept->isAncestorOf(focused)
                && (focused->focusPolicy() & Qt::TabFocus);
        })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
            << " " << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "");
        // The ring shows that the focus was handed on as a keyboard focus. Without it a person
        // using the keys wouldn't see where they are.
        const auto *control = qobject_cast<const ControlButton *>(QApplication::focusWidget());
        EXPECT_TRUE(control && control->showsFocusRing()) << "the keyboard's focus shows";
    }
}

TEST(GroupPane, GitHubWordsArePlainTextEverywhere)
{
    PaneFixture f;
    GitHubWork::Item hostile = item(u"a"_s, List::reviews, u"acme/web"_s, u"<b>Doing</b>"_s);
    // Title, author, column and the error line all carry markup, so each path from GitHub's words
    // to the page is covered.
    hostile.title = u"<img src=file:///etc/passwd> & more"_s;
    hostile.author = u"<i>eve</i>"_s;
    f.setWork({hostile}, true, u"<a href=x>rate limited</a>"_s);
    auto pane = f.pane(WorkType::Kind::review);
    GitHubCard *card = pane->card(u"a"_s);
    ASSERT_TRUE(card);
    EXPECT_EQ(GitHubCard::titleOf(hostile), u"<i>eve</i>  #45 <img src=file:///etc/passwd> & more"_s);
    EXPECT_EQ(card->accessibleName(),
              u"<i>eve</i>, #45 <img src=file:///etc/passwd> & more, <b>Doing</b>, Start it?"_s);
    // Goes through the labels of the whole pane, the error line's among them. A label left to
    // guess its format would draw these words as markup.
    for (const QLabel *label : pane->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            // Drawn in its own colour, not the list's text colour.
            EXPECT_EQ(label->foregroundRole(), QPalette::WindowText) << label->text().toStdString();
        }
    }
    // A tooltip can't be set to plain text and guesses its format, so here the words are escaped
    // instead.
    EXPECT_EQ(card->titleView()->toolTip(), GitHubCard::titleOf(hostile).toHtmlEscaped());
}

// The cards are the list's row widgets, which assistive technology doesn't walk into: each row
// reads as its card does, and follows it.
TEST(GroupPane, EachRowReadsAsItsCard)
{
    // Reads the names through the list's accessible rows, as a screen reader would, and not from
    // the cards. With no interface it returns an empty list, and the checks then fail.
    const auto spoken = [](GroupPane &pane) {
        QStringList names;
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(pane.list());
        for (int row = 0; list && row < list->childCount(); ++row)
            names << list->child(row)->text(QAccessible::Name);
        return names;
    };
    {
        PaneFixture f;
        // Two of the tasks share the status running, yet one reads as Queued and the other as New,
        // so the flags win over the status.
        f.tasks = {taskOf(u"1"_s, u"Pick the branch"_s, WorkStatus::needs),
                   taskOf(u"2"_s, u"Write the notes"_s, WorkStatus::running, true),
                   taskOf(u"3"_s, u"Fix the upload"_s, WorkStatus::running, false, true)};
        auto pane = f.pane(WorkType::Kind::tasks);
        settle(*pane);
        const QStringList names = spoken(*pane);
        for (const auto &[id, name] : {std::pair{u"task/runner/1"_s, u"Pick the branch, Needs you"_s},
                                       {u"task/runner/2"_s, u"Write the notes, Queued"_s},
                                       {u"task/runner/3"_s, u"Fix the upload, New"_s}}) {
            EXPECT_TRUE(names.contains(name)) << name.toStdString() << " in " << names.join(u" | "_s).toStdString();
            ASSERT_TRUE(pane->rowWidget(id));
            EXPECT_EQ(pane->rowWidget(id)->accessibleName(), name);
        }

        // The flag goes while the status stays, and the row has to read Working: its words follow
        // the card instead of keeping what was set first.
        f.tasks[1] = taskOf(u"2"_s, u"Write the notes"_s, WorkStatus::running);
        settle(*pane);
        EXPECT_TRUE(spoken(*pane).contains(u"Write the notes, Working"_s))
            << spoken(*pane).join(u" | "_s).toStdString();
    }
    {
        PaneFixture f;
        f.setWork({item(u"a"_s, List::reviews, u"acme/web"_s, u"In review"_s)});
        auto pane = f.pane(WorkType::Kind::review);
        pane->model().pick(WorkList::Tab::todo);
        settle(*pane);
        QWidget *card = pane->rowWidget(u"card/a"_s);
        ASSERT_TRUE(card);
        EXPECT_FALSE(card->accessibleName().isEmpty());
        // Compared with the card's own name rather than fixed words, so this holds when the
        // wording of a card changes.
        EXPECT_TRUE(spoken(*pane).contains(card->accessibleName())) << spoken(*pane).join(u" | "_s).toStdString();
    }
}

TEST(WorkFilters, APickStoresTheGroupsKeyAndValuesShowAsTheyAre)
{
    PaneFixture f;
    // The columns share a title and differ in project and repository, so the filters have two
    // projects to choose between. The ampersand is there for the menu text below.
    const QList<GitHubWork::Column> columns{
        {u"Todo"_s, u"A&B"_s, {item(u"a"_s, List::reviews, u"acme/web"_s)}},
        {u"Todo"_s, u"Ops"_s, {item(u"b"_s, List::reviews, u"acme/api"_s)}},
    };
    WorkFilters filters(f.settings,
                        {u"githubProjects.review"_s, u"githubRepos.review"_s, u"githubMilestones.review"_s});
    filters.setColumns(columns);
    EXPECT_TRUE(filters.projects()->isVisibleTo(&filters));
    EXPECT_FALSE(filters.milestones()->isVisibleTo(&filters)) << "no milestones to choose between";
    EXPECT_TRUE(filters.projects()->showsAll());

    // The menu is filled when it is about to show. The signal is sent by hand because the test
    // never opens it.
    Q_EMIT filters.projectsMenu()->aboutToShow();
    const QList<QAction *> actions = filters.projectsMenu()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions.at(0)->text(), u"All"_s);
    EXPECT_TRUE(actions.at(0)->isChecked());
    // A menu takes a single ampersand as the mark of a shortcut key and hides it.
    EXPECT_EQ(actions.at(2)->text(), u"A&&B"_s) << "doubled, so the menu shows one";
    actions.at(2)->trigger();
    // The chosen values are stored as a JSON list with the plain name, not the doubled one from
    // the menu.
    EXPECT_EQ(f.settings.stringValue(u"githubProjects.review"_s), u"[\"A&B\"]"_s);
    EXPECT_EQ(filters.projects()->title(), u"A&B"_s);
    EXPECT_FALSE(filters.projects()->showsAll());

    // From one value, picking the other chooses both: every value stores the empty text.
    Q_EMIT filters.projectsMenu()->aboutToShow();
    // The menu is filled again before this, since the actions from the first showing may no longer
    // be its own.
    filters.projectsMenu()->actions().at(3)->trigger();
    EXPECT_EQ(f.settings.stringValue(u"githubProjects.review"_s), QString());
    EXPECT_EQ(filters.projects()->title(), u"Projects"_s);
    filters.resize(filters.sizeHint());
    test::saveScreen(&filters, u"github-work-filters"_s);
}

TEST(RepoMenu, SearchesTogglesAndClosesByKey)
{
    QString stored = u"[\"acme/api\",\"acme/web\"]"_s;
    // The menu keeps its choice outside itself: one function reads the stored text, the other
    // writes it. The test can thus look at what is stored without asking the menu.
    RepoMenu menu([&] { return stored; }, [&](const QString &text) { stored = text; });
    menu.setNames({u"acme/web"_s, u"acme/api"_s, u"acme/Éclair"_s});
    EXPECT_EQ(menu.chip()->title(), u"2 repositories"_s);
    menu.show();
    menu.open();
    EXPECT_TRUE(menu.popup()->isVisible());
    QListWidget *rows = menu.rows();
    // The three names and the row for all of them above.
    ASSERT_EQ(rows->count(), 4);
    EXPECT_EQ(rows->item(0)->text(), u"All repositories"_s);
    EXPECT_EQ(rows->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(rows->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(rows->item(3)->checkState(), Qt::Unchecked);
    test::saveScreen(menu.popup(), u"github-repo-menu"_s);

    // Down to the third repository, Space takes it: every one chosen is all.
    QTest::keyClick(menu.search(), Qt::Key_Down);
    QTest::keyClick(menu.search(), Qt::Key_Down);
    QTest::keyClick(menu.search(), Qt::Key_Down);
    // The keys go to the search box, which passes them on to the list. Three steps down from the
    // first row reach row 3, the one not chosen yet.
    QTest::keyClick(menu.search(), Qt::Key_Space);
    EXPECT_EQ(stored, QString());
    EXPECT_EQ(menu.chip()->title(), u"Repositories"_s);

    QTest::keyClicks(menu.search(), u"ecl"_s);
    ASSERT_EQ(rows->count(), 1) << "accents folded, no All row while searching";
    EXPECT_EQ(rows->item(0)->text(), u"acme/Éclair"_s);
    // Typed after "ecl", so the search is now "eclzzz" and matches nothing.
    QTest::keyClicks(menu.search(), u"zzz"_s);
    // The message is itself a row of the list, so a search without results still leaves one row.
    EXPECT_EQ(rows->item(0)->text(), u"No repositories"_s);
    QTest::keyClick(menu.search(), Qt::Key_Escape);
    EXPECT_FALSE(menu.popup()->isVisible());
    EXPECT_EQ(menu.search()->text(), QString()) << "closing clears the search";
}

// Whatever a search leaves, the search box stays put, the first row left stands where "All
// repositories" stood, right under the box, and the popup ends under the last row.
TEST(RepoMenu, ASearchLeavesNoBlankBandAboveOrBelowItsRows)
{
    QString stored;
    RepoMenu menu([&] { return stored; }, [&](const QString &text) { stored = text; });
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << u"acme/repo-%1"_s.arg(i);
    names << u"acme/Éclair"_s;
    menu.setNames(names);
    menu.show();
    menu.open();
    QWidget *popup = menu.popup();
    QListWidget *rows = menu.rows();
    // Where a row shows in the popup, where the list ends, and the popup's room below it.
    const auto rowAt = [&](int row) {
        // Row rectangles are in the viewport's coordinates. Mapped to the popup, they can be
        // compared with the search box and the popup's lower edge.
        return QRect(rows->viewport()->mapTo(popup, rows->visualItemRect(rows->item(row)).topLeft()),
                     rows->visualItemRect(rows->item(row)).size());
    };
    const auto listEnd = [&] { return rows->mapTo(popup, QPoint(0, rows->height())).y(); };
    const auto roomBelow = [&] { return popup->height() - listEnd(); };
    // Handles the waiting layout requests now, so that the positions below are final.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The box, the first row and the room below are measured before any search and are what each
    // case is held against.
    const QRect box = menu.search()->geometry();
    const QRect all = rowAt(0);
    const int room = roomBelow();
    ASSERT_EQ(rows->item(0)->text(), u"All repositories"_s);

    struct Case
    {
        QString typed;
        QString first;
        int count;
    };
    // The row for all repositories is left out while searching, so "acme" matches the 12 numbered
    // names and the accented one, 13 in all. The cases follow each other in one open popup, so it
    // has to shrink and grow again.
    const QList<Case> cases{
        {u"ecl"_s, u"acme/Éclair"_s, 1},
        {u"repo-1"_s, u"acme/repo-1"_s, 4}, // 1, 10, 11, 12
        {u"zzz"_s, u"No repositories"_s, 1},
        {u"acme"_s, u"acme/repo-1"_s, 13},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.typed.toStdString());
        menu.search()->setText(each.typed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_EQ(rows->count(), each.count);
        EXPECT_EQ(rows->item(0)->text(), each.first);
        EXPECT_EQ(menu.search()->y(), box.y()) << "the typed words stay in the painted box";
        EXPECT_EQ(rowAt(0).top(), all.top());
        EXPECT_EQ(rowAt(0).height(), all.height());
        // A long list scrolls, so with 13 rows the last one may lie out of sight and says nothing
        // about where the list ends.
        if (each.count < 8) {
            // The bottom of a QRect is its last pixel row, one less than top plus height; adding
            // one gives the edge itself.
            EXPECT_EQ(rowAt(each.count - 1).bottom() + 1, listEnd()) << "the list ends with its last row";
        }
        EXPECT_EQ(roomBelow(), room);
    }
}

// Each block builds a fixture and a pane of its own for one state of the page, so a screen doesn't
// depend on those saved before it. A few blocks also check what their state should offer.
TEST(GroupPane, Screens)
{
    {
        PaneFixture f;
        f.setWork({}, false);
        auto pane = f.pane(WorkType::Kind::issues);
        test::saveScreen(pane.get(), u"github-board-connect"_s);
        auto *connect = qobject_cast<ConnectGitHubCard *>(pane->rowWidget(u"connect"_s));
        ASSERT_TRUE(connect && connect->button());
        connect->button()->click();
        EXPECT_EQ(f.connected, 1);
        // Connecting sends its own action and must not count as a press on the background, which
        // would close the page.
        EXPECT_EQ(f.closed, 0);
    }
    {
        PaneFixture f;
        // No GitHub snapshot is set here, so the pane has nothing to show while the runner
        // connects.
        f.setRunner(RunnerConnection::connecting());
        auto pane = f.pane(WorkType::Kind::review);
        pane->model().pick(WorkList::Tab::todo);
        settle(*pane);
        QTest::qWait(400); // the tab's line slides over
        test::saveScreen(pane.get(), u"github-board-loading"_s);
    }
    {
        PaneFixture f;
        f.setWork({});
        auto pane = f.pane(WorkType::Kind::review);
        pane->model().pick(WorkList::Tab::todo);
        settle(*pane);
        QTest::qWait(400);
        test::saveScreen(pane.get(), u"github-board-empty"_s);
    }
    {
        PaneFixture f;
        GitHubWork::Item draft = item(u"c"_s, List::reviews, u"acme/api"_s, u"In review"_s, u"Ops"_s, 200);
        draft.draft = true;
        GitHubWork::Item mine = item(u"d"_s, List::mine, u"acme/web"_s, {}, {}, 30);
        mine.checks = u"FAILURE"_s;
        f.setWork({item(u"a"_s, List::reviews, u"acme/web"_s, u"In progress"_s, u"Roadmap"_s, 3), draft,
                   item(u"b"_s, List::reviews, u"acme/web"_s, u"In progress"_s, u"Roadmap"_s, 90), mine},
                  true, u"GitHub's rate limit was reached; showing what was listed before."_s);
        // Comes after setWork(), which would replace the counts, and needs the snapshot it made.
        // The total of 12 is more than the three reviews listed, so the screen shows a column that
        // holds more than it lists.
        f.store.edit(FeedArea::settings,
                     [](FeedState &state) { state.settings.gitHubWork->counts.insert(List::reviews, 12); });
        auto pane = f.pane(WorkType::Kind::review);
        // Tall enough to bring more of the cards and the error line into one picture.
        pane->resize(640, 1500);
        settle(*pane);
        test::saveScreen(pane.get(), u"github-board-columns"_s);
    }
    {
        PaneFixture f;
        f.tasks = {taskOf(u"1"_s, u"Upgrade the build"_s, WorkStatus::running),
                   taskOf(u"2"_s, u"Answer the review"_s, WorkStatus::needs)};
        auto pane = f.pane(WorkType::Kind::tasks);
        test::saveScreen(pane.get(), u"github-group-running"_s);
    }
    {
        PaneFixture f;
        f.tasks = {taskOf(u"1"_s, u"Upgrade the build"_s, WorkStatus::done)};
        auto pane = f.pane(WorkType::Kind::tasks);
        // With its one task done, the page has the row that links to the archive.
        EXPECT_TRUE(pane->rowWidget(u"archive"_s));
        test::saveScreen(pane.get(), u"github-group-completed"_s);
    }
    {
        PaneFixture f;
        f.setWork({item(u"a"_s, List::assigned, u"acme/web"_s, u"Todo"_s)});
        f.store.edit(FeedArea::notices, [&](FeedState &state) {
            state.notices.open = {notice(u"n1"_s, u"Users on Safari 17 can't sign in since 2.4."_s)};
        });
        auto pane = f.pane(WorkType::Kind::issues);
        EXPECT_TRUE(qobject_cast<InlineNotice *>(pane->rowWidget(u"notice/n1"_s)));
        test::saveScreen(pane.get(), u"github-group-notice"_s);
    }
    {
        PaneFixture f;
        f.store.edit(FeedArea::settings, [&](FeedState &state) {
            state.settings.routines = {routine(u"a"_s, 2), routine(u"b"_s, 30)};
        });
        auto pane = f.pane(WorkType::Kind::routines);
        test::saveScreen(pane.get(), u"github-group-routines"_s);
    }
}

// "Open on GitHub" on a desktop whose xdg-open finds no browser (it ends with 3, "no method
// available", or 4): the address is copied and the message says so, as on a desktop with no
// xdg-open at all.
TEST(GroupPane, OpenOnGitHubWithAnXdgOpenThatFailsShowsTheAddress)
{
    PaneFixture f;
    // Set before the pane is made, since the fixture decides then whether to take the links
    // itself.
    f.desktop = true;
    f.setWork({item(u"a"_s, List::reviews, u"acme/web"_s, {}, {}, 1)});
    auto pane = f.pane(WorkType::Kind::review);
    GitHubCard *card = pane->card(u"a"_s);
    ASSERT_TRUE(card);
    const QString address = u"https://github.com/acme/web/pull/1"_s;
    for (const int status : {3, 4}) {
        SCOPED_TRACE(status);
        test::FakeXdgOpen xdgOpen(status);
        // Emptied in each round, so the address found at the end was copied in this round and not
        // left from the last.
        QGuiApplication::clipboard()->clear();
        pill(card, u"Open on GitHub"_s)->click();
        QMessageBox *told = nullptr;
        // The program's exit status comes some time after the click, so the message is waited for.
        ASSERT_TRUE(test::waitUntil([&] {
            told = pane->window()->findChild<QMessageBox *>();
            return told && told->isVisible();
        })) << "nothing said";
        // The program was really asked, once and with the full address, before the pane gave up on
        // it.
        EXPECT_EQ(xdgOpen.opened(), QStringList{address});
        EXPECT_EQ(told->windowTitle(), u"No Browser"_s);
        EXPECT_EQ(told->text(),
                  u"Talvo couldn't find a browser to open this address. It's copied: paste it into a browser."_s);
        EXPECT_EQ(told->informativeText(), address);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
        // Removed so that the next round's search can't find this message and pass on it.
        delete told;
    }
}

} // namespace
} // namespace talvo
