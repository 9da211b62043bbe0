// The workspace settings page as shown: its states, its dialogs, its rows' keyboard menus and
// the outside names it shows literally.
#include "ui/pages/workspace/spheresettingsview.h"
#include "core/models/spherememberlistmodel.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/sphere/hostown.h"
#include "core/sphere/openedinvite.h"
#include "core/sphere/spherelogo.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/textblock.h"
#include "ui/pages/workspace/spheredialogs.h"
#include "ui/settings/setbuttonstyle.h"
#include "ui/settings/setfield.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"

#include "core/sphere/spherefixture.h"
#include "support/awaittask.h"
#include "support/layouts.h"
#include "support/screens.h"
#include "support/seededsphere.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using namespace std::chrono_literals;
using Group = SphereSettingsModel::Group;
using test::FakeAnswer;
using test::SphereAnswer;
using test::waitUntil;

// Shows the real settings page against a scripted runner and server, with the browser, the picture
// chooser and the create sheet replaced. It works on the shared settings and the stored logo, so
// both are cleared before and after each test.
class SphereSettingsViewTest : public test::SphereFixture
{
protected:
    SphereSettingsViewTest()
        : host(Settings::shared(), *QGuiApplication::clipboard(), systemSecretStore())
    {
        Settings::shared().remove(u"sphereServer"_s);
        SphereTile::removeLogo();
    }
    ~SphereSettingsViewTest() override
    {
        // Cleared again on the way out, since later tests in the same process would otherwise
        // start with this one's server and picture.
        Settings::shared().remove(u"sphereServer"_s);
        SphereTile::removeLogo();
    }

