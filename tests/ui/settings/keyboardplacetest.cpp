// Where the keyboard's focus stands after a control of the connectors page went away under it
// (disabled while its action runs, moved to the other group, its question or sheet closed), in
// a window whose first control stands before the page, as the sidebar's does: on the page,
// never on that first control.
#include "core/feed/feedstore.h"
#include "core/feed/followedrunner.h"
#include "core/platform/settings.h"
#include "core/settings/connectorspage.h"
#include "core/settings/githubsigninflow.h"
#include "core/settings/plexumsigninflow.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/focusname.h"
#include "support/testhome.h"
#include "support/urlcatcher.h"
#include "ui/settings/connectorrow.h"
#include "ui/settings/connectorssettingsview.h"
#include "ui/settings/connectorssigninsheets.h"
#include "ui/settings/githubsigninsheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The starting point for each case: Lens can be connected and Radar disconnected.
const QByteArray twoPlugins = R"([{"id":"lens","name":"Lens","kinds":["context"],"enabled":false,"state":"ready"},)"
                              R"({"id":"radar","name":"Radar","kinds":["agent-mcp"],"enabled":true,"state":"ready"}])";
// What the runner lists after either plug-in case. Both states are swapped at once, so one list
// serves the connecting of Lens as well as the disconnecting of Radar.
const QByteArray twoPluginsSwapped =
    R"([{"id":"lens","name":"Lens","kinds":["context"],"enabled":true,"state":"ready"},)"
    R"({"id":"radar","name":"Radar","kinds":["agent-mcp"],"enabled":false,"state":"ready"}])";

using test::focusName;

