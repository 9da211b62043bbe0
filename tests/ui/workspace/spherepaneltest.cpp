// The sidebar's workspace panel as shown: its header and count, its rows as assistive
// technology and tooltips read them, the invitations' menus, folding, leaving, and a
// membership that ends it.
#include "ui/pages/workspace/spherepanel.h"

#include "core/app/chatstate.h"
#include "core/models/spherememberlistmodel.h"
#include "core/platform/privatefile.h"
#include "core/platform/reducemotion.h"
#include "core/platform/settings.h"
#include "ui/design/bones.h"
#include "ui/design/iconbutton.h"
#include "ui/design/panelrows.h"
#include "ui/pages/workspace/fieldkit.h"
#include "ui/pages/workspace/invitesheet.h"
#include "ui/pages/workspace/spherepanelrows.h"

#include "core/sphere/spherefixture.h"
#include "support/handclock.h"
#include "support/screens.h"
#include "support/testhome.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QHelpEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::FakeAnswer;
using test::SphereAnswer;
using test::waitUntil;

// Counts the mailto: links opened while it lives and keeps them from the desktop's mail program.
// The handler is called by name through the meta-object system, so `open` has to stay an invokable
// slot taking a QUrl.
class PanelMails : public QObject
{
    Q_OBJECT
public:
    PanelMails() { QDesktopServices::setUrlHandler(u"mailto"_s, this, "open"); }
    // The registration holds for the whole process, so it is given back here and does not outlast
    // the test that made it.
    ~PanelMails() override { QDesktopServices::unsetUrlHandler(u"mailto"_s); }
    int opened = 0;
public Q_SLOTS:
    void open(const QUrl &) { ++opened; }
};

// A menu's labels in their order, with "-" for a separator, so that comparing the list also
// catches an entry too many or a separator out of place.
QStringList texts(const QMenu *menu)
{
    QStringList found;
    for (const QAction *action : menu->actions())
        found.append(action->isSeparator() ? u"-"_s : action->text());
    return found;
}

// Runs a real panel against a scripted runner and a scripted workspace server. A test sets the
// answers first and calls show() after, because the panel starts reading as soon as it is shown.
class SpherePanelTest : public test::SphereFixture
{
protected:
    SpherePanelTest()
    {
        // Tests here reuse the invitation ids "a" and "b". An address file left by an earlier test
        // would put its addresses on this test's rows.
        QFile::remove(SphereModel::invitedFile());
        // The tests of leaving wait for the section to become home, which shows something only if
        // it starts elsewhere.
        state.setSection(PanelSection::sphere);
    }
    // The setting is shared by the process. Undoing it here also covers a test that an ASSERT
    // ended early.
    ~SpherePanelTest() override { ReduceMotion::shared().setOn(false); }

    // The runner leaves the workspace when asked to: after a DELETE, its membership reads none.
    void leaveOnDelete()
    {
        runner.on("DELETE", "/v1/talvid/sphere", FakeAnswer::json(200, "{}"));
        // The membership changes only when the DELETE arrives, so reads before it still find the
        // workspace joined. The newest entry of the log is the request being signalled.
        QObject::connect(&runner, &test::FakeRunner::requestReceived, &runner, [this] {
            if (runner.requests().constLast().method == "DELETE")
                answerMembership(membership({{u"state"_s, u"none"_s}}));
        });
    }