    // The page in a window of the settings pane's width, shown, its first refresh answered.
    std::unique_ptr<SphereSettingsView> show(std::shared_ptr<SphereModel> seeded = {}, bool answered = true)
    {
        SphereSettingsModel::Parts parts;
        // A seeded model already has its state, so its page gets a source without a runner. This
        // has to come before the next line, which moves `seeded` away and would leave it empty for
        // the test here.
        parts.runner = seeded ? SphereModel::RunnerSource([] { return std::optional<Runner>(); }) : source();
        parts.sphere = std::move(seeded);
        // The page keeps using these two members of the fixture, so a view must not outlive it.
        // The tests hold their views in locals, which go first.
        parts.opened = &opened;
        parts.host = &host;
        // No page is opened. The answer is read from `browser` at each call, so a test can have
        // the browser refuse.
        parts.openURL = [this](const QUrl &) { return browser; };
        // Keeps the timed refresh out of the tests, which ask for further reads themselves.
        parts.interval = 1h;
        auto view = std::make_unique<SphereSettingsView>(
            std::move(parts), nullptr, [](QWidget *, std::function<void(QImage)>) {},
            [this](QWidget *parent, SphereModel::RunnerSource, std::function<void()>, std::function<void()>) {
                ++sheets;
                return new QDialog(parent);
            });
        view->resize(640, 900);
        view->show();
        QApplication::setActiveWindow(view.get());
        // A test that looks at the page while its first read is still under way passes false and
        // does its own waiting.
        if (answered) {
            EXPECT_TRUE(waitUntil([&] { return !view->model().refreshing(); }));
        }
        return view;
    }
    // To be called after an action that sends requests and before checking its result. On a
    // timeout the failure is recorded, but the calling test carries on.
    void settle(SphereSettingsView &view)
    {
        ASSERT_TRUE(waitUntil([&] { return !view.model().sphere().busy() && !view.model().refreshing(); }));
    }
    void screen(SphereSettingsView &view, const QString &name)
    {
        // Makes the window as tall as the page needs at 640, so the picture shows all of it. A
        // widget whose height doesn't depend on its width reports no positive value, and then the
        // size hint decides.
        view.resize(640, view.heightForWidth(640) > 0 ? view.heightForWidth(640) : view.sizeHint().height());
        test::saveScreen(&view, name);
    }
    // Scripts a joined workspace with its members, pins and invitations. A test may call it again
    // midway, as the new answers replace the old and the next read gets them.
    void answerWorkspace(bool admin, const QJsonArray &members, const QByteArray &pins = "[]",
                         const QByteArray &invitations = R"({"invitations":[]})")
    {
        answerMembership(membership());
        // "bo" is among the admins in either case, so a member list with "bo" in it has a second
        // admin whose role can be taken away.
        const QJsonObject sphere{{u"name"_s, u"Acme"_s},
                                 {u"admin_owner"_s, admin ? owner : u"someone"_s},
                                 {u"admins"_s, QJsonArray{admin ? owner : u"someone"_s, u"bo"_s}}};
        server.on("GET", "/v0.1/spheres/acme", SphereAnswer{200, QJsonDocument(sphere).toJson()}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/members",
                  SphereAnswer{200, QJsonDocument(QJsonObject{{u"members"_s, members}}).toJson()}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, invitations}, "admin");
        runner.on("GET", "/v1/talvid/sphere/pins", FakeAnswer::json(200, pins));
    }
    static QJsonObject member(const QString &owner, const QString &name)
    {
        return {{u"talvi"_s, u"talvi-"_s + owner},
                {u"owner"_s, owner},
                {u"status"_s, u"active"_s},
                {u"card"_s, QJsonObject{{u"name"_s, name}}}};
    }
    // Whether the button draws `title`, as the settings button style draws it, and nothing else.
    static bool drawsTitle(QPushButton &button, const QString &title)
    {
        // Compares pixels: the button as it renders itself against the title painted by the
        // settings style alone. A doubled "&" or a leftover shortcut underline would make the two
        // images differ.
        QImage drawn(button.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // Leaves out the window background, which the expected image doesn't have either.
        button.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage expected(button.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        SetButtonStyle::Look look;
        look.enabled = button.isEnabled();
        SetButtonStyle::paint(&painter, button.rect(), title, button.font(), look);
        painter.end();
        // The size is compared too, so a button that measures its escaped text, with "&&", fails
        // even if it draws the title correctly.
        return drawn == expected && button.sizeHint() == SetButtonStyle::sizeFor(title, button.font());
    }
    // Finds a button by its object name. A name that doesn't exist gives null, and most callers
    // use the result without checking.
    static QPushButton *button(const QWidget &view, const char *name)
    {
        return view.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // The groups in the order of the list below, whatever their place on the page. isVisibleTo()
    // asks about the group within the view, so the result doesn't depend on the window being on
    // screen.
    QList<Group> visibleGroups(const SphereSettingsView &view) const
    {
        QList<Group> shown;
        for (const Group group :
             {Group::unavailable, Group::removed, Group::invite, Group::join, Group::create, Group::hostOwn,
              Group::server, Group::namePicture, Group::members, Group::deleteSphere, Group::leave})
            if (view.group(group)->isVisibleTo(&view))
                shown.append(group);
        return shown;
    }

    OpenedInvite opened;
    HostOwn host;
    int sheets = 0;
    bool browser = true; // whether a browser takes the pages opened
};

// Takes a Talvo without a workspace through two links: one to an unknown server, which needs the
// tick, and one to the configured server, which doesn't.
TEST_F(SphereSettingsViewTest, NotJoinedStates)
{
    answerMembership(membership(QJsonObject{{u"state"_s, u"none"_s}, {u"sphere"_s, QJsonValue()}}));
    auto view = show();
    EXPECT_EQ(visibleGroups(*view), (QList<Group>{Group::join, Group::create, Group::hostOwn, Group::server}));
    EXPECT_FALSE(button(*view, "open")->isEnabled());
    EXPECT_FALSE(button(*view, "create")->isEnabled()) << "no server is set";
    EXPECT_FALSE(button(*view, "check")->isEnabled());
    EXPECT_EQ(view->pastedField()->edit().accessibleName(), u"Invite link"_s);
    screen(*view, u"sphere-settings-not-joined"_s);

    // A link to a server Talvo doesn't know: the warning and its tick.
    QTest::keyClicks(&view->pastedField()->edit(),
                     u"https://sphere.test/join#sphere=acme&id=i1&secret=s&name=A%26J%20%3Cb%3Ex%3C%2Fb%3E&by=Ann"_s);
    EXPECT_TRUE(button(*view, "open")->isEnabled());
    QTest::mouseClick(button(*view, "open"), Qt::LeftButton);
    settle(*view);
    EXPECT_EQ(visibleGroups(*view), (QList<Group>{Group::invite, Group::server}));
    EXPECT_EQ(view->group(Group::invite)->findChild<SetHeading *>()->text(), u"Join A&J <b>x</b>"_s);
    // A button takes a single "&" as the mark of a shortcut, so the text holds two where one is to
    // be drawn.
    EXPECT_EQ(button(*view, "join")->text(), u"Join A&&J <b>x</b>"_s) << "an outside name's & is no shortcut";
    EXPECT_TRUE(drawsTitle(*button(*view, "join"), u"Join A&J <b>x</b>"_s)) << "its & drawn once";
    EXPECT_EQ(button(*view, "join")->accessibleName(), u"Join A&J <b>x</b>"_s);
    EXPECT_FALSE(button(*view, "join")->isEnabled());
    ASSERT_TRUE(view->trustBox()->isVisibleTo(view.get()));
    EXPECT_EQ(view->trustBox()->text(), u"I trust sphere.test"_s);
    screen(*view, u"sphere-settings-invite-warning"_s);
    // A check box reacts to a click on its mark or its text only. The widget may be wider than
    // both, so the click goes near the left edge and not to the centre.
    QTest::mouseClick(view->trustBox(), Qt::LeftButton, {}, QPoint(8, view->trustBox()->height() / 2));
    EXPECT_TRUE(view->model().trusted());
    settle(*view);
    EXPECT_TRUE(button(*view, "join")->isEnabled());

    // The configured server's link, with a domain and what its server says.
    QTest::mouseClick(button(*view, "notNow"), Qt::LeftButton);
    // The link's server is now the one configured, so the same kind of link opens without the
    // warning.
    Settings::shared().setValue(u"sphereServer"_s, u"https://sphere.test"_s);
    server.on("POST", "/v0.1/spheres/acme/invitations/i1/preview",
              SphereAnswer{200, R"({"name":"Acme","member_count":4,"domain":"acme.example"})"});
    view->pastedField()->setText(u"https://sphere.test/join#sphere=acme&id=i1&secret=s&name=Acme&by=Ann"_s);
    // Setting the text from code is not an edit by the user, so the test sends the signal that
    // typing would have sent.
    Q_EMIT view->pastedField()->edited(view->pastedField()->text());
    QTest::mouseClick(button(*view, "open"), Qt::LeftButton);
    settle(*view);
    EXPECT_FALSE(view->trustBox()->isVisibleTo(view.get()));
    EXPECT_TRUE(button(*view, "join")->isEnabled());
    screen(*view, u"sphere-settings-invite-card"_s);
}

// One action, one read of the workspace at its server: a join from the page's card, then a
// teammate's new key accepted in the compare dialog.
TEST_F(SphereSettingsViewTest, EachActionReadsTheWorkspaceOnce)
{
    // With the link's server configured, no tick stands between opening the link and joining.
    Settings::shared().setValue(u"sphereServer"_s, u"https://sphere.test"_s);
    answerMembership(membership(QJsonObject{{u"state"_s, u"none"_s}, {u"sphere"_s, QJsonValue()}}));
    runner.on("POST", "/v1/talvid/sphere/key", FakeAnswer::json(200, "{}"));
    runner.on("POST", "/v1/talvid/sphere/card", FakeAnswer::json(200, R"({"card":{"name":"made"}})"));
    runner.on("POST", "/v1/talvid/sphere/join", FakeAnswer::json(200, "{}"));
    runner.on("POST", "/v1/talvid/sphere/pins/bo", FakeAnswer::json(200, "{}"));
    server.on("POST", "/v0.1/spheres/acme/invitations/i1/preview", SphereAnswer{200, R"({"name":"Acme"})"});
    // Joined once the runner was told to join.
    QObject::connect(&runner, &test::FakeRunner::requestReceived, &runner, [this] {
        // Until this request the membership reads none. The workspace's routes are scripted only
        // now, so a read of it before the join would find no workspace.
        if (runner.requests().constLast().target == "/v1/talvid/sphere/join")
            answerWorkspace(true, {member(u"bo"_s, u"Bo's Talvo"_s)},
                            R"([{"owner":"bo","fingerprint":"ed25519:Ef56","changedTo":"ed25519:Gh78"}])");
    });
    // Counts requests for exactly this target, so the reads of members and invitations under it
    // don't add to the number.
    const auto reads = [this] {
        return std::count_if(server.requests().cbegin(), server.requests().cend(), [](const test::SphereRequest &r) {
            return r.method == "GET" && r.target == "/v0.1/spheres/acme";
        });
    };
    auto view = show();
    view->pastedField()->setText(u"https://sphere.test/join#sphere=acme&id=i1&secret=s&name=Acme&by=Ann"_s);
    Q_EMIT view->pastedField()->edited(view->pastedField()->text());
    QTest::mouseClick(button(*view, "open"), Qt::LeftButton);
    settle(*view);
    ASSERT_TRUE(button(*view, "join")->isEnabled());
    QTest::mouseClick(button(*view, "join"), Qt::LeftButton);
    settle(*view);
    ASSERT_TRUE(view->model().joined());
    EXPECT_EQ(reads(), 1) << "the join";

    // Starts the comparison on the model, as the row's menu entry would, and takes the member's id
    // rather than the owner: "talvi-bo" for "bo".
    view->model().compare(u"talvi-bo"_s);
    ASSERT_NE(view->compareDialog(), nullptr);
    const QList<QAbstractButton *> answers = view->compareDialog()->buttons();
    // The answer is looked up by its text, since the order of buttons in a message box differs
    // between platforms.
    const auto matches =
        std::find_if(answers.cbegin(), answers.cend(), [](QAbstractButton *b) { return b->text() == u"It matches"_s; });
    ASSERT_NE(matches, answers.cend());
    QTest::mouseClick(*matches, Qt::LeftButton);
    settle(*view);
    // The accepted key's read ends with the pins: a read more, after the join's or this one's,
    // would have been asked before them.
    ASSERT_TRUE(waitUntil([this] {
        // Two conditions: the pins are the last thing asked, and the client of that last request
        // is done with it. The settled model alone wouldn't show that a further read isn't on its
        // way.
        return runner.requests().constLast().target == "/v1/talvid/sphere/pins"
            && runner.isClientGone(runner.requests().size() - 1);
    }));
    // One from the join and one from the accepted key, as the earlier read is still in the
    // server's log.
    EXPECT_EQ(reads(), 2) << "the join and the accepted key";
}

// A join the runner refuses says what the runner said, whatever its words begin with.
TEST_F(SphereSettingsViewTest, AJoinTheRunnerRefusesShowsItsWords)
{
    Settings::shared().setValue(u"sphereServer"_s, u"https://sphere.test"_s);
    answerMembership(membership(QJsonObject{{u"state"_s, u"none"_s}, {u"sphere"_s, QJsonValue()}}));
    runner.on("POST", "/v1/talvid/sphere/key", FakeAnswer::json(200, "{}"));
    runner.on("POST", "/v1/talvid/sphere/card", FakeAnswer::json(200, R"({"card":{"name":"made"}})"));
    server.on("POST", "/v0.1/spheres/acme/invitations/i1/preview", SphereAnswer{200, R"({"name":"Acme"})"});
    // A plain sentence is shown as it came, line breaks and tabs become single spaces, and a page
    // of markup is replaced by a sentence with the status.
    const struct
    {
        const char *name;
        int status;
        QByteArray body;
        QString shown;
    } cases[] = {
        {"its program's name first", 502,
         R"({"error":"talvid couldn't reach the Talvosphere at https://sphere.example.net: timed out"})",
         u"talvid couldn't reach the Talvosphere at https://sphere.example.net: timed out"_s},
        {"lines of a log", 500, R"({"error":"join failed:\n\tdial tcp: i/o timeout\n"})",
         u"join failed: dial tcp: i/o timeout"_s},
        {"a page of markup", 502, R"({"error":"<html><body>Bad gateway</body></html>"})",
         u"The runner answered 502."_s},
    };
    auto view = show();
    view->pastedField()->setText(u"https://sphere.test/join#sphere=acme&id=i1&secret=s&name=Acme&by=Ann"_s);
    Q_EMIT view->pastedField()->edited(view->pastedField()->text());
    QTest::mouseClick(button(*view, "open"), Qt::LeftButton);
    settle(*view);
    // All three run on the same opened invitation, since a refused join leaves its card in place
    // and its button ready.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runner.on("POST", "/v1/talvid/sphere/join", FakeAnswer::json(c.status, c.body));
        ASSERT_TRUE(button(*view, "join")->isEnabled());
        QTest::mouseClick(button(*view, "join"), Qt::LeftButton);
        // The sentence of the previous case may still be there, so this waits for the expected
        // text and not merely for a problem.
        ASSERT_TRUE(waitUntil([&] { return view->group(Group::invite)->problem() == c.shown; }))
            << view->group(Group::invite)->problem().value_or(u"no problem"_s).toStdString();
        settle(*view);
        EXPECT_FALSE(view->model().joined());
    }
    screen(*view, u"sphere-settings-join-refused"_s);
}

// The server in use is named on the page, whether it came with this Talvo or was chosen.
TEST_F(SphereSettingsViewTest, TheServerGroupNamesTheServerInUse)
{
    // A guard, so that the variable is also removed when an ASSERT leaves the test early. The rest
    // of the process would otherwise see a server built in.
    const auto restore = qScopeGuard([] { qunsetenv("TALVO_SPHERE_URL"); });
    qputenv("TALVO_SPHERE_URL", "https://built.example.com");
    answerMembership(membership(QJsonObject{{u"state"_s, u"none"_s}, {u"sphere"_s, QJsonValue()}}));
    auto view = show();
    ASSERT_TRUE(view->group(Group::server)->isVisibleTo(view.get()));
    // The address that came with this Talvo is only a placeholder, so the empty field tells that
    // nothing was chosen.
    EXPECT_EQ(view->serverField()->text(), QString());
    EXPECT_EQ(view->serverField()->edit().placeholderText(), u"https://built.example.com"_s);
    EXPECT_EQ(view->serverRow()->about(), u"In use: https://built.example.com"_s);
    EXPECT_TRUE(button(*view, "create")->isEnabled());
    screen(*view, u"sphere-settings-server-built-in"_s);

    view->serverField()->setText(u"https://mine.example.com"_s);
    Q_EMIT view->serverField()->edited(view->serverField()->text());
    // Editing alone changes nothing in use; the row follows only when the address is saved.
    EXPECT_EQ(view->serverRow()->about(), u"In use: https://built.example.com"_s) << "not before it is saved";
    QTest::mouseClick(button(*view, "save"), Qt::LeftButton);
    // The saved address wins over the one from the environment, which is still set here.
    EXPECT_EQ(view->serverRow()->about(), u"In use: https://mine.example.com"_s);

    // Without either, the field shows an example and the page names no server.
    Settings::shared().remove(u"sphereServer"_s);
    qunsetenv("TALVO_SPHERE_URL");
    auto bare = show();
    EXPECT_EQ(bare->serverField()->edit().placeholderText(), u"https://sphere.example.com"_s);
    // No text at all, rather than an "In use:" with nothing after it.
    EXPECT_FALSE(bare->serverRow()->about());
}

// A runner without workspace endpoints answers their read with 404: the page says so as a
// state, in no group's red, and offers nothing that would ask it.
TEST_F(SphereSettingsViewTest, ARunnerWithoutAWorkspaceIsAStateNotAProblem)
{
    runner.on("GET", "/v1/talvid/sphere", FakeAnswer::json(404, R"({"error":"not found"})"));
    auto view = show();
    EXPECT_EQ(visibleGroups(*view), QList<Group>{Group::unavailable});
    EXPECT_FALSE(view->model().sphere().problem());
    // A missing workspace feature is shown by its own group, so none of these may carry a problem
    // as well.
    for (const Group group : {Group::unavailable, Group::join, Group::invite, Group::namePicture})
        EXPECT_FALSE(view->model().problem(group));
    screen(*view, u"sphere-settings-no-workspace"_s);

    // Once the runner offers them, the usual page.
    answerMembership(membership(QJsonObject{{u"state"_s, u"none"_s}, {u"sphere"_s, QJsonValue()}}));
    // Reads again through the model, as the page's timer is an hour away. The page already open
    // must change, not just a new one.
    test::awaitTask(view->model().sphere().refresh());
    EXPECT_EQ(visibleGroups(*view), (QList<Group>{Group::join, Group::create, Group::hostOwn, Group::server}));
}

// Shows the page of a Talvo that was removed, then takes it through adopting a server of its own
// up to the create sheet.
TEST_F(SphereSettingsViewTest, RemovedAndOwnServerStates)
{
    // The "&" in the name returns as "&&" in the button's text below, since it is no shortcut
    // there.
    answerMembership(membership(QJsonObject{{u"state"_s, u"revoked"_s}, {u"sphere"_s, u"A&J"_s}}));
    // What the check of a typed address is answered with; only after it can the server be used.
    server.on("GET", "/v0.1/health", SphereAnswer{200, R"({"ok":true})"});
    auto view = show();
    EXPECT_EQ(visibleGroups(*view),
              (QList<Group>{Group::removed, Group::join, Group::create, Group::hostOwn, Group::server}));
    EXPECT_EQ(button(*view, "leaveRemoved")->text(), u"Leave A&&J"_s);
    screen(*view, u"sphere-settings-removed"_s);

    QTest::keyClicks(&view->hostField()->edit(), u"sphere.test"_s);
    QTest::keyClick(&view->hostField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view->model().confirmedHost().has_value(); }));
    // The confirmation takes the place of the check button, so the two are not offered together.
    EXPECT_TRUE(button(*view, "useIt")->isVisibleTo(view.get()));
    EXPECT_FALSE(button(*view, "check")->isVisibleTo(view.get()));
    screen(*view, u"sphere-settings-host-own-confirm"_s);
    QTest::mouseClick(button(*view, "useIt"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheets == 1; })) << "the create sheet opens on the adopted server";
    EXPECT_EQ(view->serverField()->text(), u"https://sphere.test"_s);
}

