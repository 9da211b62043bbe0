// The window as a screen reader reads it: the accessible tree from the window down, on each page
// a user reaches, with the Tab key moving through it.
#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedfollow.h"
#include "core/feed/feedinbox.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/reducemotion.h"
#include "core/records/jobfixture.h"
#include "support/awaittask.h"
#include "support/focuslaps.h"
#include "support/layouts.h"
#include "support/wholewindow.h"
#include "ui/composer/composereditor.h"
#include "ui/design/panelrows.h"
#include "ui/design/textbutton.h"
#include "ui/pages/github/grouppane.h"
#include "ui/pages/home/homechip.h"
#include "ui/pages/home/homedecisions.h"
#include "ui/pages/task/cardview.h"
#include "ui/window/chatview.h"
#include "ui/window/sidebar/iconstrip.h"
#include "ui/window/sidebar/sidebarlist.h"
#include "ui/window/sidebar/sidebarview.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace talvo::accessibletree {
namespace {

using namespace Qt::StringLiterals;
using Step = WindowStep;

const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());

// The shown part of the tree under `root`, depth first; what is hidden is not read.
void walk(QAccessibleInterface *root, const std::function<void(QAccessibleInterface *)> &visit)
{
    if (!root || !root->isValid() || root->state().invisible)
        return;
    visit(root);
    for (int i = 0; i < root->childCount(); ++i)
        walk(root->child(i), visit);
}

QString said(QAccessibleInterface *face)
{
    QString object;
    if (QObject *held = face->object())
        object = QString::fromLatin1(held->metaObject()->className()) + u' ';
    return object + u"role "_s + QString::number(face->role(), 16) + u" \""_s + face->text(QAccessible::Name) + u'"';
}

// What a reader finds wrong in the tree under `root`, one sentence a fault.
QStringList faults(QAccessibleInterface *root)
{
    QStringList found;
    walk(root, [&](QAccessibleInterface *face) {
        const QString name = face->text(QAccessible::Name);
        const QAccessible::State state = face->state();
        if (state.focusable && name.trimmed().isEmpty())
            found << said(face) + u" is focusable without a name"_s;
        if (face->role() == QAccessible::ListItem && name.trimmed().isEmpty())
            found << said(face) + u" is a row that reads nothing"_s;
        if (!name.isEmpty() && face->text(QAccessible::Description) == name)
            found << said(face) + u" is described by its name again"_s;
        // Text that Tab never reaches is read, not focused.
        const auto *widget = qobject_cast<const QWidget *>(face->object());
        const bool text = face->role() == QAccessible::StaticText || face->role() == QAccessible::Heading;
        if (text && state.focusable && widget && !(widget->focusPolicy() & Qt::TabFocus))
            found << said(face) + u" is text that says it takes the focus"_s;
        // A description is words: a screen reader reads markup out as it stands.
        static const QRegularExpression markup(u"<[a-zA-Z/!][^>]*>|&[a-z]+;|&#"_s);
        if (face->text(QAccessible::Description).contains(markup))
            found << said(face) + u" is described in markup: "_s + face->text(QAccessible::Description);
        if (face->text(QAccessible::Description) == u"Heading"_s && face->role() != QAccessible::Heading)
            found << said(face) + u" says it is a heading and is not one"_s;
        // A layered pane without a name is said on every move into it, and says nothing.
        if (face->role() == QAccessible::LayeredPane && name.trimmed().isEmpty())
            found << said(face) + u" is a container a screen reader announces without a name"_s;
    });
    return found;
}

// What says it has the focus under `root` besides the focus widget, what hands it the focus
// (a field's frame, a scroll area's viewport) and its own current row.
QStringList focusedElsewhere(QAccessibleInterface *root, QWidget *ring)
{
    QStringList found;
    walk(root, [&](QAccessibleInterface *face) {
        auto *widget = qobject_cast<QWidget *>(face->object());
        while (widget && widget != ring)
            widget = widget->focusProxy();
        if (!face->state().focused || widget == ring)
            return;
        QAccessibleInterface *parent = face->parent();
        if (!face->object() && parent && parent->object() == ring)
            return;
        found << said(face);
    });
    return found;
}