    // A joined workspace "Acme" at the fake, this Talvo its admin or a member. Its open
    // invitations change as they are made and withdrawn.
    void answerWorkspace(bool admin, const QJsonArray &members, const QByteArray &pins = "[]")
    {
        answerMembership(membership());
        // Both fields name the same owner, so `admin` decides the role in either place: with
        // false, someone else holds it.
        const QJsonObject sphere{{u"name"_s, u"Acme"_s},
                                 {u"admin_owner"_s, admin ? owner : u"someone"_s},
                                 {u"admins"_s, QJsonArray{admin ? owner : u"someone"_s}}};
        server.on("GET", "/v0.1/spheres/acme", SphereAnswer{200, QJsonDocument(sphere).toJson()}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/members",
                  SphereAnswer{200, QJsonDocument(QJsonObject{{u"members"_s, members}}).toJson()}, "directory:read");
        // Answered by a function, not a fixed body, so that a refresh after a POST or DELETE sees
        // what that request did to `open`.
        server.on(
            "GET", "/v0.1/spheres/acme/invitations",
            [this](const test::SphereRequest &) {
                QJsonArray list;
                // The label is the same for each id, so a row that reads as an address can't have
                // got it from the server: it comes from the file of invited addresses.
                for (const QString &id : std::as_const(open))
                    list.append(QJsonObject{{u"invitation_id"_s, id}, {u"label"_s, u"Team link"_s}});
                return SphereAnswer{200, QJsonDocument(QJsonObject{{u"invitations"_s, list}}).toJson()};
            },
            "admin");
        server.on(
            "POST", "/v0.1/spheres/acme/invitations",
            [this](const test::SphereRequest &) {
                // With "a" and "b" open, the next invitation made is "new2".
                const QString id = u"new"_s + QString::number(open.size());
                open.append(id);
                return SphereAnswer{200, R"({"invitation_id":")" + id.toUtf8() + R"(","secret":"s"})"};
            },
            "admin");
        // Only the two ids open at the start can be withdrawn here. `id` is captured by value,
        // since the handler runs long after the loop variable is gone.
        for (const QByteArray id : {"a", "b"})
            server.on(
                "DELETE", "/v0.1/spheres/acme/invitations/" + id,
                [this, id](const test::SphereRequest &) {
                    // Withdrawing an id that is no longer open changes nothing and still answers
                    // 200.
                    open.removeAll(QString::fromUtf8(id));
                    return SphereAnswer{200, "{}"};
                },
                "admin");
        // The pinned keys come from the runner, while the names and members come from the server.
        runner.on("GET", "/v1/talvid/sphere/pins", FakeAnswer::json(200, pins));
    }
    // One entry of the server's member list. The member's id is built from the owner, "bo" giving
    // "talvi-bo", and the name goes in unescaped so that tests can pass markup.
    static QJsonObject member(const QString &owner, const QString &name)
    {
        return {{u"talvi"_s, u"talvi-"_s + owner},
                {u"owner"_s, owner},
                {u"status"_s, u"active"_s},
                {u"card"_s, QJsonObject{{u"name"_s, name}}}};
    }

    // The panel at the sidebar panel's width, shown, until `ready`.
    std::unique_ptr<SpherePanel> show(const std::function<bool(SpherePanel &)> &ready = {})
    {
        SpherePanelModel::Parts parts;
        parts.runner = source();
        // Longer than any test runs, so the reads after the first come from something the test did
        // and not from the timer.
        parts.interval = 1h;
        parts.sleep = clock.sleep(); // "Sent" stays until the test moves the clock
        auto panel = std::make_unique<SpherePanel>(state, std::move(parts));
        panel->resize(252, 620);
        panel->show();
        QApplication::setActiveWindow(panel.get());
        // Unless the test says otherwise, ready means that the member count is shown, which takes
        // a successful read. A test whose read fails or hangs builds its own panel instead.
        const auto done = ready ? ready : [](SpherePanel &shown) { return shown.model().countShown(); };
        // Also waits out the refresh, so that answers scripted later aren't picked up by requests
        // still on their way. It is an EXPECT because an ASSERT can't be used in a function that
        // returns a value.
        EXPECT_TRUE(waitUntil([&] { return done(*panel) && !panel->model().refreshing(); }));
        // Lets queued layout work run before the test measures rows or sends events to positions
        // in them.
        QCoreApplication::processEvents();
        return panel;
    }
    // Waits until neither an action nor a refresh is under way. A timeout fails the test but
    // returns only from this helper, so the caller goes on.
    void settle(SpherePanel &panel)
    {
        ASSERT_TRUE(waitUntil([&] { return !panel.model().sphere().busy() && !panel.model().refreshing(); }));
    }
    // Finds an invitation by the text its row shows, the first one if several match. An invalid
    // index means there is none, which tests use to see that a row went. Look a row up again after
    // a refresh instead of keeping its index.
    QModelIndex invitedRow(SpherePanel &panel, const QString &title)
    {
        QAbstractItemModel *rows = panel.invitedList()->model();
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->index(row, 0).data().toString() == title)
                return rows->index(row, 0);
        return {};
    }

    // Declared in the order they depend on each other: the settings file lies in the folder, and
    // the state is built on the settings. Each test gets a folder of its own, so no stored choice
    // passes from one to the next.
    QTemporaryDir folder{test::TestHome::path() + u"/panel-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    ChatState state{settings};
    // The ids of the invitations open at the fake server, read and changed by its handlers and
    // checked by the tests.
    QStringList open{u"a"_s, u"b"_s};
    PanelMails mails;
    test::HandClock clock;
};