// Deploy… with no browser to take Cloudflare's page: the sentence says so, and the address
// stands whole on a line of its own under it, selectable, never broken inside.
TEST_F(SphereSettingsViewTest, ADeployPageNoBrowserTookStandsWholeOnItsOwnLine)
{
    answerMembership(membership(QJsonObject{{u"state"_s, u"revoked"_s}, {u"sphere"_s, u"A&J"_s}}));
    // From here on the replaced opener reports that no browser took the page.
    browser = false;
    auto view = show();
    // Compared in its fully encoded form, the one that can be copied into a browser unchanged.
    const QString address = HostOwn::deployPage.toString(QUrl::FullyEncoded);
    auto *line = view->findChild<QLabel *>(u"deployAddress"_s);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisibleTo(view.get()));
    QTest::mouseClick(button(*view, "deploy"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return line->isVisible(); }));
    EXPECT_EQ(line->text(), address);
    EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(line->wordWrap());
    // The line has only just appeared, so positions and widths mean nothing until the layouts have
    // run.
    ASSERT_TRUE(test::settleLayouts());
    // Goes up through each container to the page and maps the label's rectangle into it. A label
    // can be wide enough in itself and still be clipped by a box further out.
    for (const QWidget *box = line->parentWidget(); box && box != view.get(); box = box->parentWidget())
        EXPECT_TRUE(box->rect().contains(QRect(line->mapTo(box, QPoint()), line->size())))
            << "cut by a " << box->metaObject()->className();
    EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(address)) << "whole";
    // Gathers the other visible labels with the sentence. There must be exactly one, and it must
    // not hold the address a second time.
    QStringList abouts;
    for (const QLabel *label : view->findChildren<QLabel *>())
        if (label != line && label->isVisible() && label->text().contains(u"couldn't find a browser"_s))
            abouts.append(label->text());
    ASSERT_EQ(abouts.size(), 1);
    EXPECT_FALSE(abouts.constFirst().contains(u"https://"_s)) << "the address is not inside the sentence";
    screen(*view, u"sphere-settings-deploy-no-browser"_s);
}

