#include "ui/pages/conversation/conversationpage.h"

#include "core/app/chatstate.h"
#include "core/app/islandmodel.h"
#include "core/app/macavailability.h"
#include "core/app/updater.h"
#include "core/composer/tray.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedactions.h"
#include "core/feed/feedinbox.h"
#include "core/feed/feedjobs.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedturns.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/paths.h"
#include "core/platform/privatefile.h"
#include "core/platform/settings.h"
#include "core/records/api/runnerturn.h"
#include "core/records/jobfixture.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/focuslaps.h"
#include "support/focusname.h"
#include "support/layouts.h"
#include "support/paintwatch.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/thiscomputer.h"
#include "ui/cards/answercards.h"
#include "ui/cards/cardparts.h"
#include "ui/composer/attachmenu.h"
#include "ui/composer/chiprow.h"
#include "ui/composer/composereditor.h"
#include "ui/composer/listeningline.h"
#include "ui/composer/messagebox.h"
#include "ui/composer/replyline.h"
#include "ui/composer/usagegauge.h"
#include "ui/design/arrivingsaid.h"
#include "ui/design/artifactcard.h"
#include "ui/design/askcard.h"
#include "ui/design/chipbutton.h"
#include "ui/design/focushalo.h"
#include "ui/design/metrics.h"
#include "ui/design/spinner.h"
#include "ui/design/talvoface.h"
#include "ui/design/textbutton.h"
#include "ui/design/threadtask.h"
#include "ui/pages/conversation/messagerow.h"
#include "ui/pages/conversation/rowframe.h"
#include "ui/pages/conversation/streaminganswer.h"
#include "ui/pages/conversation/threaddelegate.h"
#include "ui/pages/conversation/toolsteps.h"
#include "ui/pages/conversation/waitingbar.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

QCoro::Task<std::optional<int>> pageNoInhibitor() { co_return std::nullopt; }

const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());

ArtifactEvent artifactEvent(const QString &id, const QString &title, const QString &kind, qint64 version)
{
    ArtifactEvent made;
    made.id = id;
    made.title = title;
    made.kind = kind;
    made.version = version;
    return made;
}

Turn turn(int i, Turn::Who who, const QString &text = {})
{
    Turn made;
    made.id = u"t%1"_s.arg(i, 4, 10, QChar(u'0'));
    made.who = who;
    made.date = t0.addSecs(i * 60);
    made.text = text.isEmpty() ? u"Turn %1 says something about the upload and its retries."_s.arg(i) : text;
    return made;
}

MacAvailability::Functions power()
{
    MacAvailability::Functions functions;
    functions.take = [] { return pageNoInhibitor(); };
    functions.release = [](int) {};
    functions.onMains = [] { return true; };
    functions.watch = [](MacAvailability *) {};
    return functions;
}

// A page over an idle feed and island: the test puts turns and items into the feed's parts.
class PageFixture : public testing::Test
{
protected:
    void addTurns(int from, int to)
    {
        for (int i = from; i < to; ++i)
            feed.conversation().applyTurn(turn(i, i % 2 ? Turn::Who::talvo : Turn::Who::user), TurnExtras{});
    }

    // A Sentry notice in the inbox, at the first turn's time.
    void applySentryNotice(const QString &title, const QString &text = {})
    {
        WatchNotice notice;
        notice.id = u"n1"_s;
        notice.kind = u"sentry"_s;
        notice.source = u"Sentry"_s;
        notice.title = title;
        notice.text = text;
        notice.created = t0;
        feed.inbox().apply(notice);
    }

    // The sweep's question of `job`, in the inbox just after the second turn.
    InboxItem askSweepBranch(const QString &job)
    {
        InboxItem question;
        question.id = u"q-sweep"_s;
        question.kind = InboxItem::Kind::question;
        question.job = job;
        question.title = u"Which branch should the fix go to?"_s;
        question.text = u"The fix for the retry is ready."_s;
        question.options = {u"dev"_s, u"release/2.4"_s};
        question.created = t0.addSecs(60 + 5);
        feed.inbox().applyListing({question}, {});
        return question;
    }

    // A question in the inbox, listed just after the third turn.
    void askWhichBranch()
    {
        InboxItem asked;
        asked.id = u"q"_s;
        asked.kind = InboxItem::Kind::question;
        asked.title = u"Which branch should the fix go to?"_s;
        asked.text = u"The upload fix is ready."_s;
        asked.options = {u"main"_s, u"staging"_s};
        asked.created = t0.addSecs(3 * 60 + 1);
        feed.inbox().applyListing({asked}, {});
    }

    std::unique_ptr<ConversationPage> makePage(bool composer = false)
    {
        ConversationPage::Actions actions;
        if (composer) {
            actions.calls = ConversationPageController::Calls::wire(model, feed, [this] { ++backs; });
            // A reply waits until the test lets it go, then fails as the feed would without a runner.
            actions.calls.answerInbox = [this](QString item, QString answer) -> QCoro::Task<> {
                replies.append(item + u": "_s + answer);
                while (!releaseReply)
                    co_await QCoro::sleepFor(5ms);
                co_await feed.actions().answerInbox(std::move(item), std::move(answer));
            };
        }
        if (composer) {
            actions.composer.tray = &model.tray();
            actions.composer.voice = &model.voice();
            actions.composer.talkKey = &model;
            actions.composer.openAccounts = [this] { ++accountsOpened; };
            actions.state = &state;
        }
        actions.back = [this] { ++backs; };
        actions.openJob = [this](const QString &job) { opened.append(job); };
        actions.loadOlder = [this] { return feed.conversation().loadOlder(); };
        actions.lookUpArtifact = [this](QString id, CancellationToken) -> QCoro::Task<> {
            lookedUp.append(id);
            if (answerLookUp)
                co_await answerLookUp(id);
        };
        auto page = std::make_unique<ConversationPage>(model, nullptr, std::move(actions));
        page->resize(640, 480);
        return page;
    }

    void settle(ConversationPage &page)
    {
        QCoreApplication::processEvents();
        page.rebuildNow();
        QCoreApplication::processEvents();
    }

    // The rows around the visible ones are made a moment after a scroll: checked once a timer
    // twice that long has fired and their layouts have run.
    static bool placeMargins()
    {
        return passTimer(std::chrono::milliseconds(2 * ConversationPage::marginDelay)) && settleLayouts();
    }

    QTemporaryDir folder{TestHome::path() + u"/page-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    ThisComputer here{settings};
    RunnerFeed feed{here.checks, here.device, nullptr, &settings};
    Updater updater{Updater::Environment{}};
    MacAvailability availability{power(), settings};
    IslandModel model{feed, updater, availability};
    ChatState state{settings};
    int backs = 0;
    int accountsOpened = 0;
    QStringList replies;
    bool releaseReply = false;
    QStringList opened;
    QStringList lookedUp;
    // How a look-up ends; none: the runner never answered, and nothing is kept.
    std::function<QCoro::Task<>(QString id)> answerLookUp;
};

TEST_F(PageFixture, AStreamedWordChangesItsOwnRowAndFollowsTheEndOnlyAtTheBottom)
{
    addTurns(0, 40);
    auto page = makePage();
    page->show();
    settle(*page);
    ASSERT_TRUE(page->atBottom()) << "the page opens at the end";

    QSignalSpy changed(&page->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&page->model(), &QAbstractItemModel::rowsInserted);
    page->takeMeasures();
    const Turn last = feed.conversation().runnerTurns().last();
    feed.conversation().appendStreamed(last.id, u"A new word "_s.repeated(40));
    QCoreApplication::processEvents();
    ASSERT_EQ(changed.count(), 1) << "one row told";
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().data(ThreadModel::KeyRole).toString(),
              ThreadBuilder::turnKey(last.id));
    EXPECT_EQ(page->takeMeasures(), 1) << "no other row measured again";
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_TRUE(page->atBottom()) << "at the bottom a new word stays at the bottom";

    // Scrolled up, the reader keeps the place: the row read stays where it is.
    QScrollBar *bar = page->list()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    ASSERT_TRUE(placeMargins());
    const QModelIndex read = page->list()->indexAt(QPoint(10, 100));
    const QString key = read.data(ThreadModel::KeyRole).toString();
    const int top = page->list()->visualRect(read).top();
    feed.conversation().appendStreamed(last.id, u"more words "_s.repeated(40));
    QCoreApplication::processEvents();
    addTurns(40, 42);
    settle(*page);
    EXPECT_EQ(page->list()->visualRect(page->model().index(*page->model().rowOf(key))).top(), top);
    EXPECT_FALSE(page->atBottom());
}