// Goes through one admin's panel from top to bottom. The steps build on each other: the resend at
// the end acts on the row hovered before it.
TEST_F(SpherePanelTest, ShowsTheWorkspaceItsMembersAndItsInvitations)
{
    // Gives an address to "a" only, so its row reads as that address and the row of "b" falls back
    // to the server's label. Written before the panel exists.
    writePrivateFileAtomically(R"({"a":"ann.longname@example.com"})", SphereModel::invitedFile());
    // The names carry straight apostrophes and one owner carries markup, to see how each is shown.
    // Only the pin with a "changedTo" marks a changed key; the other two members have no pin.
    answerWorkspace(true,
                    {member(u"bo"_s, u"bob's Talvo"_s), member(u"cy<b>"_s, u"Cy's Talvo"_s),
                     member(u"dee"_s, u"Dana Lee's Talvo"_s)},
                    R"([{"owner":"cy<b>","fingerprint":"k1","changedTo":"k2"}])");
    auto panel = show();
    EXPECT_EQ(panel->titleLabel()->text(), u"Acme"_s);
    EXPECT_EQ(panel->optionsButton()->accessibleName(), u"Acme options"_s);
    EXPECT_EQ(panel->optionsButton()->popupMode(), QToolButton::InstantPopup);
    // The three members listed and this Talvo itself, which has no row in the list below.
    EXPECT_EQ(panel->countLabel()->text(), u"4 members"_s);
    EXPECT_FALSE(panel->bones()->isVisible());
    EXPECT_TRUE(panel->memberList()->isVisible());
    EXPECT_EQ(panel->memberList()->height(), 3 * MemberRowDelegate::rowHeight) << "as tall as its rows";

    QAbstractItemModel *rows = panel->memberList()->model();
    QStringList spoken;
    for (int row = 0; row < rows->rowCount(); ++row)
        spoken.append(rows->index(row, 0).data(Qt::AccessibleTextRole).toString());
    // The straight apostrophes sent by the server are read out as typographic ones, and the
    // changed key is put into words, since the dot alone says nothing to a screen reader.
    EXPECT_EQ(spoken,
              (QStringList{u"bob\u2019s Talvo"_s, u"Cy\u2019s Talvo, key changed"_s, u"Dana Lee\u2019s Talvo"_s}));

    // The row tells its owner; the dot, whose key changed. Both as written.
    const QModelIndex cy = rows->index(1, 0);
    const QRect cyRow = panel->memberList()->visualRect(cy);
    EXPECT_EQ(MemberRowDelegate::toolTip(cyRow, cyRow.center(), cy), u"cy<b>"_s);
    // The same row answers differently over its dot. The sentence names the owner, "cy<b>" with a
    // capital, and not the name on the card.
    EXPECT_EQ(MemberRowDelegate::toolTip(cyRow, MemberRowDelegate::dotRect(cyRow).center(), cy),
              u"Cy<b>\u2019s key changed: compare it with them, on Home"_s);
    QHelpEvent help(QEvent::ToolTip, cyRow.center(), panel->memberList()->viewport()->mapToGlobal(cyRow.center()));
    QStyleOptionViewItem option;
    option.rect = cyRow;
    ASSERT_TRUE(panel->memberDelegate()->helpEvent(&help, panel->memberList(), option, cy));
    // QToolTip would render markup it recognises, so the delegate escapes the text that the static
    // function returned as written.
    EXPECT_EQ(QToolTip::text(), u"cy&lt;b&gt;"_s);
    // The tooltip belongs to the application, so it is hidden before the pointer steps that
    // follow.
    QToolTip::hideText();

    // The invitations: their count, and a row that shows "⋯" only under the pointer.
    ASSERT_TRUE(panel->invitedHeader()->isVisible());
    EXPECT_TRUE(panel->invitedHeader()->isChecked());
    InvitedList *invited = panel->invitedList();
    EXPECT_EQ(invited->model()->rowCount(), 2);
    const QModelIndex mailed = invitedRow(*panel, u"ann.longname@example.com"_s);
    ASSERT_TRUE(mailed.isValid());
    EXPECT_FALSE(invited->moreButton()->isVisible());
    // An item view takes its mouse events on the viewport, so the move is sent there, in the
    // viewport's coordinates. No real pointer is involved.
    QMouseEvent move(QEvent::MouseMove, invited->visualRect(mailed).center(), invited->visualRect(mailed).center(),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(invited->viewport(), &move);
    ASSERT_TRUE(invited->moreButton()->isVisible());
    EXPECT_EQ(invited->moreButton()->accessibleName(), u"More for ann.longname@example.com"_s);

    // Resent: the new invitation carries the address, and shows "Sent" while hovered.
    invited->moreButton()->click();
    ASSERT_TRUE(invited->menu());
    EXPECT_EQ(texts(invited->menu()), (QStringList{u"Resend invite"_s, u"Cancel invite"_s}));
    invited->menu()->actions().constFirst()->trigger();
    // The address is marked as sent while other requests of the resend may still run, so settle()
    // follows before the rows are looked at.
    ASSERT_TRUE(waitUntil([&] { return panel->model().sentTo().has_value(); }));
    settle(*panel);
    const QModelIndex sent = invitedRow(*panel, u"ann.longname@example.com"_s);
    ASSERT_TRUE(sent.isValid());
    // Still marked after the refresh, because the test's own clock, which nothing here moves,
    // decides when "Sent" ends.
    EXPECT_TRUE(sent.data(SphereInvitationListModel::SentRole).toBool());
    EXPECT_EQ(mails.opened, 1);
    // Moving to the other row must take the button along, with its accessible name changed to
    // match.
    const QModelIndex link = invitedRow(*panel, u"Team link"_s);
    QMouseEvent onLink(QEvent::MouseMove, invited->visualRect(link).center(), invited->visualRect(link).center(),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(invited->viewport(), &onLink);
    EXPECT_EQ(invited->moreButton()->accessibleName(), u"More for Team link"_s);
    test::saveScreen(panel.get(), u"sphere-panel"_s);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(invited->viewport(), &leave);
    EXPECT_FALSE(invited->moreButton()->isVisible());
}

// Opens each row's menu by pointer and by three keys and expects the same entries each time. Only
// the invitation whose address is in the file can be sent again.
TEST_F(SpherePanelTest, EachInvitationMenuOffersResendOnlyWithAnAddress)
{
    writePrivateFileAtomically(R"({"a":"a@x.org"})", SphereModel::invitedFile());
    answerWorkspace(true, {});
    auto panel = show();
    InvitedList *invited = panel->invitedList();
    struct Case
    {
        QString title;
        QStringList items;
    } cases[] = {{u"a@x.org"_s, {u"Resend invite"_s, u"Cancel invite"_s}}, {u"Team link"_s, {u"Cancel invite"_s}}};
    for (const Case &c : cases) {
        const QModelIndex row = invitedRow(*panel, c.title);
        ASSERT_TRUE(row.isValid()) << c.title.toStdString();
        const QPoint at = invited->visualRect(row).center();
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(invited->viewport(), &move);
        invited->moreButton()->click();
        ASSERT_TRUE(invited->menu());
        EXPECT_EQ(texts(invited->menu()), c.items) << "by pointer: " << c.title.toStdString();
        invited->menu()->close();
        // The keys act on the current row, so it is set before each press.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Menu}) {
            invited->setCurrentIndex(row);
            QTest::keyClick(invited, key);
            ASSERT_TRUE(invited->menu());
            EXPECT_EQ(texts(invited->menu()), c.items) << "by key: " << c.title.toStdString();
            invited->menu()->close();
        }
    }
    // "Cancel invite" withdraws the row it was opened for.
    invited->openMenu(invitedRow(*panel, u"Team link"_s), QPoint());
    // For a row without an address this is the only entry. The position given to openMenu()
    // doesn't matter to the test.
    invited->menu()->actions().constLast()->trigger();
    ASSERT_TRUE(waitUntil([&] { return !invitedRow(*panel, u"Team link"_s).isValid(); }));
    settle(*panel);
    // Checked at the fake server, so the withdrawal did reach it and the row wasn't merely hidden.
    EXPECT_EQ(open, QStringList{u"a"_s});

    // Its two ways out: the invite sheet over the panel's model, and the knowledge page.
    panel->inviteRow()->click();
    ASSERT_TRUE(panel->inviteSheet());
    EXPECT_TRUE(panel->model().inviting());
    panel->inviteSheet()->closeButton()->click();
    EXPECT_FALSE(panel->model().inviting());
    // The model stops inviting at once, but the sheet object goes only when the event loop deletes
    // it.
    ASSERT_TRUE(waitUntil([&] { return !panel->inviteSheet(); }));
    panel->knowledgeRow()->click();
    EXPECT_EQ(state.trail(), (WindowTrail{{WindowStep::knowledge(u"Acme"_s, true)}}));
}

// A closed sheet waits for its deferred deletion; the panel may go first, and the sheet's end
// must then reach nothing of the panel (a sanitized run sees it).
TEST_F(SpherePanelTest, GoesBeforeTheSheetItClosed)
{
    answerWorkspace(true, {});
    auto panel = show();
    panel->inviteRow()->click();
    // A QPointer turns null when the sheet is destroyed, so the test can ask whether it still
    // exists without touching a dead object.
    QPointer<InviteSheet> sheet = panel->inviteSheet();
    ASSERT_TRUE(sheet);
    sheet->closeButton()->click();
    // No event loop has run since the click, so the deletion it asked for is still pending.
    ASSERT_TRUE(sheet) << "still waiting to be deleted";
    EXPECT_FALSE(sheet->isVisible());
    panel.reset();
    EXPECT_FALSE(sheet) << "it goes with the panel";
}

// A sheet takes the click that lands in it, whatever window was active: the invite sheet's
// Email field takes the focus and the address, and the invitation goes.
TEST_F(SpherePanelTest, TheInviteSheetTakesAClickWhateverWindowWasActive)
{
    answerWorkspace(true, {});
    auto panel = show();
    panel->inviteRow()->click();
    QPointer<InviteSheet> sheet = panel->inviteSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // The sheet's window can be exposed before its Email field is shown, so that is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return sheet->findChild<EmailTags *>()->isVisible(); }));
    // Another window takes the activation first. The check that the sheet isn't active keeps the
    // test from passing without its premise.
    QWidget other;
    other.resize(160, 90);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_NE(QApplication::activeWindow(), sheet.data());

    // Through the sheet's window, as the window system delivers a click.
    QPointer<QLineEdit> field = sheet->findChild<EmailTags *>()->field();
    // Sent to the window and not to the widget, so Qt itself has to find the field under the
    // point. That is why the position is mapped into the sheet's coordinates.
    QTest::mouseClick(sheet->windowHandle(), Qt::LeftButton, {}, field->mapTo(sheet.data(), field->rect().center()));
    // The click activates the sheet's window, and the focus comes with it; then what that queued runs.
    ASSERT_TRUE(waitUntil([&] { return !field || field->hasFocus(); }));
    test::spinFor(0ms);
    ASSERT_TRUE(sheet) << "the sheet went";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(panel->inviteSheet(), sheet.data());
    EXPECT_TRUE(panel->model().inviting());
    EXPECT_TRUE(field->hasFocus());
    // The comma finishes the address, which is what enables the send button.
    QTest::keyClicks(field, u"dee@acme.example,"_s);
    ASSERT_TRUE(sheet->sendButton()->isEnabled());
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    // Searches the whole log, as other requests may arrive around the invitation.
    EXPECT_TRUE(waitUntil([&] {
        return std::any_of(server.requests().cbegin(), server.requests().cend(), [](const test::SphereRequest &r) {
            return r.method == "POST" && r.target == "/v0.1/spheres/acme/invitations";
        });
    })) << "the invitation was asked for";
}

TEST_F(SpherePanelTest, FoldingHidesTheWholeSection)
{
    // Without motion the header's arrow is at its final angle right after the click, so the test
    // can read it without waiting.
    ReduceMotion::shared().setOn(true);
    // A plain member alone in the workspace. The fake still holds two open invitations, and the
    // panel must not show them.
    answerWorkspace(false, {});
    auto panel = show();
    EXPECT_TRUE(panel->justYouLabel()->isVisible());
    EXPECT_FALSE(panel->invitedHeader()->isVisible()) << "no Invited header without invitations";
    test::saveScreen(panel.get(), u"sphere-panel-just-you"_s);

    // Set on the model directly, so the problem label shows without a failing request. Folding
    // must hide it too, and unfolding must bring it back.
    panel->model().sphere().setProblem(u"The Talvosphere didn't answer."_s);
    EXPECT_TRUE(panel->problemLabel()->isVisible());
    SectionHeader *header = panel->membersHeader();
    header->click();
    EXPECT_TRUE(panel->model().folded());
    EXPECT_FALSE(panel->membersBody()->isVisible());
    EXPECT_FALSE(panel->justYouLabel()->isVisible());
    EXPECT_FALSE(panel->problemLabel()->isVisible());
    EXPECT_EQ(header->accessibleDescription(), u"Folded"_s);
    EXPECT_EQ(header->turn(), -90);
    test::saveScreen(panel.get(), u"sphere-panel-folded"_s);
    header->click();
    EXPECT_TRUE(panel->problemLabel()->isVisible());
    EXPECT_EQ(header->accessibleDescription(), u"Open"_s);
    EXPECT_EQ(header->turn(), 0);
}

TEST_F(SpherePanelTest, PlaceholdersUntilTheFirstAnswerThenOnlyItsProblem)
{
    // Holds the runner's answer back until the loading state has been checked and its picture
    // taken, so no timing decides what the picture shows.
    bool shot = false;
    runner.on("GET", "/v1/talvid/sphere",
              FakeAnswer::json(503, R"({"error":"the engine isn't running"})").delayUntil([&] { return shot; }));
    // Built by hand, since show() would wait for a count that never comes here.
    SpherePanelModel::Parts parts;
    parts.runner = source();
    parts.interval = 1h;
    SpherePanel panel(state, std::move(parts));
    panel.resize(252, 420);
    panel.show();
    EXPECT_TRUE(panel.bones()->isVisible());
    // The label is drawn with a transparent colour instead of being hidden, so nothing moves when
    // the count arrives.
    EXPECT_EQ(panel.countLabel()->palette().color(QPalette::WindowText).alpha(), 0) << "keeps its room, unseen";
    test::saveScreen(&panel, u"sphere-panel-loading"_s);
    shot = true;
    // Loaded means that the first answer came, whether it was good or, as here, a 503.
    ASSERT_TRUE(waitUntil([&] { return panel.model().loaded(); }));
    EXPECT_FALSE(panel.bones()->isVisible());
    EXPECT_FALSE(panel.justYouLabel()->isVisible()) << "nobody knows who else is in it";
    EXPECT_EQ(panel.problemLabel()->text(), u"the engine isn't running"_s) << "the runner's own words";
    EXPECT_TRUE(panel.problemLabel()->isVisible());
    EXPECT_EQ(panel.countLabel()->palette().color(QPalette::WindowText).alpha(), 0);
    test::saveScreen(&panel, u"sphere-panel-problem"_s);
}

TEST_F(SpherePanelTest, LeavingOrBeingRemovedSendsTheSidebarHomeOnce)
{
    answerWorkspace(false, {member(u"bo"_s, u"Bo's Talvo"_s)});
    runner.on("DELETE", "/v1/talvid/sphere", FakeAnswer::json(200, "{}"));
    // A member who leaves is taken off the server's list as well as out of the runner, so both
    // places need an answer.
    server.on("DELETE", "/v0.1/spheres/acme/members/talvi-" + owner.toUtf8(), SphereAnswer{200, "{}"},
              "directory:read");
    auto panel = show();
    // popup() returns at once, where exec() would hold the test until the menu closed.
    panel->optionsMenu()->popup(QPoint());
    QAction *leave = panel->optionsMenu()->actions().constLast();
    EXPECT_EQ(leave->text(), u"Leave Acme"_s);
    panel->optionsMenu()->close();
    leave->trigger();
    QMessageBox *box = panel->leaveBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), u"Leave Acme?"_s);
    QPushButton *confirm = nullptr;
    // The confirming button is found by its text, as its place in the box depends on the
    // platform's button order.
    for (QAbstractButton *button : box->buttons())
        if (button->text() == u"Leave"_s)
            confirm = qobject_cast<QPushButton *>(button);
    ASSERT_TRUE(confirm);
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return state.section() == PanelSection::home; }));
    EXPECT_EQ(state.sphereChanged(), 1);
    settle(*panel);

    // A refresh that finds this Talvo removed does the same, once.
    state.setSection(PanelSection::sphere);
    answerMembership(membership(QJsonObject{{u"state"_s, u"revoked"_s}}));
    SpherePanelModel::Parts parts;
    parts.runner = source();
    // Short enough for several refreshes within the test, each of which finds the same revoked
    // membership.
    parts.interval = 10ms;
    SpherePanel removed(state, std::move(parts));
    removed.show();
    ASSERT_TRUE(waitUntil([&] { return state.section() == PanelSection::home; }));
    // Another refresh would be due within the interval: timers fire in the order they fall due,
    // and what it asked is there before a later request is answered.
    ASSERT_TRUE(test::passTimer(20ms));
    ASSERT_TRUE(runner.passLaterRequest());
    test::spinFor(0ms);
    // One from leaving and one from being removed, however often the removal was read.
    EXPECT_EQ(state.sphereChanged(), 2);
}