// An admin's page with all it can hold, then three dialogs and menus on it: comparing a key,
// removing a member and asking before a deletion.
TEST_F(SphereSettingsViewTest, JoinedAdminWithLogoAndInvitations)
{
    // Saved before the page is built, so the page starts with a picture and offers to remove it.
    QImage logo(128, 128, QImage::Format_ARGB32);
    logo.fill(QColor(200, 90, 40));
    ASSERT_TRUE(SphereTile::saveLogo(logo));
    // Three members in three states: "bo" has a verified key, "cy" a changed one, and "dee" no pin
    // at all and a name with markup.
    answerWorkspace(true,
                    {member(u"bo"_s, u"Bo Stone's Talvo"_s), member(u"cy"_s, u"cy's Talvo"_s),
                     member(u"dee"_s, u"A&J <b>x</b>'s Talvo"_s)},
                    R"([{"owner":"bo","fingerprint":"ed25519:AbCd1234","verified":true},
                        {"owner":"cy","fingerprint":"ed25519:Ef56","changedTo":"ed25519:Gh78"}])",
                    R"({"invitations":[{"invitation_id":"i1","label":"Team link","max_uses":50,"uses":2},
                                       {"invitation_id":"i2","max_uses":1}]})");
    server.on("DELETE", "/v0.1/spheres/acme/members/talvi-dee", SphereAnswer{204, {}}, "admin");
    auto view = show();
    EXPECT_EQ(visibleGroups(*view), (QList<Group>{Group::namePicture, Group::members, Group::deleteSphere}));
    EXPECT_EQ(view->nameField()->text(), u"Acme"_s);
    EXPECT_EQ(view->findChild<QAbstractButton *>(u"picture"_s)->accessibleName(), u"Change its picture"_s);
    EXPECT_TRUE(button(*view, "removePicture")->isVisibleTo(view.get()));
    ASSERT_EQ(view->members().rowCount(), 3);
    EXPECT_EQ(view->invitations().rowCount(), 2);
    // The ending "'s Talvo" is dropped for the row, and the rest shows as written, markup
    // included.
    EXPECT_EQ(view->members().index(2).data().toString(), u"A&J <b>x</b>"_s);
    // At 56 for a row, three rows need at least 168.
    EXPECT_GE(view->memberList()->height(), 3 * 56) << "the list is as tall as its rows";
    screen(*view, u"sphere-settings-joined-admin"_s);

    // A changed key: its row offers the comparison, and the dialog says whose key.
    view->memberList()->setFocus();
    view->memberList()->setCurrentIndex(view->members().index(1));
    QTest::keyClick(view->memberList(), Qt::Key_Return);
    // The menu is found as the active popup, which also shows that the key did open one.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction *action : menu->actions())
        items.append(action->text());
    // This row has a changed key, so the comparison comes first. It isn't shown as verified or
    // offered as such.
    EXPECT_EQ(items, (QStringList{u"Compare new key"_s, u"Remove"_s}));
    // A menu closes before its action runs.
    QAction *compare = menu->actions().at(0);
    menu->close();
    compare->trigger();
    ASSERT_NE(view->compareDialog(), nullptr);
    EXPECT_EQ(view->compareDialog()->text(), u"Does cy read you this key?"_s);
    test::saveScreen(view->compareDialog(), u"sphere-settings-changed-key"_s);
    view->compareDialog()->reject();
    EXPECT_FALSE(view->model().comparing()) << "any way of closing clears it";

    // A member removed through the keyboard: the menu acts for the row it was opened on.
    QApplication::setActiveWindow(view.get());
    view->memberList()->setFocus();
    ASSERT_TRUE(view->memberList()->hasFocus());
    view->memberList()->setCurrentIndex(view->members().index(2));
    QTest::keyClick(view->memberList(), Qt::Key_Space);
    // Looked up anew, because the earlier pointer belongs to the menu that was closed.
    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().at(0)->text(), u"Make admin"_s);
    EXPECT_EQ(menu->actions().at(1)->text(), u"Remove"_s);
    // The action is taken out before the menu closes and runs afterwards, so the page has to
    // remember which row it was for.
    QAction *remove = menu->actions().at(1);
    menu->close();
    remove->trigger();
    // Disabled as soon as the action starts, so nothing else can be started while the request is
    // under way.
    EXPECT_FALSE(view->isEnabled()) << "the page waits for the removal";
    settle(*view);
    EXPECT_TRUE(view->isEnabled());
    // Offscreen, the closed menu leaves no window active: the page's focus child tells.
    EXPECT_EQ(view->focusWidget(), view->memberList()) << "the focus comes back";
    EXPECT_FALSE(view->model().sphere().problem());
    EXPECT_TRUE(std::any_of(server.requests().cbegin(), server.requests().cend(), [](const test::SphereRequest &r) {
        return r.method == "DELETE" && r.target == "/v0.1/spheres/acme/members/talvi-dee";
    }));

    // Delete: the name is asked for, and the field is empty at each opening.
    QTest::mouseClick(button(*view, "delete"), Qt::LeftButton);
    ASSERT_NE(view->deleteDialog(), nullptr);
    EXPECT_EQ(view->deleteDialog()->field()->placeholderText(), u"Type Acme to confirm"_s);
    // "acme" is not "Acme": the name has to match in its capitals as well, so the press below must
    // not delete anything.
    QTest::keyClicks(view->deleteDialog()->field(), u"acme"_s);
    test::saveScreen(view->deleteDialog(), u"sphere-settings-delete-alert"_s);
    view->deleteDialog()->deleteButton()->click();
    EXPECT_FALSE(view->model().deleting());
    // Lets the events run that the closing queued, before the dialog is opened a second time.
    QTest::qWait(20);
    QTest::mouseClick(button(*view, "delete"), Qt::LeftButton);
    ASSERT_NE(view->deleteDialog(), nullptr);
    EXPECT_TRUE(view->deleteDialog()->field()->text().isEmpty());
    QTest::keyClick(view->deleteDialog(), Qt::Key_Escape);
    EXPECT_FALSE(view->model().deleting());
    settle(*view);
    // The target has to match exactly, since the removal of "dee" above is a DELETE below the same
    // path.
    EXPECT_FALSE(std::any_of(server.requests().cbegin(), server.requests().cend(), [](const test::SphereRequest &r) {
        return r.method == "DELETE" && r.target == "/v0.1/spheres/acme";
    }));
}