// The rows and focus stops, and the buttons, of the tree under `root` by their names.
struct Read
{
    QStringList items;
    QStringList buttons;
    QList<QAccessibleInterface *> focused;
};

Read read(QAccessibleInterface *root)
{
    Read made;
    walk(root, [&](QAccessibleInterface *face) {
        const QString name = face->text(QAccessible::Name);
        if (face->role() == QAccessible::ListItem || face->state().focusable)
            made.items << name;
        if (face->role() == QAccessible::Button || face->role() == QAccessible::Link)
            made.buttons << name;
        if (face->state().focused)
            made.focused << face;
    });
    return made;
}

QWidget *widgetNamed(QWidget *root, const QString &name)
{
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        if (widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus) && face
            && face->text(QAccessible::Name) == name)
            return widget;
    }
    return nullptr;
}

Job job(const QString &id, const QString &title)
{
    Job made = test::makeJob(JobStatus::running);
    made.id = id;
    made.title = title;
    made.created = t0;
    return made;
}

Turn turn(const QString &id, Turn::Who who, int minute, const QString &text)
{
    Turn made;
    made.id = id;
    made.who = who;
    made.date = t0.addSecs(minute * 60);
    made.text = text;
    return made;
}

// The window as the shell wires it, over a feed holding a task that asks a question, one that
// asks for a permission, and the conversation that started the first.
class AccessibleTree
    : public testing::Test
    , protected test::WholeWindow
{
protected:
    AccessibleTree()
        : WholeWindow({.folder = u"accessible"_s, .over = Over::controller, .settings = {{u"showEverything"_s, true}}})
    {
        ReduceMotion::shared().setOn(true);
        // One task asks which branch (in the inbox too, for the conversation), one asks to run a command.
        Job asking = job(u"j1"_s, u"Fix the date picker"_s);
        asking.question = Plan::Question{u"Which branch should the fix go to?"_s, {u"dev"_s, u"release/2.4"_s}};
        Job permitting = job(u"j2"_s, u"Publish the docs"_s);
        permitting.permission =
            Permission{u"p1"_s, u"Bash"_s, u"Run a command"_s, u"npm publish"_s, u"Bash(npm publish:*)"_s};
        listed = {asking, permitting};
        feed.following().applyListing(listed);
        const Permission &asks = *permitting.permission;
        RunnerPermission permission;
        permission.id = asks.id;
        permission.tool = asks.tool;
        permission.title = asks.title;
        permission.detail = asks.detail;
        permission.rule = asks.rule;
        RunnerJobExtras extras;
        extras.id = permitting.id;
        extras.permission = permission;
        feed.permissions().setExtrasEntry(permitting.id, extras);

        InboxItem asked;
        asked.id = u"q1"_s;
        asked.kind = InboxItem::Kind::question;
        asked.job = u"j1"_s;
        asked.title = u"Which branch should the fix go to?"_s;
        asked.text = u"The fix is ready."_s;
        asked.options = {u"dev"_s, u"release/2.4"_s};
        asked.created = t0.addSecs(3 * 60);
        feed.inbox().applyListing({asked}, {});

        Turn started = turn(u"t2"_s, Turn::Who::talvo, 2, u"Started a fix for the date picker."_s);
        started.jobs = QList<QString>{u"j1"_s};
        feed.conversation().applyTurn(turn(u"t1"_s, Turn::Who::user, 1, u"The date picker shows the wrong month."_s),
                                      TurnExtras{});
        feed.conversation().applyTurn(started, TurnExtras{});
    }
    ~AccessibleTree() override { ReduceMotion::shared().setOn(false); }

    // Beside the two waiting tasks, one that runs and one queued: live cards, with their Stop.
    void addLiveTasks()
    {
        Job linting = job(u"j3"_s, u"Run the linter"_s);
        Job queued = job(u"j4"_s, u"Write release notes"_s);
        queued.status = JobStatus::queued;
        listed << linting << queued;
        island->feed().following().applyListing(listed);
    }

    QWidget &shownWindow()
    {
        QWidget *window = chat.window();
        EXPECT_TRUE(window);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_TRUE(test::settleLayouts());
        test::settleFocus();
        return *window;
    }

    QList<Job> listed;
};