// The first row that breaks the rule below, said in words; none when every row keeps it.
std::optional<std::string> rowNotFollowingItsWidget(ConversationPage &page)
{
    // A reveal step may have changed a text last: its layout requests are still queued.
    QCoreApplication::sendPostedEvents();
    const int width = page.rowWidth();
    int below = std::numeric_limits<int>::min();
    for (int row = 0; row < page.model().rowCount(); ++row) {
        const QModelIndex index = page.model().index(row);
        const std::string key = index.data(ThreadModel::KeyRole).toString().toStdString();
        const QRect rect = page.list()->visualRect(index);
        if (rect.top() < below)
            return key + " overlaps the row above";
        below = rect.bottom() + 1;
        const auto *frame = qobject_cast<RowFrame *>(page.list()->indexWidget(index));
        if (!frame)
            continue;
        if (rect.height() != frame->rowHeight(width))
            return key + " is " + std::to_string(rect.height()) + " px, its widget wants "
                + std::to_string(frame->rowHeight(width));
        if (frame->geometry() != rect)
            return key + "'s widget doesn't fill its row";
        const QWidget *content = frame->content();
        if (content->hasHeightForWidth() && content->height() != content->heightForWidth(content->width()))
            return key + "'s content is " + std::to_string(content->height()) + " px, it wants "
                + std::to_string(content->heightForWidth(content->width()));
    }
    return std::nullopt;
}

// Every row that has a widget is as tall as the widget wants at the list's width, the widget
// fills its row, and no two rows overlap, once the layouts queued by the change have run.
void expectRowsFollowTheirWidgets(ConversationPage &page, const char *when)
{
    ASSERT_TRUE(settleLayouts()) << when;
    const std::optional<std::string> wrong = rowNotFollowingItsWidget(page);
    EXPECT_FALSE(wrong) << when << ": " << wrong.value_or(std::string());
}

TEST_F(PageFixture, SentAndAnsweredTurnsKeepEveryRowAsTallAsItsWidget)
{
    addTurns(0, 6);
    askWhichBranch();
    auto page = makePage(true);
    page->resize(640, 480);
    page->show();
    settle(*page);
    expectRowsFollowTheirWidgets(*page, "opened");

    for (int round = 0; round < 4; ++round) {
        const int at = 100 + 2 * round;
        // The user's words show at once as an echo; the runner lists them under its own id.
        Turn sent =
            turn(at, Turn::Who::user, u"Round %1: make the upload retry with backoff and tell me."_s.arg(round));
        sent.id = u"echo-%1"_s.arg(round);
        feed.turns().setEchoes({Echo{sent, std::nullopt, std::nullopt, true}});
        expectRowsFollowTheirWidgets(*page, "sent");
        Turn listed = sent;
        listed.id = u"u%1"_s.arg(round);
        feed.conversation().applyTurn(listed, TurnExtras{});
        expectRowsFollowTheirWidgets(*page, "listed");
        feed.turns().setEchoes({});

        // The answer streams in under the user's turn, then is listed as Talvo's turn.
        Turn answer = turn(at + 1, Turn::Who::talvo, {});
        const QString words = u"The upload now retries three times, waiting longer each time. "_s;
        for (int word = 0; word < 12; ++word) {
            feed.conversation().appendStreamed(answer.id, words);
            QTest::qWait(5);
        }
        // The last piece's paced rebuild may still wait its turn on a busy machine.
        settle(*page);
        expectRowsFollowTheirWidgets(*page, "streaming");
        answer.text = words.repeated(12).trimmed();
        feed.conversation().applyTurn(answer, TurnExtras{});
        expectRowsFollowTheirWidgets(*page, "answered");
        EXPECT_TRUE(page->atBottom()) << "round " << round;
    }

    // The thread is taller than the window now: it scrolls by wheel, keys and scroll bar.
    ASSERT_TRUE(placeMargins());
    ThreadView *list = page->list();
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), list->viewport()->height());
    EXPECT_TRUE(bar->isVisible());
    const QPoint over(list->viewport()->width() / 2, list->viewport()->height() / 2);
    QWidget *under = list->viewport()->childAt(over);
    ASSERT_NE(under, nullptr) << "a row's widget is under the pointer";
    const int before = bar->value();
    // A real wheel goes up from the widget under the pointer until one takes it; Qt passes a
    // sent one on to no parent, so the test walks the chain as the application would.
    for (QWidget *widget = under; widget; widget = widget->parentWidget()) {
        const QPoint at = widget == list->viewport() ? over : widget->mapFrom(list->viewport(), over);
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(over), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.ignore();
        QApplication::sendEvent(widget, &wheel);
        if (wheel.isAccepted() || widget == list->viewport())
            break;
    }
    EXPECT_LT(bar->value(), before) << "the wheel scrolls up";
    const int wheeled = bar->value();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_PageUp);
    EXPECT_LT(bar->value(), wheeled) << "Page Up scrolls up";
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum()) << "End goes to the end";
    bar->setValue(0);
    ASSERT_TRUE(placeMargins());
    expectRowsFollowTheirWidgets(*page, "scrolled to the top");
    saveScreen(page.get(), u"thread-sent-and-answered"_s);
}

TEST_F(PageFixture, AnOpenedStepListStaysTheSameWidgetWhenATurnIsAdded)
{
    addTurns(0, 4);
    TurnStep step;
    step.turn = u"t0003"_s;
    step.action = u"tool"_s;
    step.tool = u"read"_s;
    step.detail = u"notes.md"_s;
    feed.conversation().applyStep(step);
    auto page = makePage();
    page->show();
    settle(*page);
    MessageRow *row = page->messageRow(u"t0003"_s);
    ASSERT_NE(row, nullptr);
    ToolSteps *steps = row->steps();
    ASSERT_NE(steps, nullptr);
    steps->setOpen(true);

    addTurns(4, 5); // the talvo turn before it no longer ends its run
    settle(*page);
    ASSERT_EQ(page->messageRow(u"t0003"_s), row);
    EXPECT_EQ(row->steps(), steps);
    EXPECT_TRUE(steps->isOpen());
}

TEST_F(PageFixture, EarlierKeepsTheFirstVisibleTurnInPlace)
{
    QList<Turn> all;
    for (int i = 0; i < 80; ++i)
        all.append(turn(i, i % 2 ? Turn::Who::talvo : Turn::Who::user));
    feed.conversation().setPage([all](std::optional<QString> before, qint64 limit) -> QCoro::Task<QList<Turn>> {
        qsizetype end = all.size();
        if (before) {
            end = std::find_if(all.cbegin(), all.cend(), [&](const Turn &t) { return t.id == *before; }) - all.cbegin();
        }
        co_return all.mid(std::max<qsizetype>(0, end - limit), std::min<qsizetype>(end, limit));
    });
    awaitTask(feed.conversation().refresh(false));
    ASSERT_TRUE(feed.conversation().hasOlder());
    auto page = makePage();
    page->show();
    settle(*page);
    // The reader scrolls to the top, where "Earlier" stands, and the turns under it are read.
    QScrollBar *bar = page->list()->verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    QString key;
    int y = 0;
    for (int row = 0; row < page->model().rowCount() && key.isEmpty(); ++row) {
        const QModelIndex index = page->model().index(row);
        if (index.data(ThreadModel::KeyRole).toString().startsWith(u"turn/"_s)) {
            key = index.data(ThreadModel::KeyRole).toString();
            y = page->list()->visualRect(index).top();
        }
    }
    ASSERT_EQ(key, u"turn/t0030"_s) << "the first turn of the loaded page";
    ASSERT_GT(y, 0) << "under the button";

    auto *earlier = page->list()->viewport()->findChild<QAbstractButton *>(u"earlier"_s);
    ASSERT_NE(earlier, nullptr);
    earlier->click();
    ASSERT_TRUE(waitUntil([&] { return !feed.conversation().hasOlder(); }));
    settle(*page);
    EXPECT_FALSE(feed.conversation().hasOlder());
    const std::optional<int> row = page->model().rowOf(key);
    ASSERT_TRUE(row);
    EXPECT_EQ(page->list()->visualRect(page->model().index(*row)).top(), y);
}