// Uses a model with its state set by hand, so the member's view is tested without any request
// being answered.
TEST_F(SphereSettingsViewTest, JoinedMemberLeavesAfterAsking)
{
    auto sphere = std::make_shared<test::SeededSphere>();
    sphere->seedJoined(owner, u"acme"_s, u"A&J <b>x</b>"_s);
    sphere->seedAdmin(false, true, {u"bo"_s});
    sphere->setMembers({{u"talvi-bo"_s, u"bo"_s, u"Bo's Talvo"_s, true, {}, u"ed25519:k1"_s, std::nullopt, false}});
    auto view = show(sphere);
    EXPECT_EQ(visibleGroups(*view), (QList<Group>{Group::namePicture, Group::members, Group::leave}));
    // The field is for admins; a member gets neither it nor the button that changes the picture.
    EXPECT_FALSE(view->nameField()->isVisibleTo(view.get())) << "a member reads the name";
    EXPECT_FALSE(view->findChild<QAbstractButton *>(u"picture"_s)->isVisibleTo(view.get()));
    const QList<SetRow *> rows = view->group(Group::leave)->findChildren<SetRow *>();
    ASSERT_EQ(rows.size(), 1);
    // The label is its button's buddy: one "&" would be a shortcut, not a letter.
    EXPECT_EQ(rows.at(0)->label(), u"Leave A&&J <b>x</b>"_s);
    EXPECT_EQ(rows.at(0)->labelView().textFormat(), Qt::PlainText);
    view->model().sphere().setProblem(std::nullopt); // the seeded page has no runner to ask
    screen(*view, u"sphere-settings-joined-member"_s);

    QTest::mouseClick(button(*view, "leave"), Qt::LeftButton);
    ASSERT_NE(view->leaveDialog(), nullptr);
    EXPECT_EQ(view->leaveDialog()->text(), u"Leave A&J <b>x</b>?"_s);
    // A message box guesses its format by default and would show "<b>" as bold, so it is set to
    // plain text.
    EXPECT_EQ(view->leaveDialog()->textFormat(), Qt::PlainText);
    view->leaveDialog()->reject();
    EXPECT_FALSE(view->model().leaving());
    // Dismissing the question clears the asking state and starts no action.
    EXPECT_FALSE(view->model().sphere().busy()) << "closing without Leave sends nothing";
}