// Every page a user reaches: nothing focusable goes unnamed or is said twice, each row and card
// reads its text, each answer is a button of the tree, and where Tab puts the ring is where the
// tree says the focus is.
TEST_F(AccessibleTree, EveryPageReadsWhatItShowsAndFollowsTheFocus)
{
    struct Case
    {
        QString name;
        std::function<void()> open;
        QStringList items; // rows or focus stops whose names hold these
        QStringList buttons; // buttons of the tree; the first is where Tab starts
    };
    QList<Case> cases{
        {u"Home with the deck"_s,
         [&] { chat.open(std::nullopt, true); },
         {u"Fix the date picker, 1 of 2, Question: "_s},
         {u"dev"_s, u"release/2.4"_s, u"Later"_s}},
        {u"the Tasks page with a question and a permission"_s,
         [&] { chat.state().setTrail(WindowTrail{{Step::groupOf(WorkType{WorkType::Kind::tasks})}}); },
         {u"Fix the date picker"_s, u"Publish the docs"_s},
         {u"Allow once"_s, u"Always allow"_s, u"Deny"_s, u"Later"_s, u"dev"_s, u"release/2.4"_s}},
        {u"a task page"_s,
         [&] { chat.state().setTrail(WindowTrail{{Step::job(u"j1"_s)}}); },
         {},
         {u"dev"_s, u"release/2.4"_s}},
        {u"a conversation with a question and a task"_s,
         [&] { chat.state().setTrail(WindowTrail{{Step::talk()}}); },
         {u"The date picker shows the wrong month."_s, u"Started a fix for the date picker."_s,
          u"Which branch should the fix go to?"_s},
         {u"dev"_s, u"release/2.4"_s, u"Later"_s, u"Open task"_s}},
    };
    for (const SettingsPage page : allSettingsPages)
        cases.append({u"settings "_s + rawValue(page), [this, page] { chat.openSettings(page); }, {}, {}});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        c.open();
        QWidget *window = chat.window();
        ASSERT_TRUE(window);
        // The sidebar open, so that it is read too, its list with a current row while the focus
        // is elsewhere.
        chat.view()->setSidebarOpen(true);
        QListView *tasks = chat.view()->sidebar()->homeList();
        for (int row = 0; row < tasks->model()->rowCount() && !tasks->currentIndex().isValid(); ++row)
            if (!tasks->model()->index(row, 0).data(Qt::AccessibleTextRole).toString().isEmpty())
                tasks->setCurrentIndex(tasks->model()->index(row, 0));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(test::settleLayouts());
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
        ASSERT_TRUE(root);

        const QStringList wrong = faults(root);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
        const Read shown = read(root);
        for (const QString &text : c.items)
            EXPECT_TRUE(std::any_of(shown.items.cbegin(), shown.items.cend(),
                                    [&](const QString &item) { return item.contains(text); }))
                << "no row or focus stop reads \"" << text.toStdString() << "\" among\n"
                << shown.items.join(u'\n').toStdString();
        for (const QString &button : c.buttons)
            EXPECT_TRUE(shown.buttons.contains(button)) << "no button \"" << button.toStdString() << "\" among\n"
                                                        << shown.buttons.join(u'\n').toStdString();

        // From the first answer (else wherever the page leaves the keyboard), Tab a few times.
        if (!c.buttons.isEmpty()) {
            QWidget *first = widgetNamed(window, c.buttons.first());
            ASSERT_TRUE(first) << "no control " << c.buttons.first().toStdString() << " to start from";
            first->setFocus(Qt::TabFocusReason);
        }
        for (int press = 0; press < 6; ++press) {
            QWidget *ring = QApplication::focusWidget();
            if (!ring)
                break;
            const QList<QAccessibleInterface *> focused = read(root).focused;
            QAccessibleInterface *expected = QAccessible::queryAccessibleInterface(ring);
            EXPECT_TRUE(focused.contains(expected))
                << "the ring is on " << said(expected).toStdString() << ", " << focused.size()
                << " element(s) said focused" << (focused.isEmpty() ? "" : ", first ")
                << (focused.isEmpty() ? "" : said(focused.first()).toStdString());
            const QStringList elsewhere = focusedElsewhere(root, ring);
            EXPECT_TRUE(elsewhere.isEmpty())
                << "the ring is on " << said(expected).toStdString() << ", and also said focused:\n"
                << elsewhere.join(u'\n').toStdString();
            QTest::keyClick(ring, Qt::Key_Tab);
        }
    }
}