TEST_F(PageFixture, CtrlJCentresAndFocusesTheFirstWaitingCardAndEscapeCancelsThinkingFirst)
{
    addTurns(0, 30);
    InboxItem asked;
    asked.id = u"q"_s;
    asked.kind = InboxItem::Kind::question;
    asked.title = u"Which branch?"_s;
    asked.created = t0.addSecs(5 * 60 + 1);
    InboxItem later = asked;
    later.id = u"q2"_s;
    later.created = t0.addSecs(20 * 60 + 1);
    feed.inbox().applyListing({later, asked}, {});
    auto page = makePage();
    page->show();
    QApplication::setActiveWindow(page.get());
    settle(*page);
    ASSERT_TRUE(page->waitingBar()->isVisible());
    EXPECT_EQ(page->waitingBar()->text(), u"2 waiting for you"_s);
    EXPECT_TRUE(page->waitingBar()->shortcut()->isEnabled());

    page->list()->setFocus();
    QTest::keyClick(page->list(), Qt::Key_J, Qt::ControlModifier);
    QWidget *card = page->rowWidget(ThreadBuilder::decisionKey(u"q"_s));
    ASSERT_NE(card, nullptr);
    const QModelIndex index = page->model().index(*page->model().rowOf(ThreadBuilder::decisionKey(u"q"_s)));
    ASSERT_TRUE(waitUntil([&] {
        const QRect rect = page->list()->visualRect(index);
        return std::abs(rect.center().y() - page->list()->viewport()->height() / 2) <= 2;
    }));
    EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget())) << "the card's answers take the keys";

    model.setTalk(DeskTalk{DeskTalk::ThinkingCase{u"Looking"_s}});
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_EQ(backs, 0) << "Escape first stops the thinking";
    EXPECT_TRUE(std::holds_alternative<DeskTalk::NoneCase>(model.talk().value));
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_EQ(backs, 0) << "Escape from a waiting card stays in the conversation";
    page->list()->setFocus();
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
}

// The thread is read by keys: from the list, Down makes the first row on screen current, and that
// row is the one element of the thread a screen reader finds focused, read with who said it,
// when and what; each key moves it over the rows that say nothing, the keys staying with the
// list. The message inside the row does not say the words again, and the ring shows the row.
TEST_F(PageFixture, TheThreadsKeysMoveACurrentRowThatIsReadFocusedWithItsWords)
{
    // The fourth turn started a task: its row holds the task's card.
    Job started = makeJob(JobStatus::running);
    started.id = u"job-1"_s;
    started.created = t0;
    feed.jobs().put(started);
    addTurns(0, 3);
    Turn withTask = turn(3, Turn::Who::talvo);
    withTask.jobs = QList<QString>{started.id};
    feed.conversation().applyTurn(withTask, TurnExtras{});
    addTurns(4, 6);
    auto page = makePage();
    page->show();
    QApplication::setActiveWindow(page.get());
    settle(*page);
    ThreadView *list = page->list();
    list->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(placeMargins());
    list->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(list->currentIndex().isValid()) << "taking the focus picks no row";
    const auto words = [this](int i) {
        const Turn said = turn(i, i % 2 ? Turn::Who::talvo : Turn::Who::user);
        return (i % 2 ? u"Talvo, "_s : u"You, "_s) + ChatRuns::dateHeader(said.date, model.view().now()) + u": "_s
            + said.text;
    };
    QAccessibleInterface *thread = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(thread, nullptr);

    const struct
    {
        Qt::Key key;
        int turn;
    } moves[] = {{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2},
                 {Qt::Key_Up, 1},   {Qt::Key_Home, 0}, {Qt::Key_End, 5}};
    for (const auto &move : moves) {
        SCOPED_TRACE(QTest::toString(QKeySequence(move.key)));
        QSignalSpy moved(qApp, &QApplication::focusChanged);
        QTest::keyClick(list, move.key);
        EXPECT_EQ(moved.size(), 0) << "the keys stay with the list";
        QList<QAccessibleInterface *> focused;
        for (int i = 0; i < thread->childCount(); ++i)
            if (QAccessibleInterface *row = thread->child(i); row->state().focused)
                focused.append(row);
        ASSERT_EQ(focused.size(), 1) << "one row has the focus";
        QAccessibleInterface *row = focused.first();
        EXPECT_EQ(thread->focusChild(), row);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name).toStdString(), words(move.turn).toStdString());
        EXPECT_EQ(thread->indexOfChild(row), list->currentIndex().row());
        EXPECT_EQ(list->currentIndex().data(ThreadModel::KeyRole).toString().toStdString(),
                  ThreadBuilder::turnKey(turn(move.turn, Turn::Who::user).id).toStdString());
        if (move.key == Qt::Key_End) {
            EXPECT_TRUE(page->atBottom()) << "End is the live end, where the thread follows";
        }
    }

    // Page Up and Page Down move the row by about a page, each to a row that reads.
    QTest::keyClick(list, Qt::Key_PageUp);
    const int above = list->currentIndex().row();
    EXPECT_LT(above, *page->model().rowOf(ThreadBuilder::turnKey(turn(5, Turn::Who::talvo).id)));
    EXPECT_EQ(thread->focusChild(), thread->child(above));
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_GT(list->currentIndex().row(), above);
    EXPECT_EQ(thread->focusChild(), thread->child(list->currentIndex().row()));
    QTest::keyClick(list, Qt::Key_End);

    // Nothing inside the row reads its words again.
    QAccessibleInterface *current = thread->focusChild();
    ASSERT_NE(current, nullptr);
    const std::function<void(QAccessibleInterface *)> inside = [&](QAccessibleInterface *face) {
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface *child = face->child(i);
            EXPECT_FALSE(child->text(QAccessible::Name).contains(words(5))) << "read again inside the row";
            inside(child);
        }
    };
    inside(current);

    auto *ring = page->findChild<FocusHalo *>();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible()) << "the current row shows its ring";
    QWidget *last = page->rowWidget(ThreadBuilder::turnKey(turn(5, Turn::Who::talvo).id));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(
        QRect(ring->mapToGlobal(QPoint()), ring->size()).contains(QRect(last->mapToGlobal(QPoint()), last->size())))
        << "the ring goes round the row";
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    saveScreen(page.get(), u"thread-current-row"_s);

    // Tab from the row reaches its task's card, and Shift+Tab comes back to the row.
    QTest::keyClick(list, Qt::Key_Tab);
    auto *chip = qobject_cast<ThreadTask *>(QApplication::focusWidget());
    ASSERT_NE(chip, nullptr) << focusName(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(page->rowWidget(ThreadBuilder::turnKey(withTask.id))->isAncestorOf(chip));
    QTest::keyClick(chip, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(thread->focusChild()->text(QAccessible::Name).toStdString(), words(3).toStdString());
    page->setFocus();
    EXPECT_FALSE(ring->isVisible()) << "the ring goes with the list's focus";
}

// The thread's keys pressed on a row's own control, as the keys reach it (the focus widget), are
// the thread's: the list takes the keys, the one focus move the press makes, and the current row
// moves on from that control's row, whatever row was current before, read focused with its
// words. Qt's buttons would take the arrows for Tab and leave the thread with them; a card
// would let the list move a row it no longer reads.
TEST_F(PageFixture, TheThreadsKeysOnARowsOwnControlMoveOnFromThatRowAndTheListTakesThem)
{
    // The user asked, Talvo answered with a task, and the task's question waits in the thread.
    Job started = makeJob(JobStatus::running);
    started.id = u"j6"_s;
    started.title = u"Pick the branch for the retry fix"_s;
    started.created = t0;
    feed.jobs().put(started);
    const Turn asked = turn(0, Turn::Who::user, u"Sweep this week's pull requests"_s);
    feed.conversation().applyTurn(asked, TurnExtras{});
    Turn answered = turn(1, Turn::Who::talvo, u"One needs a fix first: a task is on it."_s);
    answered.jobs = QList<QString>{started.id};
    feed.conversation().applyTurn(answered, TurnExtras{});
    const InboxItem question = askSweepBranch(started.id);
    auto page = makePage(true);
    page->resize(994, 670);
    page->show();
    QApplication::setActiveWindow(page.get());
    settle(*page);
    ASSERT_TRUE(placeMargins());
    ThreadView *list = page->list();
    QAccessibleInterface *thread = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(thread, nullptr);
    const QString user = ThreadBuilder::turnKey(asked.id);
    const QString talvo = ThreadBuilder::turnKey(answered.id);
    const QString card = ThreadBuilder::decisionKey(question.id);
    ASSERT_NE(page->card(card), nullptr);
    const auto rowText = [&](const QString &key) { return list->rowText(*page->model().rowOf(key)); };
    EXPECT_TRUE(rowText(user).contains(asked.text)) << rowText(user).toStdString();
    EXPECT_TRUE(rowText(card).contains(question.title)) << rowText(card).toStdString();

    const auto press = [&](Qt::Key key, const QString &row) {
        QWidget *from = QApplication::focusWidget();
        QSignalSpy moved(qApp, &QApplication::focusChanged);
        QTest::keyClick(from, key);
        settleFocus();
        EXPECT_EQ(QApplication::focusWidget(), list) << focusName(QApplication::focusWidget()).toStdString();
        EXPECT_EQ(moved.size(), from == list ? 0 : 1);
        EXPECT_EQ(list->currentIndex().data(ThreadModel::KeyRole).toString().toStdString(), row.toStdString());
        QAccessibleInterface *focused = thread->focusChild();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused->state().focused);
        EXPECT_EQ(focused->text(QAccessible::Name).toStdString(), rowText(row).toStdString());
    };

    // From the message box, Shift+Tab reaches the thread's last control, the card's; from there
    // the arrows read the rows up and down, the last staying at the end.
    page->messageBox()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(page->rowWidget(card)->isAncestorOf(QApplication::focusWidget()))
        << focusName(QApplication::focusWidget()).toStdString();
    const struct
    {
        Qt::Key key;
        QString row;
    } reading[] = {
        {Qt::Key_Up, talvo}, {Qt::Key_Up, user}, {Qt::Key_Down, talvo}, {Qt::Key_Down, card}, {Qt::Key_Down, card}};
    for (const auto &step : reading) {
        SCOPED_TRACE(QTest::toString(QKeySequence(step.key)));
        press(step.key, step.row);
    }

    // From each kind of control in a row, with the card's row current before.
    const auto button = [&](const QString &words) -> QWidget * {
        for (QAbstractButton *found : page->rowWidget(card)->findChildren<QAbstractButton *>())
            if (found->isVisible() && found->text() == words)
                return found;
        return nullptr;
    };
    const struct
    {
        const char *what;
        QWidget *from;
        Qt::Key key;
        QString row;
    } controls[] = {
        {"the task's chip", page->rowWidget(talvo)->findChild<ThreadTask *>(), Qt::Key_Up, user},
        {"the task's chip", page->rowWidget(talvo)->findChild<ThreadTask *>(), Qt::Key_Down, card},
        {"the card", page->card(card)->askCard(), Qt::Key_Up, talvo},
        {"an answer", button(u"dev"_s), Qt::Key_Up, talvo},
        {"Open task", button(u"Open task"_s), Qt::Key_Down, card},
        {"Open task", button(u"Open task"_s), Qt::Key_Home, user},
    };
    for (const auto &control : controls) {
        SCOPED_TRACE(std::string(control.what) + " " + QTest::toString(QKeySequence(control.key)));
        ASSERT_NE(control.from, nullptr);
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_End);
        control.from->setFocus(Qt::TabFocusReason);
        settleFocus();
        ASSERT_EQ(QApplication::focusWidget(), control.from);
        press(control.key, control.row);
    }
}