// As reported: an admin deletes while the server is slow; no answer comes, but the server
// deletes it, and from then on it refuses every token for it. The page offers the way out in
// place of Delete, which leaves the workspace at the runner and forgets it here; then the
// ways in show again.
TEST_F(SphereSettingsViewTest, AnAdminGetsOutOfAWorkspaceThatIsGone)
{
    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(QColor(200, 90, 40));
    ASSERT_TRUE(SphereTile::saveLogo(logo));
    answerWorkspace(true, {member(u"bo"_s, u"Bo"_s)}, "[]",
                    R"({"invitations":[{"invitation_id":"i1","label":"Invited by email"}]})");
    // The server gives no answer to the deletion, so the page can't tell at first whether it
    // happened.
    server.on("DELETE", "/v0.1/spheres/acme", SphereAnswer::none(), "admin");
    runner.on("DELETE", "/v1/talvid/sphere", FakeAnswer::json(200, "{}"));
    // The runner reports the membership as none only after it was told to let go, which is what
    // brings the ways to join back at the end.
    QObject::connect(&runner, &test::FakeRunner::requestReceived, &runner, [this] {
        if (runner.requests().constLast().method == "DELETE")
            answerMembership(membership({{u"state"_s, u"none"_s}}));
    });
    auto view = show();
    ASSERT_EQ(visibleGroups(*view), (QList<Group>{Group::namePicture, Group::members, Group::deleteSphere}));
    const QModelIndex bo = view->members().index(0);
    // What an admin may do to a member or an invitation, while there is a workspace to do it in.
    const auto offers = [&] {
        QStringList offered;
        if (bo.data(SphereMemberListModel::RemovableRole).toBool())
            offered.append(u"Remove"_s);
        if (bo.data(SphereMemberListModel::RoleItemRole).isValid())
            offered.append(bo.data(SphereMemberListModel::RoleItemRole).toString());
        if (!view->invitationList()->isHidden() && view->invitations().rowCount() > 0)
            offered.append(u"Cancel invite"_s);
        return offered;
    };
    // "bo" is one of the admins, so the entry for the role is the one that takes it away.
    ASSERT_EQ(offers(), (QStringList{u"Remove"_s, u"Remove as admin"_s, u"Cancel invite"_s}));
    QTest::mouseClick(button(*view, "delete"), Qt::LeftButton);
    ASSERT_NE(view->deleteDialog(), nullptr);
    // The exact name this time, so the deletion is really sent.
    view->deleteDialog()->field()->setText(u"Acme"_s);
    view->deleteDialog()->deleteButton()->click();
    settle(*view);
    EXPECT_TRUE(view->model().sphere().problem().has_value()) << "no answer came";
    // Refusing the token is what tells the page that the workspace is gone. The other routes keep
    // their answers.
    server.on("POST", "/v0.1/oauth/token",
              SphereAnswer{400, R"({"error":"invalid_grant","error_description":"no such Talvosphere"})"});
    view->hide();
    view->show(); // read again
    settle(*view);

    // The leave group takes the place of the delete group; the members and the name stay on the
    // page.
    EXPECT_EQ(visibleGroups(*view), (QList<Group>{Group::namePicture, Group::members, Group::leave}));
    EXPECT_EQ(offers(), QStringList()) << "each could only fail";
    EXPECT_FALSE(view->nameField()->isVisibleTo(view.get())) << "a Name to edit";
    EXPECT_FALSE(button(*view, "removePicture")->isVisibleTo(view.get())) << "a picture to remove";
    // The friendly sentence alone: not the server's refusal above it.
    for (const QLabel *label : view->findChildren<QLabel *>()) {
        if (label->isVisibleTo(view.get())) {
            EXPECT_FALSE(label->text().contains(u"invalid_grant"_s)) << label->text().toStdString();
        }
    }
    const QList<SetRow *> rows = view->group(Group::leave)->findChildren<SetRow *>();
    ASSERT_EQ(rows.size(), 1);
    // The same group that a member leaves through, but with other words, since nothing is left at
    // the server to leave.
    EXPECT_EQ(rows.at(0)->label(), u"Remove Acme from this computer"_s);
    EXPECT_EQ(button(*view, "leave")->text(), u"Remove"_s);
    screen(*view, u"sphere-settings-gone"_s);
    QTest::mouseClick(button(*view, "leave"), Qt::LeftButton);
    ASSERT_NE(view->leaveDialog(), nullptr);
    EXPECT_EQ(view->leaveDialog()->text(), u"Remove Acme from this computer?"_s);
    QAbstractButton *remove = nullptr;
    for (QAbstractButton *choice : view->leaveDialog()->buttons())
        if (choice->text() == u"Remove"_s)
            remove = choice;
    ASSERT_NE(remove, nullptr);
    // Counted just before the press, so a request made by the removal itself would show.
    const qsizetype asked = server.requests().size();
    remove->click();
    // Not joined any more, because the runner answered the read after its DELETE with none.
    ASSERT_TRUE(waitUntil([&] { return !view->model().joined(); }));
    settle(*view);
    EXPECT_TRUE(visibleGroups(*view).contains(Group::join)) << "another can be joined";
    EXPECT_FALSE(view->model().sphere().problem())
        << view->model().sphere().problem().value_or(QString()).toStdString();
    EXPECT_EQ(server.requests().size(), asked) << "nothing asked of the server";
    // What was stored on this computer for the workspace's team link has to be forgotten along
    // with it.
    EXPECT_FALSE(test::awaitTask(SphereModel::teamLinks().read(u"acme"_s)));
}

// While the first read of the workspace is on its way, the runner has said that this Talvo is in
// it but nobody has said whether it is an admin: neither a member's Leave nor an admin's Delete
// is offered, and no role is claimed.
TEST_F(SphereSettingsViewTest, UntilTheWorkspaceIsReadNoRoleIsOffered)
{
    answerWorkspace(true, {});
    const QJsonObject sphere{{u"name"_s, u"Acme"_s}, {u"admins"_s, QJsonArray{owner}}};
    // Held back for ten minutes, so the page stays between the runner's answer and the server's
    // for the whole test.
    server.on("GET", "/v0.1/spheres/acme", SphereAnswer{200, QJsonDocument(sphere).toJson(), {}, 10min},
              "directory:read");
    // Doesn't wait for the refresh, which won't end while that answer is held back.
    auto view = show({}, false);
    ASSERT_TRUE(waitUntil([&] { return view->model().joined(); }));
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(server.requests().cbegin(), server.requests().cend(),
                           [](const test::SphereRequest &r) { return r.target == "/v0.1/spheres/acme"; });
    })) << "the workspace's read is on its way";
    // The groups that don't depend on the role are shown; the ones for leaving and deleting are
    // both missing.
    EXPECT_EQ(visibleGroups(*view), (QList<Group>{Group::namePicture, Group::members}));
    EXPECT_EQ(view->group(Group::namePicture)->footer(), std::nullopt) << "not \"Only its admins can change these.\"";
    EXPECT_EQ(view->model().role(owner, true), SphereSettingsModel::Role{}) << "neither Admin nor Member yet";
}