// A name wider than the panel ends in an ellipsis, never cut mid-letter; the whole name stays
// what assistive technology and the tooltip read.
TEST_F(SpherePanelTest, ALongNameEndsInAnEllipsis)
{
    answerWorkspace(true, {});
    const QString name = u"Walk Lab Twelve and Friends of the Lab"_s;
    // Replaces only the answer with the name; the other routes from answerWorkspace() stay.
    const QJsonObject sphere{{u"name"_s, name}, {u"admins"_s, QJsonArray{owner}}};
    server.on("GET", "/v0.1/spheres/acme", SphereAnswer{200, QJsonDocument(sphere).toJson()}, "directory:read");
    auto panel = show();
    QLabel *title = panel->titleLabel();
    ASSERT_TRUE(title->text().endsWith(u'\u2026')) << title->text().toStdString();
    EXPECT_TRUE(name.startsWith(title->text().chopped(1)));
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
    EXPECT_EQ(title->accessibleName(), name);
    EXPECT_EQ(title->toolTip(), name);
    test::saveScreen(panel.get(), u"sphere-panel-long-name"_s);

    panel->resize(1200, panel->height()); // room for the whole name
    ASSERT_TRUE(waitUntil([&] { return title->text() == name; }));
    // The tooltip is there only while the name is cut; once all of it shows, it would repeat the
    // title.
    EXPECT_TRUE(title->toolTip().isEmpty());
}