// Each waiting card of a conversation, focused, reads as a card on Home's deck does: its task,
// its kind and its question, then what a permission runs; a notice, of no task, its source and
// title. Answered while it holds the keys, a card hands them to its receipt, which reads first
// what was answered.
TEST_F(PageFixture, EachWaitingCardReadsItsTaskKindAndQuestionAndItsReceiptWhatWasAnswered)
{
    Job picking = makeJob(JobStatus::running);
    picking.id = u"j6"_s;
    picking.title = u"Pick the branch for the retry fix"_s;
    picking.created = t0;
    Job testing = picking;
    testing.id = u"j7"_s;
    testing.title = u"Speed up the upload tests"_s;
    feed.jobs().put(picking);
    feed.jobs().put(testing);
    feed.conversation().applyTurn(turn(0, Turn::Who::user, u"Sweep this week's pull requests"_s), TurnExtras{});
    Turn answered = turn(1, Turn::Who::talvo, u"Two tasks are on it."_s);
    answered.jobs = QList<QString>{picking.id, testing.id};
    feed.conversation().applyTurn(answered, TurnExtras{});
    const InboxItem question = askSweepBranch(picking.id);
    RunnerJobExtras extras;
    extras.id = testing.id;
    extras.permission =
        RunnerPermission{u"perm-9"_s,  u"Bash"_s,    u"Run a command"_s, u"swift test --filter UploadTests"_s,
                         std::nullopt, std::nullopt, std::nullopt};
    feed.permissions().setExtrasEntry(testing.id, extras);
    WatchNotice notice;
    notice.id = u"n1"_s;
    notice.kind = u"watch"_s;
    notice.source = u"sentry"_s;
    notice.title = u"Upload crashes on resume"_s;
    notice.created = t0;
    feed.inbox().apply(notice);
    auto page = makePage(true);
    page->resize(640, 1400);
    page->show();
    QApplication::setActiveWindow(page.get());
    settle(*page);
    ASSERT_TRUE(placeMargins());

    QString permission;
    for (const PermissionRecord &record : feed.state().permissions.history)
        if (record.job == testing.id)
            permission = ThreadBuilder::permissionKey(record);
    const struct
    {
        const char *what;
        QString key;
        QString says;
    } cards[] = {
        {"a question", ThreadBuilder::decisionKey(question.id),
         u"Pick the branch for the retry fix, Question: Which branch should the fix go to? The fix for the retry is "
         u"ready."_s},
        {"a permission", permission,
         u"Speed up the upload tests, Permission: Run a command. swift test --filter UploadTests"_s},
        {"a notice", ThreadBuilder::noticeKey(notice.id), u"Sentry: Upload crashes on resume"_s},
    };
    for (const auto &card : cards) {
        SCOPED_TRACE(card.what);
        AnswerCard *shown = page->card(card.key);
        ASSERT_NE(shown, nullptr) << card.key.toStdString();
        ASSERT_NE(shown->askCard(), nullptr);
        shown->askCard()->setFocus(Qt::TabFocusReason);
        settleFocus();
        ASSERT_EQ(QApplication::focusWidget(), shown->askCard())
            << focusName(QApplication::focusWidget()).toStdString();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(shown->askCard());
        ASSERT_NE(face, nullptr);
        EXPECT_TRUE(face->state().focused);
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), card.says.toStdString());
    }

    // The question, answered while its card holds the keys.
    AnswerCard *asked = page->card(ThreadBuilder::decisionKey(question.id));
    asked->askCard()->setFocus(Qt::TabFocusReason);
    settleFocus();
    InboxItem done = question;
    done.done = t0.addSecs(5 * 60);
    done.answer = u"dev"_s;
    feed.inbox().apply(done);
    settle(*page);
    settleFocus();
    asked = page->card(ThreadBuilder::decisionKey(question.id));
    ASSERT_NE(asked, nullptr);
    ASSERT_NE(asked->receipt(), nullptr);
    ASSERT_EQ(QApplication::focusWidget(), asked->receipt()) << focusName(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(asked->receipt())
                    ->text(QAccessible::Name)
                    .startsWith(u"You chose: dev"_s))
        << focusName(asked->receipt()).toStdString();
}