// This Talvo's own key shows as a member's key shows: a line of its own in the members' key
// face, broken only where the width ends, never after a "-" as if hyphenated.
TEST_F(SphereSettingsViewTest, TheOwnKeyShowsAsAMembersKey)
{
    // Long enough to wrap in a narrow page, with a "-" at uneven places where a text layout would
    // like to break.
    const QString key = u"ed25519:Qx7mA0pL2vN9rT4w-Zk8Jc3Hf6Yd1Ub5-Ge2So7Ri0Pn4Ml8Kj3Hg6Fd9Sa1Wq5Ey7Rt"_s;
    auto sphere = std::make_shared<test::SeededSphere>();
    sphere->seedJoined(owner, u"acme"_s, u"Acme"_s);
    sphere->seedAdmin(false, true, {u"bo"_s});
    sphere->setOwnFingerprint(key);
    auto view = show(sphere);
    view->model().sphere().setProblem(std::nullopt); // the seeded page has no runner to ask
    QCoreApplication::processEvents();
    TextBlock *shown = view->ownKey();
    ASSERT_TRUE(shown->isVisibleTo(view.get()));
    // The text has to equal the key, so no break or space may have been put in to make it wrap.
    EXPECT_EQ(shown->toPlainText(), key);
    EXPECT_EQ(shown->font(), fontFor(FontRole::code)) << "the face of the members' keys";
    const QList<SetRow *> rows = view->group(Group::members)->findChildren<SetRow *>();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.at(0)->about(), owner) << "the key is not in the words above it";

    // Narrow enough to wrap: every full line holds as many characters, wherever a "-" falls.
    view->resize(420, view->height());
    // The document gets its new width some time after the window does, so the lines can't be read
    // before. The half pixel allows for fractional widths.
    ASSERT_TRUE(waitUntil([&] { return shown->document()->textWidth() <= shown->viewport()->width() + 0.5; }));
    QCoreApplication::processEvents();
    const QTextLayout *layout = shown->document()->firstBlock().layout();
    ASSERT_GT(layout->lineCount(), 1) << "wrapped";
    QStringList lines;
    // The layout gives each line as a start and a length, which fit the key because the shown text
    // is the key.
    for (int i = 0; i < layout->lineCount(); ++i)
        lines.append(key.mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength()));
    EXPECT_EQ(lines.join(QString()), key);
    // The first line sets the number of characters. The last is left out, as it holds the rest and
    // may be shorter: of three lines, only the second is compared.
    for (int i = 1; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines.at(i).size(), lines.at(0).size()) << lines.join(u" | "_s).toStdString();
    // The block has to be tall enough for all its lines, or the end of the key would be out of
    // sight.
    EXPECT_LE(shown->document()->size().height(), shown->height() + 0.5) << "whole";
    screen(*view, u"sphere-settings-own-key"_s);
}

// Links reach the page through the shared `opened`, both while it is shown and while it is hidden.
TEST_F(SphereSettingsViewTest, AClaimLinkAsksFirstAndAHiddenPageSendsNothing)
{
    answerMembership(membership(QJsonObject{{u"state"_s, u"none"_s}, {u"sphere"_s, QJsonValue()}}));
    auto view = show();
    opened.setClaim(ClaimLink{QUrl(u"https://sphere.test"_s), u"c0de"_s});
    // The link arrives after the page was opened, so the page has to notice it without being
    // asked.
    ASSERT_TRUE(waitUntil([&] { return view->claimAlert() != nullptr; }));
    EXPECT_EQ(view->claimAlert()->text(), u"Claim the Talvosphere at sphere.test?"_s);
    test::saveScreen(view->claimAlert(), u"sphere-settings-claim-alert"_s);
    // Escape must end the claim, not leave it waiting.
    QTest::keyClick(view->claimAlert(), Qt::Key_Escape);
    EXPECT_FALSE(view->model().claiming());

    view->hide();
    // Requests already begun are let finish, so that the count taken next stands still.
    settle(*view);
    const qsizetype asked = runner.requests().size() + server.requests().size();
    opened.setInvite(InviteLink::parse(u"https://sphere.test/join#sphere=acme&id=i1&secret=s&name=Acme"_s));
    // Taking the link asks the runner first; that request arrives before a later one is answered.
    ASSERT_TRUE(runner.passLaterRequest());
    // The only request added is the one the test made itself, so the hidden page sent none.
    EXPECT_EQ(runner.requests().size() + server.requests().size(), asked + 1) << "only the later one";
    view->show();
    // The link wasn't lost while the page was hidden; it is taken when the page shows.
    ASSERT_TRUE(waitUntil([&] { return view->model().invite().has_value(); }));
    // Taking the link empties the shared place, so it can't be taken a second time.
    EXPECT_FALSE(opened.invite());
    settle(*view);
}