// The workspace is gone at its server (deleted there while its answer never came): an admin,
// who has no Leave, is offered the way out, which leaves it at the runner and sends the
// sidebar home. The server is asked nothing more.
TEST_F(SpherePanelTest, AnAdminGetsOutOfAWorkspaceThatIsGone)
{
    answerWorkspace(true, {});
    leaveOnDelete();
    auto panel = show();
    ASSERT_TRUE(panel->model().sphere().admin());
    EXPECT_FALSE(texts(panel->optionsMenu()).contains(u"Leave Acme"_s));

    // Only the token request is refused. The workspace's own route would still answer 200, so it
    // is this refusal that makes it gone.
    server.on("POST", "/v0.1/oauth/token",
              SphereAnswer{400, R"({"error":"invalid_grant","error_description":"no such Talvosphere"})"});
    panel->hide();
    panel->show(); // read again
    // Waits for the refresh to end too, so that the count of server requests taken below is final.
    ASSERT_TRUE(waitUntil([&] { return panel->model().sphere().gone() && !panel->model().refreshing(); }));
    EXPECT_EQ(panel->problemLabel()->text(),
              u"Acme is gone from its Talvosphere server. Remove it from this computer to join or create another."_s);
    panel->optionsMenu()->popup(QPoint());
    QAction *out = panel->optionsMenu()->actions().constLast();
    EXPECT_EQ(out->text(), u"Remove Acme from this computer"_s);
    panel->optionsMenu()->close();
    test::saveScreen(panel.get(), u"sphere-panel-gone"_s);
    out->trigger();
    QMessageBox *box = panel->leaveBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), u"Remove Acme from this computer?"_s);
    QPushButton *confirm = nullptr;
    for (QAbstractButton *button : box->buttons())
        if (button->text() == u"Remove"_s)
            confirm = qobject_cast<QPushButton *>(button);
    ASSERT_TRUE(confirm);
    // Taken just before confirming, so any request to the server during the removal shows up as a
    // difference.
    const qsizetype asked = server.requests().size();
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return state.section() == PanelSection::home; }));
    EXPECT_EQ(state.sphereChanged(), 1);
    // The DELETE is followed by another read of the membership, so the DELETE itself isn't the
    // last request.
    EXPECT_EQ(runner.requests().constLast().method, "GET") << "read again after the runner let go";
    EXPECT_TRUE(std::any_of(runner.requests().cbegin(), runner.requests().cend(),
                            [](const test::RecordedRequest &r) { return r.method == "DELETE"; }));
    EXPECT_EQ(server.requests().size(), asked) << "nothing asked of the server";
    settle(*panel);
}