// The window lives for the whole test while page() replaces the page in it, so several cases can
// run in one window. The members are public because the cases and closeGitHubSheet() reach them
// from outside the class.
class KeyboardPlace : public testing::Test
{
public:
    KeyboardPlace()
    {
        settings.setValue(QString::fromLatin1(ConnectorsPage::everythingKey), true);
        source.setURL(runner.base().toString());
        source.setToken(u"t0k"_s);
        runner.on("GET", "/v1/talvid/plugins", test::FakeAnswer::json(200, twoPlugins));
        runner.on("GET", "/v1/connections", test::FakeAnswer::json(200, "[]"));
        runner.on("GET", "/v1/plexum",
                  test::FakeAnswer::json(200, R"({"connected":true,"url":"https://team.plexum.example/mcp"})"));
        runner.on("GET", "/v1/github", test::FakeAnswer::json(200, R"({"gh":true,"signedIn":false})"));
        // The store says live and local before a page exists, so each page made later starts from
        // a connected runner.
        store.edit(FeedArea::runner, [](FeedState &state) {
            state.runner.connection = RunnerConnection::live();
            state.runner.local = true;
        });
        // The window's first control stands before the page, as the sidebar does.
        auto *row = new QHBoxLayout(&window);
        // Both widgets were made without a parent; adding them to the layout hands them to the
        // window, which deletes them.
        row->addWidget(first);
        row->addWidget(pages, 1);
        window.resize(800, 1100);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The view must go before the model it was built on. Left to the window it would go after it,
    // because model is declared later than window and is therefore destroyed sooner.
    ~KeyboardPlace() override
    {
        delete view;
        model.reset();
    }

    // The page made afresh, as each showing of the settings page makes it.
    ConnectorsSettingsView &page()
    {
        // Runs before the model is replaced below, since the old view still refers to the old
        // model. On the first call view is null and the delete does nothing.
        delete view;
        ConnectorsPage::Parts parts{source, store, settings};
        parts.placeName = [] { return u"This computer"_s; };
        // Drops a status that was asked for before the source's runner changed, as a page replaced
        // between two cases may still have had a question open.
        parts.setPlexum = [this](PlexumStatus status, qint64 askedAt) {
            if (askedAt == source.runnerChanges())
                store.edit(FeedArea::notices, [&](FeedState &state) { state.notices.plexum = status; });
        };
        parts.disconnect = [](QString, Runner) -> QCoro::Task<> { co_return; };
        model = std::make_unique<ConnectorsPage>(std::move(parts));
        view = new ConnectorsSettingsView(*model);
        // The sign-ins as the application wires them, their sheets over the page.
        auto *gitHub = new GitHubSignInFlow(*model, {}, view);
        auto *plexum = new PlexumSignInFlow(*model, {}, view);
        new ConnectorsSignInSheets(view, *plexum, *gitHub);
        ConnectorsPage::SignIns signIns;
        // The lambda keeps a bare pointer to the flow, which is a child of the view. That holds
        // because page() and the destructor delete the view and then drop the model with its
        // sign-ins, with no key pressed in between.
        signIns.signInGitHub = [gitHub](Runner runner, QString key) {
            gitHub->beginGitHubSignIn(std::move(runner), std::move(key));
        };
        model->setSignIns(std::move(signIns));
        pages->addWidget(view);
        pages->setCurrentWidget(view);
        // Waits for the rows that the cases look up and use without a null check, and for the
        // Plexum status, which comes with an answer of its own.
        EXPECT_TRUE(test::waitUntil([&] {
            return view->row(u"plugin-radar"_s) && view->row(u"plexum"_s) && view->row(u"github"_s)
                && store.state().notices.plexum.has_value();
        }));
        // A null receiver means the layout requests of all widgets, so the rows have their places
        // before a test presses a key or clicks at a position.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return *view;
    }

    // The window in front again once `closed`, as the desktop brings it back.
    void comeBack(const std::function<bool()> &closed)
    {
        // An ASSERT that fails here leaves just this function; the caller goes on and then fails
        // at its own wait for the outcome.
        ASSERT_TRUE(test::waitUntil(closed));
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Goes the keyboard's way, with Shift+F10 on the row. It returns nothing because ASSERT and
    // FAIL need a void function.
    static void chooseFromMenu(ConnectorRow &row, const QString &item)
    {
        row.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&row, Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_NE(row.menu(), nullptr);
        for (QAction *action : row.menu()->actions())
            if (action->text() == item) {
                // The popup is closed before the action runs, so that a question opened by the
                // action does not come up while the menu still holds the keyboard.
                row.menu()->close();
                action->trigger();
                return;
            }
        FAIL() << "no " << item.toStdString();
    }

    QTemporaryDir home{test::TestHome::path() + u"/keyboardplace-XXXXXX"_s};
    Settings settings{home.filePath(u"settings.conf"_s)};
    test::FakeRunner runner;
    test::UrlCatcher browser{u"https"_s}; // GitHub's device page
    FeedStore store;
    FollowedRunner source{store};
    QWidget window;
    // Stands before the page in the Tab order, so it is where Qt's focus could end up when a
    // control of the page goes.
    QPushButton *first = new QPushButton(u"Home"_s);
    QStackedWidget *pages = new QStackedWidget;
    std::unique_ptr<ConnectorsPage> model;
    // A plain pointer, because the stacked widget becomes the parent once the view is added.
    // Deleting the view by hand is still allowed: a deleted child leaves its parent's list.
    ConnectorsSettingsView *view = nullptr;
};

// Sign In… pressed from the keyboard opens the GitHub sheet, which Escape closes. With
// `frontFirst` the desktop brings the sheet to the front as it opens, while the page still
// waits for the sign-in's start to end.
void closeGitHubSheet(KeyboardPlace &f, ConnectorsSettingsView &view, bool frontFirst)
{
    f.runner.on("POST", "/v1/github/sign-in",
                test::FakeAnswer::json(
                    200, R"({"url":"https://github.com/login/device","userCode":"WDJB-MJHT","expiresAt":"x"})"));
    // Closing the sheet gives the sign-in up with this DELETE, and the cases wait for it as the
    // sign that the closing went through.
    f.runner.on("DELETE", "/v1/github/sign-in", test::FakeAnswer::json(200, "{}"));
    if (frontFirst) {
        auto *flow = view.findChild<GitHubSignInFlow *>();
        ASSERT_NE(flow, nullptr);
        // The view is the context object, so the connection ends with this page and does not act
        // on the page of the next case.
        QObject::connect(flow, &GitHubSignInFlow::gitHubSignInChanged, &view, [&view] {
            if (auto *sheet = view.window()->findChild<GitHubSignInSheet *>(); sheet && sheet->isVisible())
                QApplication::setActiveWindow(sheet);
        });
    }
    QPushButton *signIn = view.row(u"github"_s)->inlineButton();
    ASSERT_NE(signIn, nullptr);
    signIn->setFocus(Qt::TabFocusReason);
    QTest::keyClick(signIn, Qt::Key_Space);
    GitHubSignInSheet *sheet = nullptr;
    // The lambda also fills in sheet, which is used after the wait. With frontFirst it waits for
    // the enabled button too, so that Escape comes after the sign-in's start has ended behind a
    // sheet already in front.
    ASSERT_TRUE(test::waitUntil([&] {
        sheet = view.window()->findChild<GitHubSignInSheet *>();
        return sheet && sheet->isActiveWindow() && (!frontFirst || signIn->isEnabled());
    }));
    // Closing may delete the sheet or just hide it, and the guarded pointer makes both count as
    // closed.
    QPointer<GitHubSignInSheet> closing = sheet;
    QTest::keyClick(sheet, Qt::Key_Escape);
    f.comeBack([&] { return !closing || !closing->isVisible(); });
}

// Each action is started from the keyboard on its control; once the runner answered and the
// page shows the outcome, the focus is on the page, where the control was, and shows there.
TEST_F(KeyboardPlace, TheFocusStaysOnTheConnectorsPageWhenItsControlGoes)
{
    // act presses the keys, and ended tells when the outcome shows on the page. They are kept
    // apart so that the loop can wait between them and then make the same check of the focus for
    // each case.
    struct Case
    {
        const char *name;
        std::function<void(KeyboardPlace &, ConnectorsSettingsView &)> act;
        std::function<bool(KeyboardPlace &, ConnectorsSettingsView &)> ended;
    };
    const QList<Case> cases{
        {"a plug-in's Connect…",
         [](KeyboardPlace &f, ConnectorsSettingsView &view) {
             f.runner.on("PUT", "/v1/talvid/plugins/lens",
                         test::FakeAnswer::json(
                             200, R"({"id":"lens","name":"Lens","kinds":["context"],"enabled":true,"state":"ready"})"));
             // The list is changed along with the PUT, so that a reload after the action agrees
             // with it and does not turn Lens off again.
             f.runner.on("GET", "/v1/talvid/plugins", test::FakeAnswer::json(200, twoPluginsSwapped));
             QPushButton *connect = view.row(u"plugin-lens"_s)->inlineButton();
             ASSERT_NE(connect, nullptr);
             connect->setFocus(Qt::TabFocusReason);
             QTest::keyClick(connect, Qt::Key_Space);
         },
         [](KeyboardPlace &f, ConnectorsSettingsView &view) {
             return f.runner.count("PUT", "/v1/talvid/plugins/lens") == 1
                 && view.row(u"plugin-lens"_s)->connector().state == Connector::State::connected;
         }},
        {"a failed GitHub Sign In…",
         [](KeyboardPlace &f, ConnectorsSettingsView &view) {
             f.runner.on("POST", "/v1/github/sign-in", test::FakeAnswer::json(500, R"({"error":"No."})"));
             QPushButton *signIn = view.row(u"github"_s)->inlineButton();
             ASSERT_NE(signIn, nullptr);
             signIn->setFocus(Qt::TabFocusReason);
             QTest::keyClick(signIn, Qt::Key_Space);
         },
         [](KeyboardPlace &f, ConnectorsSettingsView &view) {
             // After a failure the row keeps its button, so the outcome here is that the button is
             // enabled again, not that the row moves.
             return f.runner.count("POST", "/v1/github/sign-in") == 1 && view.row(u"github"_s)->inlineButton()
                 && view.row(u"github"_s)->inlineButton()->isEnabled();
         }},
        {"the GitHub sheet closing",
         [](KeyboardPlace &f, ConnectorsSettingsView &view) { closeGitHubSheet(f, view, false); },
         [](KeyboardPlace &f, ConnectorsSettingsView &) {
             return f.runner.count("DELETE", "/v1/github/sign-in") == 1;
         }},
        {"the GitHub sheet in front before its Sign In… is back",
         [](KeyboardPlace &f, ConnectorsSettingsView &view) { closeGitHubSheet(f, view, true); },
         [](KeyboardPlace &f, ConnectorsSettingsView &) {
             return f.runner.count("DELETE", "/v1/github/sign-in") == 1;
         }},
        {"a plug-in's Disconnect through its question",
         [](KeyboardPlace &f, ConnectorsSettingsView &view) {
             f.runner.on(
                 "PUT", "/v1/talvid/plugins/radar",
                 test::FakeAnswer::json(
                     200, R"({"id":"radar","name":"Radar","kinds":["agent-mcp"],"enabled":false,"state":"ready"})"));
             f.runner.on("GET", "/v1/talvid/plugins", test::FakeAnswer::json(200, twoPluginsSwapped));
             chooseFromMenu(*view.row(u"plugin-radar"_s), u"Disconnect"_s);
             ASSERT_TRUE(test::waitUntil([&] { return view.question() && view.question()->isActiveWindow(); }));
             QPointer<QMessageBox> question = view.question();
             QAbstractButton *disconnect = nullptr;
             // The box has other buttons too, so the one to press is found by its text; if none
             // matches, the pointer stays null and the ASSERT stops the case.
             for (QAbstractButton *button : question->buttons())
                 disconnect = button->text() == u"Disconnect"_s ? button : disconnect;
             ASSERT_NE(disconnect, nullptr);
             disconnect->setFocus(Qt::TabFocusReason);
             QTest::keyClick(disconnect, Qt::Key_Space);
             f.comeBack([&] { return !question || !question->isVisible(); });
         },
         [](KeyboardPlace &f, ConnectorsSettingsView &view) {
             return f.runner.count("PUT", "/v1/talvid/plugins/radar") == 1
                 && view.row(u"plugin-radar"_s)->connector().state != Connector::State::connected;
         }},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // An earlier case may have left the swapped list in place. Without this, Lens would
        // already be connected and have no Connect… button for the next page.
        runner.on("GET", "/v1/talvid/plugins", test::FakeAnswer::json(200, twoPlugins));
        runner.on("GET", "/v1/plexum",
                  test::FakeAnswer::json(200, R"({"connected":true,"url":"https://team.plexum.example/mcp"})"));
        ConnectorsSettingsView &view = page();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        each.act(*this, view);
        ASSERT_TRUE(test::waitUntil([&] { return each.ended(*this, view); }));
        // A stop of the page: where the control stood, or its nearest neighbour.
        EXPECT_TRUE(test::waitUntil([&] {
            // The focus may come back some turns after the outcome, hence the wait. isAncestorOf()
            // is false for the view itself, so the focus must be on something inside the page, and
            // that must be a Tab stop; the Home button fails the first of these.
            const QWidget *focused = QApplication::focusWidget();
            return window.isActiveWindow() && focused && view.isAncestorOf(focused)
                && (focused->focusPolicy() & Qt::TabFocus);
        })) << focusName(QApplication::focusWidget()).toStdString();
    }
}

// The page's words, the removal question's too, are selected by the mouse: a click neither
// makes them a Tab stop nor stands a caret in them, so nothing on the page looks like a place
// to type after the question closes.
TEST_F(KeyboardPlace, TheWordsOfThePageAndItsQuestionTakeNoCaret)
{
    ConnectorsSettingsView &view = page();
    chooseFromMenu(*view.row(u"plexum"_s), u"Disconnect…"_s);
    ASSERT_TRUE(test::waitUntil([&] { return view.question() != nullptr; }));
    QMessageBox *question = view.question();
    ASSERT_TRUE(QTest::qWaitForWindowActive(question));
    QList<QLabel *> words = question->findChildren<QLabel *>();
    // The row's labels are looked at together with the question's. While the question is in front
    // they get the check of the focus policy, and their clicks follow once it has closed.
    words += view.row(u"plexum"_s)->findChildren<QLabel *>();
    int selectable = 0;
    for (QLabel *label : std::as_const(words)) {
        // Hidden and empty labels draw no words, and a label that the mouse cannot select gets no
        // caret from a click, so neither would tell anything.
        if (!label->isVisible() || label->text().isEmpty()
            || !(label->textInteractionFlags() & Qt::TextSelectableByMouse))
            continue;
        SCOPED_TRACE(label->text().toStdString());
        ++selectable;
        EXPECT_FALSE(label->focusPolicy() & Qt::TabFocus);
        if (!label->window()->isActiveWindow())
            continue; // the page's, under the question: looked at below
        // A caret is drawn into the label, so a picture from before and after the click differs if
        // one appears. The click falls 2 pixels from the left edge at half the height, where the
        // words begin.
        const QImage before = label->grab().toImage();
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, label->height() / 2));
        EXPECT_EQ(label->grab().toImage(), before) << "a caret stands in the words";
    }
    // Makes sure that the loop did not pass by skipping everything.
    EXPECT_GE(selectable, 3);
    QPointer<QMessageBox> closing = question;
    question->reject();
    comeBack([&] { return !closing || !closing->isVisible(); });
    for (QLabel *label : view.row(u"plexum"_s)->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        const QImage before = label->grab().toImage();
        // The right button may open the row's menu, which is closed again so that the window is
        // back in front before the second picture is taken.
        QTest::mouseClick(label, Qt::RightButton, {}, QPoint(2, label->height() / 2));
        if (QMenu *menu = view.row(u"plexum"_s)->menu())
            menu->close();
        ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
        EXPECT_EQ(label->grab().toImage(), before) << "a caret stands in the row's words";
    }
}

} // namespace
} // namespace talvo
