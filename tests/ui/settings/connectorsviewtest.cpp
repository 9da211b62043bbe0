// The connectors page over a fake runner: rows kept by connector, plain runner text, the
// keyboard, the busy count and the search field's outline.
#include "core/feed/feedstore.h"
#include "core/feed/followedrunner.h"
#include "core/platform/settings.h"
#include "core/settings/connectorspage.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/layouts.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/settings/connectorrow.h"
#include "ui/settings/connectorssettingsview.h"
#include "ui/settings/searchfield.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setgroup.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Lens is off, Inbox Feed is on but failed, and Radar is on and ready. The tests look the rows up
// as plugin- and the id, and the first test counts three rows from this list, so an entry added
// here also changes its 9 + 3 + 2.
const QByteArray plugins =
    R"([{"id":"lens","name":"Lens","version":"0.4","kinds":["context","agent-mcp"],"enabled":false,"state":"ready"},)"
    R"({"id":"inbox","name":"Inbox Feed","kinds":["events"],"enabled":true,"state":"failed","lastError":"The feed is down."},)"
    R"({"id":"radar","name":"Radar","kinds":["agent-mcp"],"enabled":true,"state":"ready"}])";
// The first entry's name and secret contain tags, which lets the plain text test tell a string
// shown as it is from one read as rich text. A row's id is connection- and the name unchanged,
// tags included.
const QByteArray connections =
    R"([{"name":"<b>x</b>","mcp":"https://mcp.x.example/sse","secret":"<i>s</i>","secretSaved":true},)"
    R"({"name":"Linear","api":"https://api.linear.example","secret":"LINEAR_KEY","secretSaved":false}])";
// Connected to Plexum, but failing: "Reconnect" in the row, "Disconnect…" in its menu.
const QByteArray failingPlexum =
    R"({"connected":true,"url":"https://team.plexum.example/mcp","error":"Plexum refused the token."})";

// The fixture sets up the runner's answers and the store but makes no page. A test calls page()
// itself, so it can first replace an answer that the opening load should find, as the tests with
// their own Plexum status or plug-in list do.
class ConnectorsView : public testing::Test
{
protected:
    ConnectorsView()
    {
        settings.setValue(QString::fromLatin1(ConnectorsPage::everythingKey), true);
        source.setURL(runner.base().toString());
        source.setToken(u"t0k"_s);
        runner.on("GET", "/v1/talvid/plugins", test::FakeAnswer::json(200, plugins));
        runner.on("GET", "/v1/connections", test::FakeAnswer::json(200, connections));
        runner.on("GET", "/v1/github", test::FakeAnswer::json(200, R"({"gh":true,"signedIn":false})"));
        runner.on("GET", "/v1/plexum", test::FakeAnswer::json(200, failingPlexum));
        // The connection state is written straight into the store instead of being reached by
        // connecting; source was built on the same store.
        store.edit(FeedArea::runner, [](FeedState &state) {
            state.runner.connection = RunnerConnection::live();
            state.runner.local = true;
        });
    }

    // The view is built on the model and goes first. The model goes next, while the source, the
    // store and the settings it was built from are still there.
    ~ConnectorsView() override
    {
        view.reset();
        model.reset();
    }