// Only the server's own word makes the workspace gone, also after a delete that got no answer:
// a server that can't answer now says nothing of it. Once gone, nothing that could only fail is
// offered, and its removal from this computer anywhere ends the panel at once.
TEST_F(SpherePanelTest, OnlyItsServersWordMakesItGoneAndItsRemovalEndsThePanelAtOnce)
{
    answerWorkspace(true, {});
    leaveOnDelete();
    auto panel = show();
    ASSERT_TRUE(panel->inviteRow()->isVisible());
    ASSERT_TRUE(panel->invitedHeader()->isVisible());
    const QString goneSentence =
        u"Acme is gone from its Talvosphere server. Remove it from this computer to join or create another."_s;
    // Showing the panel again makes it read again, which stands in for the timer that is set to an
    // hour.
    const auto readAgain = [&] {
        panel->hide();
        panel->show();
        settle(*panel);
    };

    // The workspace page deletes it; no answer comes.
    SphereModel page(source());
    test::awaitTask(page.refresh());
    server.on("DELETE", "/v0.1/spheres/acme", SphereAnswer::none(), "admin");
    EXPECT_NE(test::failureOf(page.deleteSphere()), u"ok"_s);
    // An error that says the server is busy and a connection without an answer are both silent on
    // whether the workspace exists, so neither may offer its removal.
    for (const SphereAnswer &failing : {SphereAnswer{503, R"({"error":"unavailable"})"}, SphereAnswer::none()}) {
        server.on("GET", "/v0.1/spheres/acme", failing, "directory:read");
        readAgain();
        EXPECT_FALSE(panel->model().sphere().gone());
        EXPECT_NE(panel->problemLabel()->text(), goneSentence);
        panel->optionsMenu()->popup(QPoint());
        EXPECT_FALSE(texts(panel->optionsMenu()).contains(u"Remove Acme from this computer"_s));
        panel->optionsMenu()->close();
    }

    // A 404 that names the workspace as not found is the server's own word, unlike the two
    // failures above.
    server.on("GET", "/v0.1/spheres/acme",
              SphereAnswer{404, R"({"error":{"code":"not_found","message":"no such sphere"}})"}, "directory:read");
    readAgain();
    ASSERT_TRUE(panel->model().sphere().gone());
    EXPECT_EQ(panel->problemLabel()->text(), goneSentence);
    EXPECT_FALSE(panel->inviteRow()->isVisible()) << "no invitation into a workspace that is gone";
    EXPECT_FALSE(panel->invitedHeader()->isVisible()) << "no invitation of it left to cancel";

    // Removed from this computer on the workspace page: the panel goes with it, not a refresh later.
    EXPECT_NE(test::failureOf(page.refresh()), u"ok"_s);
    ASSERT_TRUE(page.gone());
    test::awaitTask(page.leaveGone());
    // The panel's timer is an hour away, so going home can only follow from the page's removal.
    EXPECT_TRUE(waitUntil([&] { return state.section() == PanelSection::home; }));
    settle(*panel);
}