// A conversation with three waiting cards: every card takes the keyboard, so Tab reaches each,
// in the thread's reading order, every stop once a lap with one focus move a key; Ctrl+J goes
// to each card in turn, the oldest first, and round again.
TEST_F(PageFixture, EveryWaitingCardIsATabStopAndCtrlJVisitsEachInTurn)
{
    addTurns(0, 4);
    applySentryNotice(u"Upload crashes on resume"_s);
    InboxItem asked;
    asked.id = u"q1"_s;
    asked.kind = InboxItem::Kind::question;
    asked.title = u"Which branch should the fix go to?"_s;
    asked.options = {u"dev"_s, u"release/2.4"_s};
    asked.created = t0.addSecs(60 + 1);
    InboxItem again = asked;
    again.id = u"q2"_s;
    again.title = u"Should the retries back off?"_s;
    again.options = {u"Yes"_s, u"No"_s};
    again.created = t0.addSecs(2 * 60 + 1);
    feed.inbox().applyListing({again, asked}, {});
    auto page = makePage(true);
    page->resize(640, 1400);
    page->show();
    QApplication::setActiveWindow(page.get());
    settle(*page);
    // The rows at the end are made first, those above them later.
    page->list()->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(placeMargins());
    const QStringList cards{ThreadBuilder::noticeKey(u"n1"_s), ThreadBuilder::decisionKey(u"q1"_s),
                            ThreadBuilder::decisionKey(u"q2"_s)};
    for (const QString &key : cards)
        ASSERT_NE(page->card(key), nullptr) << key.toStdString();

    QSet<QWidget *> stops;
    for (QWidget *widget : page->findChildren<QWidget *>())
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
            stops.insert(widget);
    const auto rowOf = [&](QWidget *widget) {
        for (int row = 0; row < page->model().rowCount(); ++row)
            if (QWidget *shown = page->list()->indexWidget(page->model().index(row));
                shown && shown->isAncestorOf(widget))
                return row;
        return -1;
    };

    QWidget *first = page->waitingBar();
    first->setFocus(Qt::TabFocusReason);
    QList<QWidget *> lap;
    int laps = 0;
    for (int press = 0; press < 4 * int(stops.size()) && laps < 2; ++press) {
        QWidget *from = QApplication::focusWidget();
        QSignalSpy moved(qApp, &QApplication::focusChanged);
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget *to = QApplication::focusWidget();
        EXPECT_EQ(moved.size(), 1) << "Tab from " << focusName(from).toStdString() << " to "
                                   << focusName(to).toStdString();
        lap.append(to);
        if (to != first)
            continue;
        ++laps;
        SCOPED_TRACE(laps);
        const QSet<QWidget *> reached(lap.cbegin(), lap.cend());
        EXPECT_EQ(reached.size(), lap.size()) << "a stop reached twice in a lap";
        EXPECT_EQ(reached, stops);
        for (const QString &key : cards)
            EXPECT_TRUE(reached.contains(page->card(key)->askCard())) << key.toStdString() << " is no stop";
        // The thread's stops come one after another, the list first, its rows in order.
        QList<int> rows;
        for (QWidget *stop : std::as_const(lap))
            if (page->list()->isAncestorOf(stop) || stop == page->list())
                rows.append(stop == page->list() ? -1 : rowOf(stop));
        const auto at = std::find(lap.cbegin(), lap.cend(), page->list());
        ASSERT_NE(at, lap.cend());
        EXPECT_TRUE(std::all_of(at, at + rows.size(), [&](QWidget *stop) {
            return stop == page->list() || page->list()->isAncestorOf(stop);
        })) << "the thread's stops are not together";
        EXPECT_TRUE(std::is_sorted(rows.cbegin(), rows.cend())) << "out of reading order";
        lap.clear();
    }
    EXPECT_EQ(laps, 2);

    for (int press = 0; press < 4; ++press) {
        const QString &key = cards.at(press % cards.size());
        SCOPED_TRACE(key.toStdString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_J, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), page->card(key)->askCard())
            << focusName(QApplication::focusWidget()).toStdString();
        EXPECT_EQ(page->list()->currentIndex().data(ThreadModel::KeyRole).toString().toStdString(), key.toStdString());
    }

    // The thread's keys pass over every card, from the first row to the last.
    page->list()->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(page->list(), Qt::Key_Home);
    QStringList passed;
    for (int press = 0; press < page->model().rowCount(); ++press) {
        passed.append(page->list()->currentIndex().data(ThreadModel::KeyRole).toString());
        if (passed.last() == cards.at(1))
            saveScreen(page.get(), u"thread-current-card"_s);
        QTest::keyClick(page->list(), Qt::Key_Down);
    }
    for (const QString &key : cards)
        EXPECT_TRUE(passed.contains(key)) << key.toStdString() << " among " << passed.join(u' ').toStdString();

    // Tab from a card's row reaches the card's own stops, and Shift+Tab comes back to the row.
    QTest::keyClick(page->list(), Qt::Key_Home);
    while (page->list()->currentIndex().data(ThreadModel::KeyRole).toString() != cards.at(1))
        QTest::keyClick(page->list(), Qt::Key_Down);
    QTest::keyClick(page->list(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->card(cards.at(1))->askCard())
        << focusName(QApplication::focusWidget()).toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), page->list());
    EXPECT_EQ(page->list()->currentIndex().data(ThreadModel::KeyRole).toString().toStdString(),
              cards.at(1).toStdString());
}

TEST_F(PageFixture, TellingACardRepliesThroughTheComposer)
{
    addTurns(0, 4);
    askWhichBranch();
    auto page = makePage(true);
    page->resize(640, 640);
    page->show();
    settle(*page);
    ASSERT_NE(page->messageBox(), nullptr);
    EXPECT_EQ(page->messageBox()->accessibleName(), u"Reply to Talvo"_s);
    auto *card = qobject_cast<InlineDecision *>(page->card(ThreadBuilder::decisionKey(u"q"_s)));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->spec().hint, u"Answer in your own words…"_s);

    Q_EMIT card->tell();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->replyLine()->isVisible());
    EXPECT_EQ(page->replyLine()->title()->text(), u"Which branch should the fix go to?"_s);
    saveScreen(page.get(), u"composer-reply"_s);

    page->messageBox()->setText(u"A new branch, please"_s);
    EXPECT_EQ(page->controller().composer().text(), u"A new branch, please"_s);
    Q_EMIT page->messageBox()->sendRequested();
    ASSERT_TRUE(waitUntil([&] { return page->controller().composer().sending(); }));
    EXPECT_TRUE(page->replyLine()->spinner()->isVisible());
    EXPECT_FALSE(page->messageBox()->isEnabled()) << "while the answer is on its way";
    EXPECT_FALSE(page->replyLine()->cancelButton()->isEnabled());
    saveScreen(page.get(), u"composer-sending"_s);

    releaseReply = true;
    ASSERT_TRUE(waitUntil([&] { return !page->controller().composer().sending(); }));
    EXPECT_EQ(replies, QStringList{u"q: A new branch, please"_s});
    EXPECT_EQ(page->sendProblem()->text(), u"Set the runner's URL in Settings to answer it."_s);
    EXPECT_TRUE(page->tryAgain()->isVisible());
    EXPECT_EQ(page->messageBox()->text(), u"A new branch, please"_s) << "the words stay";
    saveScreen(page.get(), u"composer-problem"_s);

    page->tryAgain()->click();
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !page->controller().composer().sending(); }));
    page->replyLine()->cancelButton()->click();
    EXPECT_FALSE(page->replyLine()->isVisible());
}

QStringList menuTitles(MessageBox &box)
{
    box.attachMenu()->rebuild();
    QStringList titles;
    for (const QAction *action : box.attachMenu()->menu()->actions())
        titles.append(action->text());
    return titles;
}

// The conversation's box is the whole composer: what the tray holds shows as chips, the
// menu offers tasks, the gauge and the talk button are there, and the held talk key shows
// its card above the box. The window's request for the composer gives it the keyboard.
TEST_F(PageFixture, TheBoxIsTheWholeComposer)
{
    addTurns(0, 2);
    Job job;
    job.id = u"job-1"_s;
    job.agent = u"claude"_s;
    job.request = u"Make the upload retry with backoff"_s;
    job.status = Job::Status::running;
    job.created = t0;
    feed.jobs().put(job);
    model.tray().setItems({Attachment{Attachment::Kind::screenshot, folder.filePath(u"screenshot-3fa94c.png"_s)}});
    auto page = makePage(true);
    page->resize(640, 640);
    page->show();
    QApplication::setActiveWindow(page.get());
    settle(*page);
    MessageBox *box = page->messageBox();
    ASSERT_NE(box, nullptr);

    EXPECT_TRUE(box->attachMenu()->isVisible());
    EXPECT_EQ(menuTitles(*box), (QStringList{u"Screenshot"_s, u"Clipboard"_s, u"File…"_s, u"Attach tasks"_s}));
    ASSERT_TRUE(box->chipRow()->isVisible());
    EXPECT_EQ(box->chipRow()->chips().size(), 1);
    EXPECT_TRUE(box->gauge()->isVisible());
    EXPECT_TRUE(box->sendSlot()->state().talk.present);
    EXPECT_TRUE(box->sendSlot()->state().talk.enabled);
    EXPECT_EQ(box->placeholder(), u"Reply to Talvo…"_s);
    box->setText(u"line\n"_s.repeated(40));
    EXPECT_LE(box->heightForWidth(box->width()) - box->chipRow()->height(), 320) << "half the page above its chips";
    box->setText(QString());
    saveScreen(page.get(), u"composer-conversation-attachments"_s);

    model.setListening(true);
    ASSERT_NE(page->listeningLine(), nullptr);
    EXPECT_TRUE(page->listeningLine()->isVisible());
    EXPECT_FALSE(box->sendSlot()->state().talk.enabled) << "the talk button waits for the key";
    saveScreen(page.get(), u"composer-conversation-listening"_s);
    model.setListening(false);
    EXPECT_FALSE(page->listeningLine()->isVisible());

    // The box takes the keyboard when the page shows, and again when "New conversation" or a
    // click on a conversation asks for the composer.
    ASSERT_TRUE(waitUntil([&] { return box->editor()->hasFocus(); }));
    page->list()->setFocus();
    QCoreApplication::processEvents();
    ASSERT_FALSE(box->editor()->hasFocus());
    state.open(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return box->editor()->hasFocus(); }));
}