// A member list not read yet shows no count: a loading row, then, if the read fails, why; the
// delete row counts only a list that was read, in words that fit its number.
TEST_F(SphereSettingsViewTest, MembersAreCountedOnlyOnceRead)
{
    answerWorkspace(true, {member(u"bo"_s, u"Bo's Talvo"_s), member(u"cy"_s, u"Cy's Talvo"_s)});
    // The same two members that answerWorkspace() was given, as a body that can be sent late.
    const QByteArray two =
        QJsonDocument(
            QJsonObject{{u"members"_s, QJsonArray{member(u"bo"_s, u"Bo's Talvo"_s), member(u"cy"_s, u"Cy's Talvo"_s)}}})
            .toJson();
    // Late by 600 ms, which leaves time to look at the page between the answer about the workspace
    // and the one about its members.
    server.on("GET", "/v0.1/spheres/acme/members", SphereAnswer{200, two, {}, 600ms}, "directory:read");
    auto view = show({}, false);
    const auto heading = [&] { return view->group(Group::members)->findChild<SetHeading *>()->text(); };
    const auto deleteAbout = [&] { return view->model().deleteAbout(); };
    // Waits for the role and not for the whole refresh, since the loading row is gone once that
    // ends.
    ASSERT_TRUE(waitUntil([&] { return view->model().joined() && view->model().sphere().admin(); }));
    EXPECT_EQ(heading(), u"Members"_s);
    EXPECT_TRUE(view->membersLoadingRow()->isVisibleTo(view.get()));
    EXPECT_EQ(deleteAbout(), u"Deletes Acme for all its members. You can\u2019t undo this."_s);
    EXPECT_TRUE(view->model().deleteMessage().startsWith(u"This deletes Acme for all its members,"_s));
    screen(*view, u"sphere-settings-members-loading"_s);
    settle(*view);
    // The two members read and this Talvo itself, which the server's list here leaves out.
    EXPECT_EQ(heading(), u"Members \u00b7 3"_s);
    EXPECT_FALSE(view->membersLoadingRow()->isVisibleTo(view.get()));
    EXPECT_EQ(deleteAbout(), u"Deletes Acme for all 3 members. You can\u2019t undo this."_s);

    // Alone in it: one member, said as one.
    answerWorkspace(true, {});
    auto alone = show();
    EXPECT_EQ(alone->group(Group::members)->findChild<SetHeading *>()->text(), u"Members \u00b7 1"_s);
    EXPECT_EQ(alone->model().deleteAbout(), u"Deletes Acme for its 1 member. You can\u2019t undo this."_s);
    EXPECT_TRUE(alone->model().deleteMessage().startsWith(u"This deletes Acme for its 1 member,"_s));

    // A read that fails: no count, no loading row, and the sentence in the list's place.
    server.on("GET", "/v0.1/spheres/acme/members", SphereAnswer{503, R"({"error":"busy"})"}, "directory:read");
    auto failed = show();
    EXPECT_EQ(failed->group(Group::members)->findChild<SetHeading *>()->text(), u"Members"_s);
    EXPECT_FALSE(failed->membersLoadingRow()->isVisibleTo(failed.get()));
    const std::optional<QString> problem = failed->group(Group::members)->problem();
    EXPECT_EQ(problem, u"The Talvosphere refused it: busy"_s);
    // One failed read is reported in one place: under the members, where it belongs.
    EXPECT_FALSE(failed->group(Group::namePicture)->problem()) << "said once";
    // Without a list the words fall back to "all its members", the same as while it was loading. A
    // failure must not pass for a workspace with no one in it.
    EXPECT_EQ(failed->model().deleteAbout(), u"Deletes Acme for all its members. You can\u2019t undo this."_s);
    screen(*failed, u"sphere-settings-members-unread"_s);
}

// A problem belongs to the workspace it came from: leaving with a removal the server refused
// says so, and the workspace made next starts without that sentence.
TEST_F(SphereSettingsViewTest, ALeavingProblemGoesWithTheWorkspaceItCameFrom)
{
    answerWorkspace(false, {});
    // The server refuses to take this Talvo off its list, while the runner lets the workspace go.
    // So the leaving succeeds here and a problem remains.
    server.on("DELETE", "/v0.1/spheres/acme/members/talvi-" + owner.toUtf8(), SphereAnswer{500, R"({"error":"x"})"},
              "directory:read");
    runner.on("DELETE", "/v1/talvid/sphere", FakeAnswer::json(200, "{}"));
    QObject::connect(&runner, &test::FakeRunner::requestReceived, &runner, [this] {
        if (runner.requests().constLast().method == "DELETE")
            answerMembership(membership({{u"state"_s, u"none"_s}}));
    });
    auto view = show();
    // The two calls that the dialog would lead to, with true for a confirmed leaving.
    view->model().startLeave();
    view->model().endLeave(true);
    settle(*view);
    // The problem is looked for under the join group, which is what the page shows once there is
    // no workspace.
    const std::optional<QString> left = view->group(Group::join)->problem();
    ASSERT_TRUE(left);
    // The sentence uses the workspace's id, "acme", and not its name "Acme".
    EXPECT_TRUE(left->startsWith(u"This computer left acme, but the Talvosphere couldn't be told"_s))
        << left->toStdString();

    // Another workspace is made (the create sheet's own model joined it), and the page reads it.
    answerMembership(membership({{u"sphere"_s, u"beta"_s}}));
    server.on("GET", "/v0.1/spheres/beta", SphereAnswer{200, R"({"name":"Beta","admins":[")" + owner.toUtf8() + "\"]}"},
              "directory:read");
    server.on("GET", "/v0.1/spheres/beta/members", SphereAnswer{200, R"({"members":[]})"}, "directory:read");
    server.on("GET", "/v0.1/spheres/beta/invitations", SphereAnswer{200, R"({"invitations":[]})"}, "admin");
    // Tells the page that a workspace was made, as the create sheet would; the page then reads
    // "beta" by itself.
    view->model().created();
    ASSERT_TRUE(waitUntil([&] { return view->model().shownName() == u"Beta"_s; }));
    settle(*view);
    // Looks under each group now shown, since the old sentence would be just as wrong under
    // another heading as under its own.
    for (const Group group : visibleGroups(*view))
        EXPECT_FALSE(view->group(group)->problem()) << "under group " << int(group);
    EXPECT_FALSE(view->model().sphere().problem());
}

// A read that fails or can't be understood demotes no one: a page opened then shows the name
// and roles last read, and says that the read failed.
TEST_F(SphereSettingsViewTest, AFailedReadKeepsTheNameAndRolesLastRead)
{
    answerWorkspace(true, {member(u"bo"_s, u"Bo's Talvo"_s)});
    // This page reads the workspace properly and is then destroyed. What the later pages show in
    // spite of failures must have been kept outside of it.
    auto first = show();
    ASSERT_TRUE(first->model().editable());
    first.reset();
    const QByteArray sphereRoute = "/v0.1/spheres/acme";
    const struct
    {
        const char *name;
        std::function<void()> script;
    } cases[] = {
        {"a body cut short",
         [&] {
             // The body breaks off inside a key, so it can't be parsed although the status is 200.
             server.on("GET", sphereRoute, SphereAnswer{200, R"({"name":"Acme","adm)"}, "directory:read");
         }},
        {"a refused token",
         [&] {
             // Added to the broken body from the first case, which is still scripted, as the cases
             // run one after the other in the same test.
             server.on("POST", "/v0.1/oauth/token", SphereAnswer{401, R"({"error":"no"})"});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        // A new page each time, so it has to start from what was kept and not from what it had on
        // display.
        auto view = show();
        EXPECT_EQ(view->model().shownName(), u"Acme"_s);
        // Had the failed read been taken for an answer, the empty list of admins in it would have
        // made this Talvo a plain member.
        EXPECT_TRUE(view->model().editable()) << "still the admin's page";
        EXPECT_EQ(visibleGroups(*view), (QList<Group>{Group::namePicture, Group::members, Group::deleteSphere}));
        EXPECT_EQ(view->model().role(owner, true).face, u"Admin"_s);
        // That sentence is for members, so its appearance would mean the page had taken the role
        // away.
        EXPECT_NE(view->model().footer(Group::namePicture), u"Only its admins can change these."_s);
        EXPECT_TRUE(view->group(Group::members)->problem()) << "the failure is said";
        screen(*view, u"sphere-settings-read-failed"_s);
    }
}

} // namespace
} // namespace talvo