// Until a read of the workspace says who this Talvo is in it, the panel offers no Leave: an
// admin who pressed it would be taken out.
TEST_F(SpherePanelTest, UntilTheWorkspaceIsReadLeaveIsNotOffered)
{
    answerWorkspace(true, {});
    const QJsonObject sphere{{u"name"_s, u"Acme"_s}, {u"admins"_s, QJsonArray{owner}}};
    // The answer is put off for ten minutes, so for the whole test the workspace is joined but the
    // role in it is unknown.
    server.on("GET", "/v0.1/spheres/acme", SphereAnswer{200, QJsonDocument(sphere).toJson(), {}, 10min},
              "directory:read");
    SpherePanelModel::Parts parts;
    parts.runner = source();
    SpherePanel panel(state, std::move(parts));
    panel.show();
    // Waits for the request to arrive, which shows that the membership was read and the panel
    // stands between the two answers.
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(server.requests().cbegin(), server.requests().cend(),
                           [](const test::SphereRequest &r) { return r.target == "/v0.1/spheres/acme"; });
    })) << "the workspace's read is on its way";
    ASSERT_TRUE(panel.model().sphere().isJoined());
    panel.optionsMenu()->popup(QPoint());
    EXPECT_FALSE(texts(panel.optionsMenu()).contains(u"Leave Acme"_s));
    panel.optionsMenu()->close();
    EXPECT_FALSE(panel.inviteRow()->isVisible());
}

} // namespace
} // namespace talvo

#include "spherepaneltest.moc"