TEST_F(PageFixture, AHeldOrGoneArtifactSendsNoRequest)
{
    feed.conversation().setLookUp(
        [](QString, CancellationToken) -> QCoro::Task<std::optional<RunnerArtifact>> { co_return std::nullopt; });
    awaitTask(feed.conversation().artifact(u"gone"_s));
    const ArtifactEvent held = artifactEvent(u"held"_s, u"Upload flow"_s, u"html"_s, 1);
    feed.conversation().applyArtifact(held);
    Turn reply = turn(1, Turn::Who::talvo, u"Here it is."_s);
    TurnExtras extras;
    extras.artifacts = {{u"held"_s, 1}, {u"gone"_s, 1}, {u"unknown"_s, 2}};
    feed.conversation().applyTurn(reply, extras);
    auto page = makePage();
    page->show();
    settle(*page);
    EXPECT_EQ(lookedUp, QStringList{u"unknown"_s});
    MessageRow *row = page->messageRow(reply.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->artifactCards().size(), 3);

    // A record that arrives later changes its card in place.
    const QList<ArtifactCard *> cards = row->artifactCards();
    const ArtifactEvent found = artifactEvent(u"unknown"_s, u"Quarterly report"_s, u"pdf"_s, 2);
    feed.conversation().applyArtifact(found);
    settle(*page);
    ASSERT_EQ(page->messageRow(reply.id), row);
    EXPECT_EQ(row->artifactCards(), cards);
    EXPECT_EQ(cards[2]->title(), u"Quarterly report"_s);
    EXPECT_EQ(cards[2]->symbol(), u"doc.richtext"_s);
    EXPECT_EQ(cards[1]->title(), u"No longer kept"_s);
}

// A reply that names an artifact twice, or one its task made, shows one card for it: the
// first place it comes.
TEST_F(PageFixture, AReplyShowsEachArtifactOnce)
{
    const ArtifactEvent held = artifactEvent(u"held"_s, u"Upload flow"_s, u"html"_s, 1);
    feed.conversation().applyArtifact(held);
    Job job = makeJob(JobStatus::done);
    job.id = u"j1"_s;
    feed.jobs().put(job);
    RunnerJobExtras made;
    made.id = job.id;
    made.artifacts = QList<ArtifactRef>{{u"held"_s, 1}, {u"chart"_s, 1}};
    feed.permissions().setExtrasEntry(job.id, made);
    Turn reply = turn(1, Turn::Who::talvo, u"Here it is."_s);
    reply.jobs = QList<QString>{job.id};
    TurnExtras extras;
    extras.artifacts = {{u"held"_s, 1}, {u"held"_s, 1}};
    feed.conversation().applyTurn(reply, extras);
    auto page = makePage();
    page->show();
    settle(*page);
    MessageRow *row = page->messageRow(reply.id);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->content().artifacts.size(), 1);
    EXPECT_EQ(row->content().artifacts.constFirst().ref.id, u"held"_s);
    ASSERT_EQ(row->content().tasks.size(), 1);
    ASSERT_EQ(row->content().tasks.constFirst().task.artifacts.size(), 1);
    EXPECT_EQ(row->content().tasks.constFirst().task.artifacts.constFirst().ref.id, u"chart"_s);
    EXPECT_EQ(row->artifactCards().size(), 2);
}

// A failed look-up leaves the card as not loaded, and is asked again only when the card is
// made again, not on every redraw.
TEST_F(PageFixture, AFailedArtifactLookUpIsAskedAgainWhenItsCardIsMadeAgain)
{
    Turn reply = turn(0, Turn::Who::talvo, u"Here it is."_s);
    TurnExtras extras;
    extras.artifacts = {{u"report"_s, 1}};
    feed.conversation().applyTurn(reply, extras);
    addTurns(1, 60);
    auto page = makePage();
    page->show();
    settle(*page);
    EXPECT_EQ(lookedUp, QStringList()) << "the page opens at the end: no card far above it is made";
    QScrollBar *bar = page->list()->verticalScrollBar();
    bar->setValue(0);
    settle(*page);
    ASSERT_NE(page->messageRow(reply.id), nullptr);
    ASSERT_TRUE(waitUntil([&] { return lookedUp.size() == 1; }));
    addTurns(60, 61); // a redraw
    settle(*page);
    spinFor(0ms); // a card shown starts its look-up at once; this turn comes after whatever it queued
    EXPECT_EQ(lookedUp.size(), 1);

    // Scrolled far away the row lets go of its widget; back in view its card asks again.
    bar->setValue(bar->maximum());
    settle(*page);
    ASSERT_EQ(page->messageRow(reply.id), nullptr);
    answerLookUp = [this](QString id) -> QCoro::Task<> {
        co_await QCoro::sleepFor(1ms);
        const ArtifactEvent found = artifactEvent(id, u"Quarterly report"_s, u"pdf"_s, 1);
        feed.conversation().applyArtifact(found);
    };
    bar->setValue(0);
    settle(*page);
    ASSERT_NE(page->messageRow(reply.id), nullptr);
    ASSERT_TRUE(waitUntil([&] { return lookedUp.size() == 2; }));
    bar->setValue(bar->maximum());
    settle(*page);
    bar->setValue(0);
    settle(*page);
    spinFor(0ms);
    EXPECT_EQ(lookedUp, (QStringList{u"report"_s, u"report"_s})) << "a look-up that answered is not asked again";
}

// A task's follow-ups show under it, unless its turn was marked ended.
TEST_F(PageFixture, AnEndedTurnListsNoFollowUps)
{
    const auto put = [this](const QString &id, std::optional<QString> follows) {
        Job job = makeJob(JobStatus::done);
        job.id = id;
        job.followUpOf = std::move(follows);
        feed.jobs().put(job);
    };
    put(u"j1"_s, std::nullopt);
    put(u"j2"_s, u"j1"_s);
    put(u"j3"_s, std::nullopt);
    put(u"j4"_s, u"j3"_s);
    const auto say = [this](int i, const QString &job, bool ended) {
        Turn said = turn(i, Turn::Who::talvo, u"On it."_s);
        said.jobs = QList<QString>{job};
        TurnExtras extras;
        extras.ended = ended;
        feed.conversation().applyTurn(said, extras);
        return said.id;
    };
    const QString open = say(1, u"j1"_s, false);
    const QString ended = say(2, u"j3"_s, true);
    auto page = makePage();
    page->show();
    settle(*page);
    const auto following = [&](const QString &turnID) {
        QStringList ids;
        MessageRow *row = page->messageRow(turnID);
        if (!row || row->content().tasks.size() != 1)
            return QStringList{u"no row of one task"_s};
        for (const MessageRow::FollowUp &followUp : row->content().tasks.constFirst().followUps)
            ids.append(followUp.task.job.id);
        return ids;
    };
    EXPECT_EQ(following(open), QStringList{u"j2"_s});
    EXPECT_EQ(following(ended), QStringList());
}

// The page is kept while others show: a reply that arrives meanwhile stays unread until
// the page shows.
TEST_F(PageFixture, AReplyIsReadOnlyWhileThePageShows)
{
    model.setChatWindowVisible(true);
    addTurns(0, 2);
    auto page = makePage();
    page->show();
    settle(*page);
    EXPECT_FALSE(model.hasUnreadReply());

    page->hide();
    feed.conversation().applyTurn(turn(3, Turn::Who::talvo), TurnExtras{});
    settle(*page);
    EXPECT_TRUE(model.hasUnreadReply());
    page->show();
    settle(*page);
    EXPECT_FALSE(model.hasUnreadReply());
}

// ---- A live reply, through the followed runner ----

QByteArray sse(const char *name, const QByteArray &data)
{
    return "event: " + QByteArray(name) + "\ndata: " + data + "\n\n";
}

// The runner on this computer, played by the loopback runner, followed by a real feed, under a
// conversation page with its composer. It lists the conversation c1; a message sent reaches it
// as POST v1/plans, and then the event stream tells, as the runner does: the new conversation
// (when the message opened one), the user's turn, a step of work, the reply in pieces
// ("delta" events naming the reply's turn) and the reply's turn itself, ended. The plan is
// answered only once that turn is listed. The stream comes in one read, or one read per event
// with a stop before the reply's turn while the test looks at the words streamed so far.
struct LiveReply
{
    static constexpr auto said = "Please also check the download retry";
    static constexpr auto reply = "Noted: please also check the download retry. I'll keep it in mind.";