    // Returns once the window is active, the Plexum status has arrived and the layouts have
    // settled, so that a test can send keys and compare positions at once. Call it once in a test:
    // model is assigned before view, so a second call would destroy the model under the old view.
    ConnectorsSettingsView &page()
    {
        ConnectorsPage::Parts parts{source, store, settings};
        parts.placeName = [] { return u"This computer"_s; };
        // A status is kept only if askedAt still equals the source's current value. Asked at 3 and
        // answered when the source stands at 4, it is dropped, so a late answer cannot overwrite
        // what belongs to a newer runner.
        parts.setPlexum = [this](PlexumStatus status, qint64 askedAt) {
            if (askedAt == source.runnerChanges())
                store.edit(FeedArea::notices, [&](FeedState &state) { state.notices.plexum = status; });
        };
        // Ends at once and does nothing, so an action that goes through this part finishes without
        // a request to the runner.
        parts.disconnect = [](QString, Runner) -> QCoro::Task<> { co_return; };
        model = std::make_unique<ConnectorsPage>(std::move(parts));
        view = std::make_unique<ConnectorsSettingsView>(*model);
        view->resize(540, 1100);
        view->show();
        // Qt gives the keyboard focus to a widget of the active window; without this,
        // focusWidget() could be null and the tests that press keys would have nowhere to send
        // them.
        QApplication::setActiveWindow(view.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        // The Plexum status stands for the first load here. A test that depends on other rows
        // waits for them itself, as the one with repeated ids does.
        EXPECT_TRUE(test::waitUntil([&] { return store.state().notices.plexum.has_value(); }));
        EXPECT_TRUE(test::settleLayouts()); // the layout and the Tab order after it
        return *view;
    }

    // The names of the rows that show, group by group.
    QStringList shownNames() const
    {
        QStringList names;
        for (SetGroup *group : {&view->connectedGroup(), &view->availableGroup()}) {
            // isVisibleTo() goes by what is hidden between the widget and the view, so a row
            // counts as shown even if it lies outside the visible part of the window. A hidden
            // group is skipped with its rows.
            if (!group->isVisibleTo(view.get()))
                continue;
            for (ConnectorRow *row : group->findChildren<ConnectorRow *>())
                if (row->isVisibleTo(view.get()))
                    names.append(row->connector().name);
        }
        return names;
    }

    // Takes in hidden rows as well as shown ones. The pointers are guarded: a deleted row turns
    // null in a list taken earlier, and a row made in its place has another address, so comparing
    // two lists finds either change.
    QList<QPointer<ConnectorRow>> rows() const
    {
        QList<QPointer<ConnectorRow>> found;
        for (ConnectorRow *row : view->findChildren<ConnectorRow *>())
            found.append(row);
        return found;
    }

    // The order of these members matters: settings needs the folder's path and source needs the
    // store, and destruction runs from the bottom up, so the folder is removed last.
    QTemporaryDir folder{test::TestHome::path() + u"/connectorsview-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::FakeRunner runner;
    FeedStore store;
    FollowedRunner source{store};
    std::unique_ptr<ConnectorsPage> model;
    std::unique_ptr<ConnectorsSettingsView> view;
};

// Searching has to hide and show the existing rows, not make them again, or a row would lose its
// focus or open menu as the user types. The rows are therefore compared after every single key,
// not just at the end of a step.
TEST_F(ConnectorsView, ASearchKeystrokeMakesAndDeletesNoRow)
{
    ConnectorsSettingsView &shown = page();
    const QList<QPointer<ConnectorRow>> before = rows();
    ASSERT_EQ(before.size(), 9 + 3 + 2) << "the fixed rows, three plug-ins, two connections";
    QLineEdit &field = shown.search().edit();
    field.setFocus();

    // The keys add up in one field. After lin comes a blank and notes, which matches nothing; six
    // backspaces take those six characters off and leave lin, and three more empty the field. The
    // last expected list is read here, before any key, so clearing the search must bring back the
    // names and their order.
    const struct
    {
        QString keys;
        QStringList shown;
    } steps[] = {
        {u"lin"_s, {u"Linear"_s}},
        {u" notes"_s, {}},
        {u"\b\b\b\b\b\b"_s, {u"Linear"_s}},
        {u"\b\b\b"_s, shownNames()},
    };
    for (const auto &step : steps) {
        for (const QChar key : step.keys) {
            // The \b in a step's string stands for the Backspace key and is sent as that key, not
            // typed as a character.
            if (key == u'\b')
                QTest::keyClick(&field, Qt::Key_Backspace);
            else
                QTest::keyClicks(&field, QString(key));
            const QList<QPointer<ConnectorRow>> now = rows();
            ASSERT_EQ(now, before) << "a keystroke made or deleted a row: " << field.text().toStdString();
        }
        EXPECT_EQ(shownNames(), step.shown) << field.text().toStdString();
    }
    for (const QPointer<ConnectorRow> &row : before)
        EXPECT_FALSE(row.isNull());

    // The field is empty again at this point. The query has eight characters, two blanks, zoomx
    // and one blank: the line quotes the five in the middle, while the model keeps all eight.
    QTest::keyClicks(&field, u"  zoomx "_s);
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_FALSE(shown.connectedGroup().isVisibleTo(&shown));
    EXPECT_FALSE(shown.availableGroup().isVisibleTo(&shown));
    EXPECT_TRUE(shown.nothingLine().isVisibleTo(&shown));
    EXPECT_EQ(shown.nothingLine().text(), u"No connector matches “zoomx”"_s);
    EXPECT_EQ(model->query(), u"  zoomx "_s) << "the query itself is not trimmed";
}

// Follows one connection whose name and secret contain tags through the row's label, its tooltip
// and the question box. Each could take such text for rich text, and then the tags would vanish
// and the words change their look.
TEST_F(ConnectorsView, RunnerTextShowsAsItIsInTheRowItsHelpAndTheQuestion)
{
    ConnectorsSettingsView &shown = page();
    ConnectorRow *row = shown.row(u"connection-<b>x</b>"_s);
    ASSERT_NE(row, nullptr);
    const QList<QLabel *> labels = row->findChildren<QLabel *>();
    // text() gives back the string as it was set, whatever the label's format, so finding the name
    // proves nothing about how it is drawn. The format is checked separately below.
    const auto named = std::find_if(labels.cbegin(), labels.cend(),
                                    [](const QLabel *label) { return label->text() == u"<b>x</b>"_s; });
    ASSERT_NE(named, labels.cend());
    EXPECT_EQ((*named)->textFormat(), Qt::PlainText);
    // The tooltip is rich text itself, for the sake of its pre-wrap paragraph, so the secret must
    // be escaped inside it: the angle brackets arrive as entities and show as brackets again.
    EXPECT_EQ(row->toolTip(),
              u"<p style='white-space:pre-wrap'>The vault secret &lt;i&gt;s&lt;/i&gt;, as "
              "Authorization: Bearer</p>"_s);

    // A connected row keeps its buttons in its menu.
    EXPECT_EQ(row->inlineButton(), nullptr);
    // openMenu() takes a position on the screen, hence the mapping from the row's own coordinates.
    row->openMenu(row->mapToGlobal(QPoint(10, 10)));
    ASSERT_NE(row->menu(), nullptr);
    ASSERT_EQ(row->menu()->actions().size(), 1);
    row->menu()->actions().at(0)->trigger();
    // The question does not have to be up when trigger() returns, so the test waits for it before
    // reading its labels.
    ASSERT_TRUE(test::waitUntil([&] { return shown.question() != nullptr; }));
    QMessageBox *question = shown.question();
    QStringList texts;
    for (const QLabel *label : question->findChildren<QLabel *>()) {
        // The box may hold labels of its own, so just those that carry the connector's name are
        // held to plain text.
        if (label->text().contains(u"<b>x</b>"_s)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(u"Disconnect <b>x</b>?"_s)) << texts.join(u" | "_s).toStdString();
    // The question is answered before the test ends, and the wait lets the action behind it finish
    // while the model still exists.
    question->reject();
    ASSERT_TRUE(test::waitUntil([&] { return !model->confirming(); }));
}

TEST_F(ConnectorsView, TabReachesEachRowsButtonAndTheMenuKeyOpensItsMenu)
{
    ConnectorsSettingsView &shown = page();
    QList<QWidget *> expected;
    for (SetGroup *group : {&shown.connectedGroup(), &shown.availableGroup()})
        for (ConnectorRow *row : group->findChildren<ConnectorRow *>()) {
            // A row gives one stop at most: its inline button if it has one, otherwise the row
            // itself if it takes Tab. A row with neither is not expected to be reached.
            if (QPushButton *button = row->inlineButton())
                expected.append(button);
            else if (row->focusPolicy() & Qt::TabFocus)
                expected.append(row); // its menu is reached through the row itself
        }
    // findChildren() follows the order of the child objects, which need not be the order on
    // screen. Sorting by the top edge in the page's coordinates gives the order a reader sees, and
    // the stable sort leaves equal heights as they were.
    std::stable_sort(expected.begin(), expected.end(), [&](QWidget *a, QWidget *b) {
        return a->mapTo(&shown, QPoint()).y() < b->mapTo(&shown, QPoint()).y();
    });
    // Without a lower bound, an empty list would make the loop below press nothing and the
    // comparison pass.
    ASSERT_GE(expected.size(), 6);

    shown.search().edit().setFocus(Qt::TabFocusReason);
    QList<QWidget *> reached;
    // The key goes to whatever has the focus, so each press continues from the last stop. The
    // presses equal the expected stops, so one stop too many shifts the rest and the comparison
    // fails.
    for (qsizetype step = 0; step < expected.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, expected);

    ConnectorRow *plexum = shown.row(u"plexum"_s);
    ASSERT_NE(plexum, nullptr);
    QPushButton *reconnect = plexum->inlineButton();
    ASSERT_NE(reconnect, nullptr);
    EXPECT_EQ(reconnect->text(), u"Reconnect"_s);
    reconnect->setFocus(Qt::TabFocusReason);
    // The key is pressed on the button inside the row, yet the menu has to open on the row.
    QTest::keyClick(reconnect, Qt::Key_Menu);
    ASSERT_NE(plexum->menu(), nullptr);
    QStringList items;
    for (const QAction *item : plexum->menu()->actions())
        items.append(item->text());
    EXPECT_EQ(items, QStringList{u"Disconnect…"_s});
    plexum->menu()->close();
    // A closed menu is no longer reported by the row, so null here means closed and a later check
    // for a menu cannot be met by an old one.
    EXPECT_EQ(plexum->menu(), nullptr);

    // Shift+F10 on a row without a button of its own.
    ConnectorRow *radar = shown.row(u"plugin-radar"_s);
    ASSERT_NE(radar, nullptr);
    ASSERT_EQ(radar->inlineButton(), nullptr);
    radar->setFocus(Qt::TabFocusReason);
    QTest::keyClick(radar, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(radar->menu(), nullptr);
    EXPECT_EQ(radar->menu()->actions().at(0)->text(), u"Disconnect"_s);
    radar->menu()->close();
}

TEST_F(ConnectorsView, ButtonsSayWhatTheyActOnAndWaitForEveryAction)
{
    // Has to stand before page(), whose first load reads it; the fixture's failing Plexum would
    // give the button the text Reconnect.
    runner.on("GET", "/v1/plexum", test::FakeAnswer::json(200, R"({"connected":false})"));
    ConnectorsSettingsView &shown = page();
    ConnectorRow *plexum = shown.row(u"plexum"_s);
    ASSERT_NE(plexum, nullptr);
    QPushButton *connect = plexum->inlineButton();
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->text(), u"Connect…"_s);
    EXPECT_EQ(connect->accessibleName(), u"Connect Plexum"_s);
    EXPECT_EQ(shown.row(u"claude"_s)->inlineButton()->accessibleName(), u"Connect Claude"_s);

    // Two actions under way: the buttons wait for both.
    model->beginAction();
    model->beginAction();
    EXPECT_FALSE(connect->isEnabled());
    // The actions are counted, not flagged: two begun and one ended leaves one under way, so the
    // button stays disabled until the second endAction().
    model->endAction();
    EXPECT_FALSE(connect->isEnabled());
    ConnectorRow *lens = shown.row(u"plugin-lens"_s);
    lens->openMenu(lens->mapToGlobal(QPoint(4, 4))); // no other buttons: no menu
    EXPECT_EQ(lens->menu(), nullptr);
    ConnectorRow *radar = shown.row(u"plugin-radar"_s);
    radar->openMenu(radar->mapToGlobal(QPoint(4, 4)));
    ASSERT_NE(radar->menu(), nullptr);
    // The menu was opened with one action still under way, so its item starts out disabled. The
    // same open menu must then follow the last endAction() without being opened again.
    EXPECT_FALSE(radar->menu()->actions().at(0)->isEnabled());
    model->endAction();
    EXPECT_TRUE(connect->isEnabled());
    EXPECT_TRUE(radar->menu()->actions().at(0)->isEnabled());
    radar->menu()->close();
}

// Connect… pressed from the keys: while every button waits and once the row has moved to
// Connected, the keys stay with it, never on the search field or another row's control.
TEST_F(ConnectorsView, AnActionFromTheKeysKeepsTheFocusByItsRow)
{
    // Just the PUT is answered anew. The plug-in list still says that Lens is off, so the row's
    // move to Connected cannot come from reading that list again.
    runner.on("PUT", "/v1/talvid/plugins/lens",
              test::FakeAnswer::json(200,
                                     R"({"id":"lens","name":"Lens","kinds":["context","agent-mcp"],)"
                                     R"("enabled":true,"state":"ready"})"));
    ConnectorsSettingsView &shown = page();
    QPushButton *connect = shown.row(u"plugin-lens"_s)->inlineButton();
    ASSERT_EQ(connect->text(), u"Connect…"_s);
    connect->setFocus(Qt::TabFocusReason);
    QTest::keyClick(connect, Qt::Key_Space);
    // Disabling the pressed button makes Qt move the focus on. The cards of both groups count as
    // home, as do the row and anything inside it. The row is looked up by id at each call, so no
    // pointer from before the move is used.
    const auto focusIsHome = [&] {
        const QWidget *focused = QApplication::focusWidget();
        return focused
            && (focused == &shown.connectedGroup().card() || focused == &shown.availableGroup().card()
                || shown.row(u"plugin-lens"_s)->isAncestorOf(focused) || focused == shown.row(u"plugin-lens"_s));
    };
    EXPECT_TRUE(focusIsHome()) << "while it runs, on " << QApplication::focusWidget();
    ASSERT_TRUE(test::waitUntil(
        [&] { return !model->isBusy() && shown.connectedGroup().isAncestorOf(shown.row(u"plugin-lens"_s)); }));
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::sendPostedEvents(); // the focus follows a removed control two turns later
    ConnectorRow *lens = shown.row(u"plugin-lens"_s);
    // At the end the row itself must have the focus, not a card or a control in the row, and it
    // must show the ring, since the action was started from the keys.
    EXPECT_EQ(QApplication::focusWidget(), lens) << "once connected, on " << QApplication::focusWidget() << ' '
                                                 << QApplication::focusWidget()->accessibleName().toStdString();
    EXPECT_TRUE(lens->showsFocusRing());
}

TEST_F(ConnectorsView, ARepeatedIdIsOneRowThatMovesBetweenTheGroups)
{
    const QByteArray lensOn = R"({"id":"lens","name":"Lens","kinds":["context"],"enabled":true,"state":"ready"})";
    const QByteArray lensOff = R"({"id":"lens","name":"Lens","kinds":["context"],"enabled":false,"state":"ready"})";
    const QByteArray saved = R"({"name":"Linear","api":"https://api.linear.example","secret":"K","secretSaved":true})";
    const QByteArray unsaved =
        R"({"name":"Linear","api":"https://api.linear.example","secret":"K","secretSaved":false})";
    // Joins the objects into a JSON array, so two items a and b become [a,b] in the order given,
    // and that order decides which of a repeated id comes first.
    const auto list = [](std::initializer_list<QByteArray> items) {
        return '[' + QByteArrayList(items).join(',') + ']';
    };
    // Each answer's first of a repeat is the row; a later answer drops it and the row moves.
    const struct
    {
        QByteArray plugins;
        QByteArray connections;
        // The group where both rows belong, decided by the first of each pair: on before off means
        // Connected, off before on means Available.
        bool connected;
    } answers[] = {
        {list({lensOn, lensOff}), list({saved, unsaved}), true},
        {list({lensOff}), list({unsaved}), false},
        {list({lensOff, lensOn}), list({unsaved, saved}), false},
        {list({lensOn, lensOff}), list({saved, unsaved}), true},
    };
    // page() already loads the first answer, so the first round reloads the same state and must
    // move nothing. The second takes both rows to Available, the third leaves them there although
    // the later copy is on, and the fourth brings them back.
    runner.on("GET", "/v1/talvid/plugins", test::FakeAnswer::json(200, answers[0].plugins));
    runner.on("GET", "/v1/connections", test::FakeAnswer::json(200, answers[0].connections));
    ConnectorsSettingsView &shown = page();
    ASSERT_TRUE(test::waitUntil([&] { return shown.row(u"plugin-lens"_s) && shown.row(u"connection-Linear"_s); }));
    // Held through all the rounds: a row that was deleted and made again instead of moved would
    // leave a null here.
    const QPointer<ConnectorRow> lens = shown.row(u"plugin-lens"_s);
    const QPointer<ConnectorRow> linear = shown.row(u"connection-Linear"_s);
    for (const auto &answer : answers) {
        runner.on("GET", "/v1/talvid/plugins", test::FakeAnswer::json(200, answer.plugins));
        runner.on("GET", "/v1/connections", test::FakeAnswer::json(200, answer.connections));
        // Coming back on screen reloads over the rows; a reconnect would first take the
        // runner's rows away, and with them the rows held here.
        QSignalSpy landed(model.get(), &ConnectorsPage::changed);
        // The spy is already listening, so a change that arrives during show() is counted too.
        shown.hide();
        shown.show();
        ASSERT_TRUE(test::waitUntil([&] { return !landed.isEmpty(); })) << answer.plugins.toStdString();
        SetGroup &group = answer.connected ? shown.connectedGroup() : shown.availableGroup();
        ASSERT_FALSE(lens.isNull());
        ASSERT_FALSE(linear.isNull());
        EXPECT_EQ(lens->parentWidget(), &group.card()) << answer.plugins.toStdString();
        EXPECT_EQ(linear->parentWidget(), &group.card()) << answer.connections.toStdString();
        for (const QPointer<ConnectorRow> &row : {lens, linear}) {
            // The sum over both cards must be 1: a row left behind in its old group would give 2,
            // and a row lost on the way 0.
            EXPECT_EQ(shown.connectedGroup().card().rows().count(row.data())
                          + shown.availableGroup().card().rows().count(row.data()),
                      1)
                << row->connector().id.toStdString();
        }
        EXPECT_EQ(shown.row(u"plugin-lens"_s), lens.data());
        EXPECT_EQ(shown.row(u"connection-Linear"_s), linear.data());
    }
}

TEST_F(ConnectorsView, Screens)
{
    ConnectorsSettingsView &shown = page();
    model->setProblem(u"plugin-lens"_s, u"Lens needs its index: run talvid index first."_s);
    // Set after page(), so the first load had its connections and the failure comes with the
    // reload that the reconnect below brings.
    runner.on("GET", "/v1/connections", test::FakeAnswer::json(500, R"({"error":"The vault is locked."})"));
    // The action stays open through the first two pictures, which therefore show the controls
    // while they wait; the searched one is taken after endAction().
    model->beginAction();
    // The problems of a load come with the next one: the stream reconnects.
    store.edit(FeedArea::runner, [](FeedState &state) { state.runner.connection = RunnerConnection::connecting(); });
    test::saveScreen(&shown, u"settings-connectors-waiting"_s);
    store.edit(FeedArea::runner, [](FeedState &state) { state.runner.connection = RunnerConnection::live(); });
    ASSERT_TRUE(test::waitUntil([&] { return !shown.headerProblems().isEmpty(); }));
    // The words after the colon are the error text from the body of the 500.
    EXPECT_EQ(shown.headerProblems(),
              QStringList{u"Couldn't read the connections on this computer: The vault is locked."_s});
    test::saveScreen(&shown, u"settings-connectors"_s);
    model->endAction();
    QTest::keyClicks(&shown.search().edit(), u"in"_s);
    test::saveScreen(&shown, u"settings-connectors-searched"_s);
}

TEST(SearchFieldLook, FaintOnlyOnceHoverAndFocusHaveBothEnded)
{
    QWidget window;
    // A second place for the focus, so that the field can lose it while the window stays active.
    // Both widgets belong to the window, which deletes them.
    auto *other = new QLineEdit(&window);
    auto *field = new SearchField(u"Search connectors"_s, &window);
    field->move(0, 40);
    field->resize(300, 40);
    window.resize(320, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    EXPECT_EQ(field->height(), 40);
    EXPECT_EQ(field->edit().placeholderText(), u"Search connectors"_s);
    EXPECT_EQ(field->edit().accessibleName(), u"Search connectors"_s);

    const auto hover = [&](bool in) {
        QEvent event(in ? QEvent::Enter : QEvent::Leave);
        if (in) {
            // The field lies at y 40 in the window, so the point (5, 5) inside it is (5, 45)
            // there. Entering needs a QEnterEvent, the class Qt uses for that type, while leaving
            // is a plain QEvent.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 45), QPointF(5, 45));
            QApplication::sendEvent(field, &enter);
        } else {
            QApplication::sendEvent(field, &event);
        }
    };
    // The steps go through neither, hover alone, both, focus alone, both again, hover alone and
    // neither, so each of the two is seen to keep the field bright by itself.
    EXPECT_FALSE(field->isBright());
    hover(true);
    EXPECT_TRUE(field->isBright());
    field->edit().setFocus(Qt::TabFocusReason);
    hover(false);
    EXPECT_TRUE(field->isBright()) << "faint while it still holds the focus";
    hover(true);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(field->isBright()) << "faint while the pointer is still over it";
    hover(false);
    EXPECT_FALSE(field->isBright());

    // Typed text, blanks included, reaches the owner unchanged, at once.
    QStringList heard;
    QObject::connect(field, &SearchField::edited, [&](const QString &text) { heard.append(text); });
    field->edit().setFocus();
    QTest::keyClicks(&field->edit(), u" a"_s);
    // Two keys give two signals, each with the whole text so far and not just the new character.
    EXPECT_EQ(heard, QStringList({u" "_s, u" a"_s}));
}

} // namespace
} // namespace talvo