// Every window and sheet Talvo shows has a name, which a screen reader says as it comes up.
TEST_F(AccessibleTree, EveryWindowAndSheetHasAName)
{
    chat.open(std::nullopt, true);
    ChatView &view = *chat.view();
    view.setSidebarOpen(true);
    shownWindow();
    const auto unnamed = [] {
        QStringList found;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(top);
            const QAccessible::Role role = face ? face->role() : QAccessible::NoRole;
            const bool window = role == QAccessible::Window || role == QAccessible::Dialog
                || role == QAccessible::AlertMessage;
            if (top->isVisible() && window && face->text(QAccessible::Name).trimmed().isEmpty())
                found << QString::fromLatin1(top->metaObject()->className());
        }
        return found;
    };
    struct Case
    {
        QString name;
        std::function<void()> open;
        std::function<void()> close;
    };
    IconStrip &rail = *view.sidebar()->rail();
    const QList<Case> cases{
        {u"the window"_s, [] {}, [] {}},
        {u"Create a Talvosphere"_s, [&] { rail.createButton()->click(); },
         [&] {
             if (rail.sheet())
                 rail.sheet()->close();
         }},
        {u"a task's problem"_s, [&] { chat.state().setTaskProblem(u"The runner refused."_s); },
         [&] { chat.state().setTaskProblem(std::nullopt); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        c.open();
        ASSERT_TRUE(test::settleLayouts());
        const QStringList found = unnamed();
        EXPECT_TRUE(found.isEmpty()) << "shown without a name: " << found.join(u", "_s).toStdString();
        c.close();
    }
}

// A page or section the user turns to takes the keys, and what holds them names it, so that a
// screen reader says where the user is; a page that changes while the user types in a field
// elsewhere leaves the keys in the field.
TEST_F(AccessibleTree, APageTurnedToTakesTheKeysByItsName)
{
    island->feed().conversations().apply(QList<RunnerConversation>{});
    chat.open(std::nullopt, true);
    QWidget &window = shownWindow();
    ChatView &view = *chat.view();
    SidebarView &sidebar = *view.sidebar();
    QPointer<QWidget> pressed;
    const auto press = [&](QWidget *control) {
        ASSERT_TRUE(control);
        pressed = control;
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Space);
    };
    const auto chip = [&](WorkType::Kind kind) -> QWidget * {
        for (HomeChip *made : chat.home()->findChildren<HomeChip *>())
            if (made->isVisible() && made->group().type && made->group().type->kind == kind)
                return made;
        return nullptr;
    };
    const auto settingsRow = [&](SettingsPage page) -> QWidget * {
        for (SettingsRow *row : sidebar.settingsRows())
            if (row->page() == page)
                return row;
        return nullptr;
    };
    const auto homeField = [&]() -> QWidget * {
        for (ComposerEditor *editor : chat.home()->findChildren<ComposerEditor *>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    };
    const auto taskCard = [&](const QString &title) -> QWidget * {
        for (TaskCardView *card : window.findChildren<TaskCardView *>())
            if (card->isVisible() && card->spokenName().startsWith(title + u", "_s))
                return card;
        return nullptr;
    };
    const auto openTask = [&]() -> QWidget * {
        for (TextButton *button : window.findChildren<TextButton *>())
            if (button->isVisible() && button->text() == u"Open task"_s)
                return button;
        return nullptr;
    };
    struct Case
    {
        QString name;
        std::function<void()> before;
        std::function<void()> turn;
        QString says; // the name of what holds the keys after
    };
    const QList<Case> cases{
        {u"the sidebar opened"_s, [&] { view.setSidebarOpen(false); }, [&] { press(view.sidebarButton()); }, u"Home"_s},
        {u"the rail's Conversations"_s, [&] { view.setSidebarOpen(true); },
         [&] { press(sidebar.rail()->conversationsButton()); }, u"Conversations"_s},
        {u"Settings › Runner"_s, [&] { chat.openSettings(SettingsPage::general); },
         [&] { press(settingsRow(SettingsPage::runner)); }, u"Runner"_s},
        {u"Settings from the keys while typing on Home"_s,
         [&] {
             chat.open(std::nullopt, true);
             QWidget *field = homeField();
             ASSERT_TRUE(field);
             field->setFocus(Qt::OtherFocusReason);
         },
         [&] { chat.openSettings(SettingsPage::accounts); }, u"Accounts"_s},
        {u"the Tasks page from Home"_s, [&] { chat.open(std::nullopt, true); },
         [&] { press(chip(WorkType::Kind::tasks)); }, u"Tasks"_s},
        {u"a task page from its card on the Tasks page"_s,
         [&] { chat.state().setTrail(WindowTrail{{Step::groupOf(WorkType{WorkType::Kind::tasks})}}); },
         [&] { press(taskCard(u"Fix the date picker"_s)); }, u"Fix the date picker"_s},
        {u"a task page from a conversation's card"_s, [&] { chat.state().setTrail(WindowTrail{{Step::talk()}}); },
         [&] { press(openTask()); }, u"Fix the date picker"_s},
        {u"a page that changes while the user types in the sidebar's search"_s,
         [&] {
             chat.open(std::nullopt, true);
             view.setSidebarOpen(true);
             if (!sidebar.searching())
                 sidebar.toggleSearch();
             sidebar.searchField()->setFocus(Qt::OtherFocusReason);
         },
         [&] { chat.state().setTrail(WindowTrail{{Step::settings(SettingsPage::about)}}); }, u"Search"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        c.before();
        ASSERT_TRUE(test::settleLayouts());
        test::settleFocus();
        pressed = nullptr;
        c.turn();
        ASSERT_TRUE(test::settleLayouts());
        test::settleFocus();
        QWidget *focused = window.focusWidget();
        ASSERT_TRUE(focused) << "the keys went nowhere";
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(focused);
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), c.says.toStdString())
            << "the keys are on " << said(face).toStdString();
        EXPECT_TRUE(!pressed || focused != pressed) << "the keys stay on the control pressed";
    }
}