    LiveReply(bool opened, bool oneRead)
        : conversation(opened ? u"c2"_s : u"c1"_s)
    {
        const QByteArray token(64, 'e');
        QDir().mkpath(runnerFolder());
        writePrivateFileAtomically(token, runnerFolder() + u"/api-token"_s);
        fake.setToken(token);
        settings.setValue(u"runnerOnThisMac"_s, true);
        feed.following().setLocalURL(fake.base());
        feed.following().setKeyringRead([](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });

        const QByteArray at = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
        fake.on("GET", "/v1/status",
                FakeAnswer::json(
                    200,
                    R"({"runner":{"version":"1.0","host":"runner-host"},"accounts":[],)"
                    R"("models":{"claude":{"model":"opus","effort":"high"},"codex":{"model":"gpt","effort":"medium"}},)"
                    R"("github":"ok","checks":"ok"})"));
        fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, "[]"));
        fake.on("GET", "/v1/inbox", FakeAnswer::json(200, "[]"));
        fake.on("GET", "/v1/conversations?limit=200",
                FakeAnswer::json(200,
                                 R"([{"id":"c1","title":"Fix the upload test","pinned":false,)"
                                 R"("created":"2026-03-01T08:00:00Z","lastActivity":"2026-03-01T09:00:05Z"}])"));
        fake.on("GET", "/v1/conversation?limit=50&id=c1",
                FakeAnswer::json(200,
                                 R"([{"id":"t2","who":"talvo","text":"On it.","at":"2026-03-01T09:00:05Z",)"
                                 R"("conversation":"c1","ended":true},{"id":"t1","who":"user",)"
                                 R"("text":"Fix the upload test","at":"2026-03-01T09:00:00Z","conversation":"c1"}])"));
        // Asked for the opened conversation, or for the plan, the runner answers once it has
        // told the reply's turn.
        const auto once = [this](const QByteArray &body) {
            return FakeAnswer(200)
                .header("Content-Type", "application/json")
                .waitUntil([this] { return listed(u"r1"_s); })
                .chunk(body);
        };
        const QByteArray c = conversation.toUtf8();
        const QByteArray replyTurn = R"({"id":"r1","who":"talvo","text":")" + QByteArray(reply) + R"(","at":")" + at
            + R"(","conversation":")" + c + R"(","ended":true})";
        fake.on("GET", "/v1/conversation?limit=50&id=c2",
                once("[" + replyTurn + R"(,{"id":"u1","who":"user","text":")" + QByteArray(said) + R"(","at":")" + at
                     + R"(","conversation":"c2"}])"));
        fake.on(
            "POST", "/v1/plans",
            once(R"({"kind":"reply","text":")" + QByteArray(reply) + R"(","jobs":[],"conversation":")" + c + "\"}"));

        QList<QByteArray> events;
        if (opened)
            events.append(sse("conversation",
                              R"({"id":"c2","title":")" + QByteArray(said) + R"(","pinned":false,"created":")" + at
                                  + R"(","lastActivity":")" + at + "\"}"));
        // The user's turn names no conversation: the echo takes it for its own by its words.
        events.append(
            sse("turn", R"({"id":"u1","who":"user","text":")" + QByteArray(said) + R"(","at":")" + at + "\"}"));
        const QByteArray step = R"({"conversation":")" + c
            + R"(","turn":"r1","index":1,"action":"tool","tool":"read",)"
              R"("detail":"notes.md","text":"Reading notes.md","state":")";
        events.append(sse("step", step + "running\"}"));
        const QList<QByteArray> pieces = QByteArray(reply).split(' ');
        for (qsizetype i = 0; i < pieces.size(); i += 4) {
            QByteArray piece = pieces.mid(i, 4).join(' ');
            if (i + 4 < pieces.size())
                piece += ' ';
            events.append(sse("delta", R"({"conversation":")" + c + R"(","turn":"r1","text":")" + piece + "\"}"));
            if (i == 0)
                events.append(sse("step", step + "done\"}"));
        }
        const QByteArray turn = sse("turn", replyTurn);
        FakeAnswer stream = FakeAnswer::eventStream().waitUntil([this] { return planAsked(); });
        if (oneRead) {
            stream.chunk(events.join() + turn);
        } else {
            for (const QByteArray &event : std::as_const(events))
                stream.chunk(event).pause(10ms);
            stream.waitUntil([this] { return releaseTurn; }).chunk(turn);
        }
        fake.on("GET", "/v1/events", stream.hold());

        ConversationPage::Actions actions;
        actions.calls = ConversationPageController::Calls::wire(model, feed, [] {});
        actions.composer.tray = &model.tray();
        actions.composer.voice = &model.voice();
        actions.composer.talkKey = &model;
        page = std::make_unique<ConversationPage>(model, nullptr, std::move(actions));
        page->resize(640, 480);
        page->show();
        feed.follow(false);
    }
    ~LiveReply() { QFile::remove(runnerFolder() + u"/api-token"_s); }

    bool planAsked() const
    {
        return std::any_of(fake.requests().cbegin(), fake.requests().cend(),
                           [](const RecordedRequest &request) { return request.target == "/v1/plans"; });
    }
    // What the runner was asked, for a failure's message.
    QString asked() const
    {
        QStringList targets;
        for (const RecordedRequest &request : fake.requests())
            targets.append(QString::fromUtf8(request.method + ' ' + request.target));
        return targets.join(u", "_s);
    }
    bool listed(const QString &turn) const
    {
        const QList<Turn> &turns = feed.conversation().runnerTurns();
        return std::any_of(turns.cbegin(), turns.cend(), [&](const Turn &t) { return t.id == turn; });
    }
    void send()
    {
        MessageBox *box = page->messageBox();
        box->setText(QString::fromUtf8(said));
        QTest::keyClick(box->editor(), Qt::Key_Return);
    }
    QList<StreamingAnswer *> streaming() const { return page->findChildren<StreamingAnswer *>(); }
    // The step lists that show a bare disclosure: a summary with no words.
    qsizetype bareSteps() const
    {
        const QList<ToolSteps *> lists = page->findChildren<ToolSteps *>();
        return std::count_if(lists.cbegin(), lists.cend(), [](ToolSteps *steps) {
            return steps->header() && steps->header()->isVisibleTo(steps) && steps->header()->text().isEmpty();
        });
    }

    QString conversation;
    bool releaseTurn = false;
    QTemporaryDir folder{TestHome::path() + u"/live-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    ThisComputer here{settings};
    FakeRunner fake;
    RunnerFeed feed{here.checks, here.device, nullptr, &settings};
    Updater updater{Updater::Environment{}};
    MacAvailability availability{power(), settings};
    IslandModel model{feed, updater, availability};
    std::unique_ptr<ConversationPage> page;
};

// The reply shows once, streamed or listed, never both; under the user's turn nothing stays
// once the reply is listed.
TEST(LiveReplyTest, AStreamedReplyShowsOnceAndLeavesNothingUnderTheUsersTurn)
{
    for (const bool opened : {false, true}) {
        for (const bool oneRead : {true, false}) {
            SCOPED_TRACE(std::string(opened ? "a conversation the send opened" : "the conversation shown")
                         + (oneRead ? ", one read" : ", a read per event"));
            LiveReply live(opened, oneRead);
            ASSERT_TRUE(waitUntil([&] { return live.feed.conversation().loaded() && live.listed(u"t2"_s); }))
                << live.asked().toStdString();
            if (opened) {
                live.feed.conversations().startNew();
                QCoreApplication::processEvents();
            }
            live.send();

            if (!oneRead) {
                // Every piece streamed, the turn not yet told: the words show under the user's turn.
                ASSERT_TRUE(waitUntil([&] {
                    const QMap<QString, ConversationModel::Streamed> &streamed = live.feed.conversation().streamed();
                    return streamed.value(u"r1"_s).text == QString::fromUtf8(LiveReply::reply);
                }));
                live.page->rebuildNow();
                QCoreApplication::processEvents();
                EXPECT_EQ(live.feed.conversations().shown(), live.conversation);
                EXPECT_EQ(live.streaming().size(), 1);
                MessageRow *user = live.page->messageRow(u"u1"_s);
                ASSERT_NE(user, nullptr);
                EXPECT_EQ(user->elementNames(), (QStringList{u"bubble"_s, u"steps"_s, u"streaming"_s, u"date"_s}));
                live.releaseTurn = true;
            }

            ASSERT_TRUE(waitUntil([&] { return live.listed(u"r1"_s); }));
            ASSERT_TRUE(waitUntil([&] {
                return !std::holds_alternative<DeskTalk::ThinkingCase>(live.model.talk().value);
            })) << "the plan is answered";
            live.page->rebuildNow();
            QCoreApplication::processEvents();
            EXPECT_EQ(live.feed.conversations().shown(), live.conversation);
            EXPECT_TRUE(live.feed.conversation().streamed().isEmpty());
            EXPECT_TRUE(live.streaming().isEmpty()) << "no streamed copy under the listed reply";
            const QList<Turn> &turns = live.page->thread().turns;
            EXPECT_EQ(std::count_if(turns.cbegin(), turns.cend(),
                                    [](const Turn &turn) { return turn.text == QString::fromUtf8(LiveReply::reply); }),
                      1);
            MessageRow *answer = live.page->messageRow(u"r1"_s);
            ASSERT_NE(answer, nullptr);
            EXPECT_EQ(answer->elementNames(), (QStringList{u"mark"_s, u"said"_s, u"steps"_s, u"date"_s}));
            MessageRow *user = live.page->messageRow(u"u1"_s);
            ASSERT_NE(user, nullptr);
            EXPECT_EQ(user->elementNames(), (QStringList{u"bubble"_s, u"date"_s}))
                << "the steps and words went with the reply";
            EXPECT_EQ(live.bareSteps(), 0);
            if (!opened && !oneRead)
                saveScreen(live.page.get(), u"thread-live-reply"_s);
        }
    }
}

// The row of `key` among the list's widgets, and its content.
QWidget *rowContent(ConversationPage &page, const QString &key)
{
    for (QObject *child : page.list()->viewport()->children()) {
        if (child->property("key").toString() == key)
            return static_cast<RowFrame *>(child)->content();
    }
    return nullptr;
}

// A watch notice stands at the top of every conversation, a new empty one too: under the empty
// state's sentence, clear of it.
TEST_F(PageFixture, AWatchNoticeStandsClearUnderTheEmptyConversationsSentence)
{
    feed.conversation().setPage([](std::optional<QString>, qint64) -> QCoro::Task<QList<Turn>> { co_return {}; });
    awaitTask(feed.conversation().refresh(false));
    applySentryNotice(u"TypeError in checkout"_s,
                      u"Cannot read properties of undefined (reading 'total'), 14 events in the last hour."_s);
    auto page = makePage(true);
    page->resize(994, 620);
    page->show();
    settle(*page);
    QWidget *hint = rowContent(*page, u"page/hint"_s);
    QWidget *card = rowContent(*page, u"notice/n1"_s);
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(card, nullptr);
    QWidget *viewport = page->list()->viewport();
    const int hintBottom = hint->mapTo(viewport, QPoint(0, hint->height())).y();
    const int cardTop = card->mapTo(viewport, QPoint()).y();
    EXPECT_GE(cardTop - hintBottom, Metrics::tabGap) << "the card keeps clear of the sentence";
    saveScreen(page.get(), u"thread-empty-notice"_s);
}

// A file over the size limit is refused with a sentence that floats above the box, drawn
// whole however little the composer's own slot leaves above it.
TEST_F(PageFixture, AnAttachmentsProblemShowsWholeAboveTheBox)
{
    QTemporaryDir chosen(TestHome::path() + u"/chosen-XXXXXX"_s);
    const QString big = chosen.filePath(u"big.bin"_s);
    {
        QFile large(big);
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(101LL * 1024 * 1024)); // sparse: nothing is written
    }
    addTurns(0, 6);
    auto page = makePage(true);
    page->resize(994, 620);
    page->show();
    settle(*page);
    awaitTask(model.tray().attachPaths({big}));
    ASSERT_TRUE(model.tray().problem());
    QLabel *hint = page->messageBox()->hint();
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(waitUntil([&] { return hint->isVisible(); }));
    EXPECT_EQ(hint->text(), u"Talvo couldn't attach the file: big.bin is larger than 100 MB."_s);
    EXPECT_GE(hint->visibleRegion().boundingRect().height(), hint->fontMetrics().height())
        << "drawn " << hint->visibleRegion().boundingRect().height() << " px high";
    EXPECT_LE(hint->mapTo(page.get(), QPoint(0, hint->height())).y(),
              page->messageBox()->mapTo(page.get(), QPoint()).y())
        << "above the box";
    // The window grows: the sentence keeps to the box.
    page->resize(994, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(hint->mapTo(page.get(), QPoint(hint->width() / 2, 0)).y(),
              page->messageBox()->mapTo(page.get(), QPoint()).y() - MessageBox::hintLift
                  + (MessageBox::hintLift - hint->height()) / 2);
    saveScreen(page.get(), u"thread-attachment-problem"_s);
    model.tray().setProblem(std::nullopt);
}

// The face and the working line move on every frame: they repaint the thread alone, never the
// page under it.
TEST_F(PageFixture, AThinkingFrameRepaintsItsMovingPartsAloneNotTheThreadUnderThem)
{
    feed.conversation().applyTurn(turn(0, Turn::Who::user, u"Why does the upload retry forever?"_s), {});
    model.setTalk(DeskTalk{DeskTalk::ThinkingCase{u"Looking"_s}});
    auto page = makePage();
    page->show();
    settle(*page);
    auto *thread = page->findChild<ThreadView *>();
    auto *face = page->findChild<TalvoFaceLive *>();
    auto *word = page->findChild<Sheen *>();
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(word, nullptr);
    test::PaintWatch faceFrames(face);
    test::PaintWatch wordFrames(word);
    ASSERT_TRUE(waitUntil([&] { return faceFrames.regions.size() > 0 && wordFrames.lastPart().has_value(); }))
        << "nothing moves";
    test::PaintWatch rows(thread->viewport());
    test::PaintWatch under(page.get());
    const qsizetype seen = faceFrames.regions.size();
    ASSERT_TRUE(waitUntil([&] { return faceFrames.regions.size() >= seen + 3; })) << "it stopped moving";
    EXPECT_EQ(rows.regions.size(), 0) << "the thread under the face was painted again";
    EXPECT_EQ(under.regions.size(), 0) << "the page under the thread was painted again";
}

TEST_F(PageFixture, Screens)
{
    struct Screen
    {
        QString name;
        std::function<void()> fill;
    };
    const auto thinking = [this] { model.setTalk(DeskTalk{DeskTalk::ThinkingCase{u"Looking"_s}}); };
    const Screen screens[] = {
        {u"thread-bones"_s, [] {}},
        {u"thread-empty-hint"_s,
         [this] {
             feed.conversation().setPage(
                 [](std::optional<QString>, qint64) -> QCoro::Task<QList<Turn>> { co_return {}; });
             awaitTask(feed.conversation().refresh(false));
         }},
        {u"thread-working"_s,
         [this, thinking] {
             feed.conversation().applyTurn(turn(0, Turn::Who::user, u"Why does the upload retry forever?"_s), {});
             thinking();
         }},
        {u"thread-question"_s,
         [this] {
             feed.conversation().applyTurn(turn(0, Turn::Who::user, u"Ship the upload fix"_s), {});
             Plan::Question question;
             question.text = u"Which branch should it go to?"_s;
             question.options = {u"main"_s, u"dev"_s, u"release"_s};
             question.recommended = 1;
             model.setTalk(DeskTalk{DeskTalk::QuestionCase{u"Which branch?"_s, question}});
         }},
        {u"thread-full"_s,
         [this] {
             Job chip;
             chip.id = u"job-1"_s;
             chip.agent = u"claude"_s;
             chip.request = u"Make the upload retry with backoff"_s;
             chip.repo = u"acme/uploader"_s;
             chip.status = Job::Status::running;
             chip.started = t0;
             chip.step = u"Running tests"_s;
             chip.created = t0;
             feed.jobs().put(chip);
             Turn ask = turn(0, Turn::Who::user, u"Make the upload retry with backoff, and tell me when it's done."_s);
             Turn answer = turn(1, Turn::Who::talvo, u"I started a task for it. Claude Code is on it in uploader."_s);
             answer.jobs = QList<QString>{u"job-1"_s};
             feed.conversation().applyTurn(ask, {});
             feed.conversation().applyTurn(answer, {});
             TurnStep read;
             read.turn = answer.id;
             read.action = u"tool"_s;
             read.tool = u"read"_s;
             read.detail = u"upload.swift"_s;
             TurnStep dispatch = read;
             dispatch.index = 1;
             dispatch.tool = u"talvo_dispatch"_s;
             feed.conversation().applyStep(read);
             feed.conversation().applyStep(dispatch);
             Turn failed = turn(3, Turn::Who::user, u"Also check the download path"_s);
             feed.turns().setEchoes({Echo{failed, std::nullopt, u"The runner isn't running."_s, false}});
             applySentryNotice(u"Upload crashes on resume"_s);
         }},
    };
    for (const Screen &screen : screens) {
        screen.fill();
        auto page = makePage();
        page->resize(640, 640);
        page->show();
        settle(*page);
        saveScreen(page.get(), screen.name);
        // Every row's widget is the one the list places: none is left over.
        for (QObject *child : page->list()->viewport()->children()) {
            const QString key = child->property("key").toString();
            if (key.isEmpty())
                continue;
            const std::optional<int> row = page->model().rowOf(key);
            ASSERT_TRUE(row) << key.toStdString();
            EXPECT_EQ(page->list()->indexWidget(page->model().index(*row)), child) << key.toStdString();
        }
        page.reset();
        feed.conversation().clear();
        feed.turns().setEchoes({});
        model.setTalk({});
    }
}

} // namespace
} // namespace talvo::test