// Tab round the window from its first control, twice, on pages with live cards: every control
// is reached once a lap, and each press moves the focus once, so a screen reader says each stop
// once and never flashes past others (a live card's Stop shows only while the card has the
// keys).
TEST_F(AccessibleTree, TabGoesRoundPagesWithLiveCardsOnceAPress)
{
    addLiveTasks();
    const WorkType tasks{WorkType::Kind::tasks};
    struct Case
    {
        QString name;
        std::function<void()> open;
    };
    const QList<Case> cases{
        {u"Home"_s, [&] { chat.open(std::nullopt, true); }},
        {u"the Tasks page"_s, [&] { chat.state().setTrail(WindowTrail{{Step::groupOf(tasks)}}); }},
        {u"the Tasks page's Running tab"_s,
         [&] {
             chat.state().setTrail(WindowTrail{{Step::groupOf(tasks)}});
             chat.view()->groupPane(tasks)->model().pick(WorkList::Tab::running);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        c.open();
        shownWindow();
        const test::TabLaps laps = test::tabLaps(*chat.view()->sidebarButton());
        EXPECT_TRUE(laps.faults.isEmpty()) << laps.faults.join(u'\n').toStdString();
        ASSERT_EQ(laps.laps.size(), 2);
        EXPECT_EQ(laps.laps.at(0), laps.laps.at(1)) << "the second lap goes another way";
        bool stops = false;
        for (const QPointer<QWidget> &stop : laps.laps.at(0))
            stops = stops || (stop && stop->accessibleName() == u"Stop job"_s);
        if (c.name != u"Home"_s) {
            EXPECT_TRUE(stops) << "no live card's Stop on the way";
        }
    }
}

// Escape does one thing: on a waiting card it stays with the card, while a talk is heard it is
// the talk's; only with nothing else to end does it leave the conversation.
TEST_F(AccessibleTree, EscapeInTheConversationDoesOneThing)
{
    chat.open(std::nullopt, false);
    QWidget &window = shownWindow();
    const auto control = [&](const QString &name) -> QWidget * {
        for (QWidget *widget : window.findChildren<QWidget *>()) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
            if (widget->isVisible() && face && face->text(QAccessible::Name) == name)
                return widget;
        }
        return nullptr;
    };
    const auto replyField = [&]() -> QWidget * {
        for (ComposerEditor *editor : window.findChildren<ComposerEditor *>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    };
    struct Case
    {
        QString name;
        std::function<QWidget *()> from;
        bool listening;
        bool leaves;
    };
    const QList<Case> cases{
        {u"a waiting card's answer"_s, [&] { return control(u"dev"_s); }, false, false},
        {u"the reply field while a talk is heard"_s, replyField, true, false},
        {u"the reply field"_s, replyField, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        chat.state().setTrail(WindowTrail{{Step::talk()}});
        island->model().setListening(c.listening);
        ASSERT_TRUE(test::settleLayouts());
        QWidget *from = c.from();
        ASSERT_TRUE(from);
        from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(from, Qt::Key_Escape);
        EXPECT_EQ(chat.state().trail().isEmpty(), c.leaves);
        island->model().setListening(false);
    }
}

// Where the user decides, what a screen reader hears as the focus comes: a card's focus stop
// names its task, its kind, its question and what it allows, and each answer says what it
// does; a Tasks card reads its state and why it failed; a task's timeline says where each stage
// stands; and from a focused answer the tree climbs through its row to its list, each parent
// knowing the child it came from.
TEST_F(AccessibleTree, CardsSayWhatTheyAskAndWhereTheyStand)
{
    Job failed = job(u"j3"_s, u"Tidy the changelog"_s);
    failed.status = JobStatus::failed;
    failed.finished = t0.addSecs(60);
    failed.reason = u"The agent's process exited with code 137"_s;
    QList<Job> listed(island->feed().store().state().jobs.begin(), island->feed().store().state().jobs.end());
    listed.append(failed);
    island->feed().following().applyListing(listed);

    struct Case
    {
        QString name;
        std::function<void()> open;
        QStringList stops; // focus stops whose names hold these
        QStringList texts; // shown elements whose names are these
        QList<std::pair<QString, QString>> answers; // a button's name and words its description holds
        QString climbFrom; // the answer whose parents lead to its row and list
    };
    const QList<Case> cases{
        {u"Home's deck at its permission card"_s,
         [&] {
             chat.open(std::nullopt, true);
             auto *deck = chat.window()->findChild<HomeDecisions *>();
             ASSERT_TRUE(deck);
             deck->step(+1);
             ASSERT_TRUE(test::waitUntil([&] { return deck->shownIndex() == 1 && !deck->isMoving(); }));
         },
         {u"Publish the docs, 2 of 2, Permission: Run a command. npm publish"_s, u"Open task: Publish the docs"_s},
         {},
         {{u"Allow once"_s, u"one time"_s}, {u"Deny"_s, u"told no"_s}, {u"Later"_s, u"an hour"_s}},
         {}},
        {u"the Tasks page"_s,
         [&] { chat.state().setTrail(WindowTrail{{Step::groupOf(WorkType{WorkType::Kind::tasks})}}); },
         {u"Publish the docs, Needs you. Permission: Run a command. npm publish. "_s,
          u"Fix the date picker, Needs you. Question: Which branch should the fix go to?"_s,
          u"Tidy the changelog, Needs you. Failed: The agent's process exited with code 137. "_s},
         {},
         {},
         {}},
        {u"a task page's timeline"_s,
         [&] { chat.state().setTrail(WindowTrail{{Step::job(u"j1"_s)}}); },
         {},
         {u"Prepare, current, needs you"_s, u"Work, to come"_s, u"Review, to come"_s},
         {},
         {}},
        {u"a conversation's waiting card"_s,
         [&] { chat.state().setTrail(WindowTrail{{Step::talk()}}); },
         {u"Fix the date picker, Question: Which branch should the fix go to? The fix is ready."_s},
         {},
         {},
         u"dev"_s},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        c.open();
        QWidget *window = chat.window();
        ASSERT_TRUE(window);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(test::settleLayouts());
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
        ASSERT_TRUE(root);

        QStringList stops;
        QStringList names;
        QHash<QString, QString> descriptions;
        walk(root, [&](QAccessibleInterface *face) {
            const QString name = face->text(QAccessible::Name);
            names << name;
            if (face->state().focusable)
                stops << name;
            if (face->role() == QAccessible::Button)
                descriptions.insert(name, face->text(QAccessible::Description));
        });
        for (const QString &text : c.stops)
            EXPECT_TRUE(
                std::any_of(stops.cbegin(), stops.cend(), [&](const QString &stop) { return stop.contains(text); }))
                << "no focus stop reads \"" << text.toStdString() << "\" among\n"
                << stops.join(u'\n').toStdString();
        for (const QString &text : c.texts)
            EXPECT_TRUE(names.contains(text)) << "nothing reads \"" << text.toStdString() << "\" among\n"
                                              << names.join(u'\n').toStdString();
        for (const auto &[answer, does] : c.answers)
            EXPECT_TRUE(descriptions.value(answer).contains(does))
                << answer.toStdString() << " is described \"" << descriptions.value(answer).toStdString() << '"';

        if (c.climbFrom.isEmpty())
            continue;
        QWidget *answer = widgetNamed(window, c.climbFrom);
        ASSERT_TRUE(answer) << "no answer " << c.climbFrom.toStdString();
        answer->setFocus(Qt::TabFocusReason);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(answer);
        ASSERT_TRUE(face && face->state().focused);
        bool row = false;
        bool list = false;
        for (int up = 0; face && face != root && up < 64 && !list; ++up) {
            QAccessibleInterface *parent = face->parent();
            ASSERT_TRUE(parent) << said(face).toStdString() << " has no parent";
            const int at = parent->indexOfChild(face);
            EXPECT_TRUE(at >= 0 && parent->child(at) == face)
                << said(parent).toStdString() << " places " << said(face).toStdString() << " at " << at;
            row = row || parent->role() == QAccessible::ListItem;
            list = parent->role() == QAccessible::List;
            face = parent;
        }
        EXPECT_TRUE(row) << "no row on the way up";
        EXPECT_TRUE(list) << "no list on the way up";
    }
}

} // namespace
} // namespace talvo::accessibletree
