// The workspace through the real window: the rail's tile follows every read of the workspace,
// wherever it was made (a join from Settings, a runner that comes to answer after the start).
#include "core/app/chatstate.h"
#include "core/models/paireddevicelistmodel.h"
#include "core/models/spherememberlistmodel.h"
#include "core/platform/settings.h"
#include "core/remote/pairing/pairingpage.h"
#include "core/sphere/spherelogo.h"
#include "core/sphere/spherestanding.h"
#include "ui/character/fakepagehost.h"
#include "ui/character/talvocharacter.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/pages/workspace/spherememberdelegate.h"
#include "ui/pages/workspace/spherepanel.h"
#include "ui/pages/workspace/spheresettingsview.h"
#include "ui/pages/workspace/workspacepanes.h"
#include "ui/remote/pairingview.h"
#include "ui/settings/setfield.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/settingspane.h"
#include "ui/window/chatview.h"
#include "ui/window/chatwindow.h"
#include "ui/window/crumb.h"
#include "ui/window/sidebar/iconstrip.h"
#include "ui/window/sidebar/sidebarview.h"
#include "ui/window/titlebar.h"

#include "core/sphere/spherefixture.h"
#include "support/feedviewfixture.h"
#include "support/fontchecks.h"
#include "support/screens.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using test::FakeAnswer;
using test::SphereAnswer;
using test::waitUntil;

// A window over a feed whose runner is the loopback one, with the real workspace page in
// Settings; the workspace "Acme" at the loopback workspace server.
class SphereWindowTest : public test::SphereFixture
{
protected:
    SphereWindowTest()
    {
        Settings::shared().setValue(u"sphereServer"_s, server.base().toString());
        const QJsonObject sphere{
            {u"name"_s, u"Acme"_s}, {u"admin_owner"_s, u"bo"_s}, {u"admins"_s, QJsonArray{u"bo"_s}}};
        server.on("GET", "/v0.1/spheres/acme", SphereAnswer{200, QJsonDocument(sphere).toJson()}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/members", SphereAnswer{200, R"({"members":[]})"}, "directory:read");
        server.on("POST", "/v0.1/spheres/acme/invitations/i1/preview", SphereAnswer{200, R"({"name":"Acme"})"});
        runner.on("GET", "/v1/talvid/sphere/pins", FakeAnswer::json(200, "[]"));
        chat.setConversationView([](ChatState &) { return new QLabel; });
        chat.setCharacterMaker([] {
            return std::make_unique<TalvoCharacter>(u"embed&size=1.23"_s, std::make_unique<test::FakePageHost>());
        });
        chat.setOpacityQuestion([] { return false; });
        chat.setSettingsView(SettingsPage::sphere, [this](ChatState &) {
            SphereSettingsModel::Parts parts;
            parts.runner = source();
            parts.openURL = [](const QUrl &) { return true; };
            return new SphereSettingsView(std::move(parts));
        });
    }
    ~SphereWindowTest() override
    {
        Settings::shared().remove(u"sphereServer"_s);
        SphereStanding::shared().setJoined(QString()); // the next test starts in none
    }

    static WindowActions actions(SphereModel::RunnerSource runner)
    {
        WindowActions made;
        made.sphereRunner = std::move(runner);
        return made;
    }

    IconStrip *rail() const { return chat.view()->sidebar()->rail(); }
    // What the rail shows in its place for the workspace, wherever the window stands.
    bool showsTile(const QString &name) const
    {
        return shows(rail()->sphereTile()) && rail()->sphereTile()->name() == name && !shows(rail()->createButton());
    }
    bool showsCreate() const { return shows(rail()->createButton()) && !shows(rail()->sphereTile()); }
    bool shows(const QWidget *button) const { return button->isVisibleTo(rail()); }

    test::FeedViewFixture feed;
    ChatWindow chat{feed.view(), actions(source())};
};

// The rail's own first read is answered only once the join is shown: begun before the join,
// what it says is older than the join's own read, and the tile stays.
TEST_F(SphereWindowTest, AJoinFromSettingsShowsTheTileInTheRail)
{
    const QByteArray none = membership({{u"state"_s, u"none"_s}});
    const auto tileShown = std::make_shared<bool>(false);
    runner.on("GET", "/v1/talvid/sphere", FakeAnswer::json(200, none).waitUntil([tileShown] { return *tileShown; }));
    runner.on("POST", "/v1/talvid/sphere/key", FakeAnswer::json(200, "{}"));
    runner.on("POST", "/v1/talvid/sphere/card", FakeAnswer::json(200, R"({"card":{"name":"made"}})"));
    runner.on("POST", "/v1/talvid/sphere/join", FakeAnswer::json(200, "{}"));
    std::optional<qsizetype> railRead;
    QObject scope; // what the test body holds goes with it
    QObject::connect(&runner, &test::FakeRunner::requestReceived, &scope, [&, this] {
        const QByteArray target = runner.requests().constLast().target;
        if (target == "/v1/talvid/sphere" && !railRead) {
            railRead = runner.requests().size() - 1;
            answerMembership(none); // every later read is answered at once
        } else if (target == "/v1/talvid/sphere/join") {
            answerMembership(membership()); // once joined, the runner says so
        }
    });
    feed.setRunner(RunnerConnection::live());
    chat.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat.window()));
    ASSERT_TRUE(waitUntil([&] { return railRead.has_value(); })) << "the rail reads once the runner answers";
    EXPECT_TRUE(showsCreate());

    chat.openSettings(SettingsPage::sphere);
    auto *pane = qobject_cast<SettingsPane *>(chat.view()->shownPage());
    ASSERT_NE(pane, nullptr);
    auto *page = qobject_cast<SphereSettingsView *>(pane->pageView());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !page->model().refreshing(); }));
    page->pastedField()->setText(u"https://sphere.test/join#sphere=acme&id=i1&secret=s1&name=Acme&by=Bo"_s);
    Q_EMIT page->pastedField()->edited(page->pastedField()->text());
    QTest::mouseClick(page->findChild<QPushButton *>(u"open"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QPushButton *>(u"join"_s)->isEnabled(); }));
    QTest::mouseClick(page->findChild<QPushButton *>(u"join"_s), Qt::LeftButton);

    EXPECT_TRUE(waitUntil([&] { return showsTile(u"Acme"_s); })) << "the rail follows the join made in Settings";
    EXPECT_TRUE(page->model().joined());
    *tileShown = true;
    ASSERT_TRUE(waitUntil([&] { return runner.isClientGone(*railRead); })) << "the rail's read was answered";
    QCoreApplication::processEvents();
    EXPECT_TRUE(showsTile(u"Acme"_s)) << "a read begun before the join says nothing after it";
    test::saveScreen(rail(), u"rail-sphere-joined"_s);
}

// Started while joined, before the runner answers: the tile shows once it does.
TEST_F(SphereWindowTest, ARunnerThatAnswersAfterTheStartShowsTheTile)
{
    runner.on("GET", "/v1/talvid/sphere", FakeAnswer::json(503, R"({"error":"starting"})"));
    feed.setRunner(RunnerConnection::connecting());
    chat.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat.window()));
    // The rail reads only once a runner answers: nothing is on its way that could show the tile.
    EXPECT_TRUE(showsCreate());

    answerMembership(membership());
    feed.setRunner(RunnerConnection::live());
    EXPECT_TRUE(waitUntil([&] { return showsTile(u"Acme"_s); }));

    // Leaving, wherever it is done, takes the tile away again.
    runner.on("DELETE", "/v1/talvid/sphere", FakeAnswer::json(200, "{}"));
    server.on("DELETE", "/v0.1/spheres/acme/members/talvi-" + owner.toUtf8(), SphereAnswer{200, "{}"},
              "directory:read");
    QObject::connect(&runner, &test::FakeRunner::requestReceived, &runner, [this] {
        if (runner.requests().constLast().method == "DELETE")
            answerMembership(membership({{u"state"_s, u"none"_s}}));
    });
    SphereModel elsewhere(source());
    test::awaitTask(elsewhere.leave());
    EXPECT_TRUE(waitUntil([&] { return showsCreate(); }));
}

// The title bar names the workspace its settings page shows, as the page's heading does: not
// the name it was opened with once the workspace was renamed, left, or another one joined.
TEST_F(SphereWindowTest, TheTitleBarNamesTheWorkspaceAsTheHeadingDoes)
{
    answerMembership(membership());
    server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[]})"}, "admin");
    feed.setRunner(RunnerConnection::live());
    chat.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat.window()));
    chat.view()->setSphereSettingsMaker([this](ChatState &) {
        SphereSettingsModel::Parts parts;
        parts.runner = source();
        parts.openURL = [](const QUrl &) { return true; };
        return new SphereSettingsView(std::move(parts));
    });
    chat.state().go(WindowStep::sphereSettings(u"Walk Team"_s));
    auto *pane = qobject_cast<SphereSettingsPane *>(chat.view()->shownPage());
    ASSERT_NE(pane, nullptr);
    auto *page = qobject_cast<SphereSettingsView *>(pane->page());
    const auto title = [&] {
        const QList<Crumb *> crumbs = chat.view()->titleBar()->crumbs();
        return crumbs.isEmpty() ? QString() : crumbs.constLast()->text();
    };
    EXPECT_EQ(title(), u"Walk Team settings"_s) << "before the page has read";
    ASSERT_TRUE(waitUntil([&] { return page->model().joined() && !page->model().refreshing(); }));
    EXPECT_EQ(title(), u"Acme settings"_s);

    const struct
    {
        const char *name;
        QByteArray membership;
        QByteArray sphere;
        QString read;
        QString title;
    } cases[] = {
        {"renamed", membership(), "acme", u"Acme Two"_s, u"Acme Two settings"_s},
        {"in no workspace",
         membership({{u"state"_s, u"none"_s}, {u"sphere"_s, QJsonValue()}}),
         "acme",
         {},
         u"Talvosphere settings"_s},
        {"another workspace", membership({{u"sphere"_s, u"beta"_s}}), "beta", u"Beta"_s, u"Beta settings"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answerMembership(c.membership);
        const QJsonObject sphere{{u"name"_s, c.read}, {u"admins"_s, QJsonArray{owner}}};
        server.on("GET", "/v0.1/spheres/" + c.sphere, SphereAnswer{200, QJsonDocument(sphere).toJson()},
                  "directory:read");
        server.on("GET", "/v0.1/spheres/" + c.sphere + "/members", SphereAnswer{200, R"({"members":[]})"},
                  "directory:read");
        server.on("GET", "/v0.1/spheres/" + c.sphere + "/invitations", SphereAnswer{200, R"({"invitations":[]})"},
                  "admin");
        test::awaitTask(page->model().sphere().refresh());
        EXPECT_EQ(pane->heading().text(), c.title);
        EXPECT_EQ(title(), c.title);
    }
    test::saveScreen(chat.view()->titleBar(), u"title-bar-sphere-settings"_s);
}

// A member's key is compared character by character: at the window's first size its row shows
// it whole, wrapped in the mono face beside the row's buttons, never under them.
TEST_F(SphereWindowTest, AMembersKeyShowsWholeAtTheWindowsFirstSize)
{
    const QString key = u"ed25519:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8+Qa1pZx0Lr7cVmB3dWk4s"_s;
    answerMembership(membership());
    const QJsonObject sphere{{u"name"_s, u"Acme"_s}, {u"admins"_s, QJsonArray{owner}}};
    server.on("GET", "/v0.1/spheres/acme", SphereAnswer{200, QJsonDocument(sphere).toJson()}, "directory:read");
    server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[]})"}, "admin");
    server.on("GET", "/v0.1/spheres/acme/members",
              SphereAnswer{200, R"({"members":[{"talvi":"talvi-bo","owner":"bo","status":"active"},
                                              {"talvi":"talvi-cy","owner":"cy","status":"active"}]})"},
              "directory:read");
    runner.on("GET", "/v1/talvid/sphere/pins",
              FakeAnswer::json(200,
                               QStringLiteral(R"([{"owner":"bo","fingerprint":"ed25519:old","changedTo":"%1"},
                                                       {"owner":"cy","fingerprint":"%1"}])")
                                   .arg(key)
                                   .toUtf8()));
    feed.setRunner(RunnerConnection::live());
    chat.showWindow();
    chat.openSettings(SettingsPage::sphere);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat.window()));
    EXPECT_EQ(chat.window()->size(), QSize(994, 670)) << "the window's first size";
    auto *page = qobject_cast<SphereSettingsView *>(qobject_cast<SettingsPane *>(chat.view()->shownPage())->pageView());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->members().rowCount() == 2 && !page->model().refreshing(); }));

    QListView *list = page->memberList();
    auto *rows = qobject_cast<SphereRowDelegate *>(list->itemDelegate());
    ASSERT_NE(rows, nullptr);
    const QFont mono = fontFor(FontRole::code);
    EXPECT_TRUE(test::sharesOneAdvance(mono, key)) << "in the mono face";
    // A row's room for the key beside its buttons, the key wrapped there, and the height the row needs.
    struct Fit
    {
        QRect box;
        int room = 0;
        QRect wrapped;
        int needed = 0;
    };
    const auto fit = [&](const QModelIndex &index) -> std::optional<Fit> {
        Fit f{list->visualRect(index)};
        const QList<PaintedControl> controls = rows->controls(f.box, index);
        if (controls.isEmpty())
            return std::nullopt;
        f.room = controls.constFirst().rect.left() - (f.box.left() + Metrics::setRowInsets.left());
        f.wrapped =
            QFontMetrics(mono).boundingRect(QRect(0, 0, f.room, 10000), Qt::TextWrapAnywhere | Qt::AlignLeft, key);
        f.needed = Metrics::setRowInsets.top() + QFontMetrics(fontFor(FontRole::reading)).height()
            + 2 * Metrics::setLabelGap
            + QFontMetrics(fontFor(FontRole::caption))
                  .boundingRect(QRect(0, 0, f.room, 10000), Qt::TextWordWrap,
                                index.data(SphereMemberListModel::DetailRole).toString())
                  .height()
            + f.wrapped.height() + Metrics::setRowInsets.bottom();
        return f;
    };
    // Once the list has laid its rows out at their heights.
    EXPECT_TRUE(waitUntil([&] {
        for (int row = 0; row < 2; ++row) {
            const std::optional<Fit> f = fit(page->members().index(row));
            if (!f || f->box.height() < f->needed)
                return false;
        }
        return true;
    }));
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = page->members().index(row);
        EXPECT_EQ(index.data(SphereMemberListModel::KeyRole).toString(), key);
        EXPECT_FALSE(index.data(SphereMemberListModel::DetailRole).toString().contains(key)) << "on a line of its own";
        const std::optional<Fit> f = fit(index);
        ASSERT_TRUE(f);
        // Wrapped where the row breaks it, the whole key fits beside the buttons and inside the row.
        EXPECT_LE(f->wrapped.width(), f->room) << "row " << row;
        EXPECT_GT(f->wrapped.height(), QFontMetrics(mono).height()) << "wrapped, not cut short: row " << row;
        EXPECT_GE(f->box.height(), f->needed) << "row " << row;
    }
    test::saveScreen(list, u"window-sphere-member-keys"_s);
}

// Two runners: A, on this computer, joined to Walk Lab (with its picture and a paired phone),
// and B elsewhere, joined to Walk Yard when it answers. Talvo follows A, shows one page, and
// the user switches to B.
class RunnerSwitchTest : public test::SphereFixture
{
protected:
    enum class Page { panel, workspace, pairing };
    enum class Answers { yes, refuses, silent };

    RunnerSwitchTest()
    {
        Settings::shared().setValue(u"sphereServer"_s, server.base().toString());
        describe("acme", u"Walk Lab"_s, "sha-a");
        describe("yard", u"Walk Yard"_s, {});
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        server.on("GET", "/v0.1/spheres/acme/image", SphereAnswer{200, png}, "directory:read");
        answerMembership(membership());
        runner.on("GET", "/v1/talvid/sphere/pins", FakeAnswer::json(200, "[]"));
        runner.on("GET", "/v1/pairing/devices",
                  FakeAnswer::json(200, R"([{"id": "a1", "name": "Phone of A", "created": "2026-01-01T00:00:00Z",
                                           "expiresAt": "2026-02-01T09:30:00Z"}])"));
        SphereTile::removeLogo();
    }
    ~RunnerSwitchTest() override
    {
        Settings::shared().remove(u"sphereServer"_s);
        SphereStanding::shared().setJoined(QString());
        SphereTile::removeLogo();
    }

    void describe(const QByteArray &sphere, const QString &name, const QByteArray &sha)
    {
        QJsonObject answer{{u"name"_s, name}, {u"admins"_s, QJsonArray{owner}}};
        if (!sha.isEmpty())
            answer.insert(u"image_sha256"_s, QString::fromLatin1(sha));
        server.on("GET", "/v0.1/spheres/" + sphere, SphereAnswer{200, QJsonDocument(answer).toJson()},
                  "directory:read");
        server.on("GET", "/v0.1/spheres/" + sphere + "/members", SphereAnswer{200, R"({"members":[]})"},
                  "directory:read");
        server.on("GET", "/v0.1/spheres/" + sphere + "/invitations", SphereAnswer{200, R"({"invitations":[]})"},
                  "admin");
    }

    // B, as the case has it answer.
    void script(test::FakeRunner &other, Answers answers)
    {
        switch (answers) {
        case Answers::yes:
            other.on("GET", "/v1/talvid/sphere", FakeAnswer::json(200, membership({{u"sphere"_s, u"yard"_s}})));
            other.on("GET", "/v1/talvid/sphere/pins", FakeAnswer::json(200, "[]"));
            break;
        case Answers::refuses:
            for (const QByteArray target : {"/v1/talvid/sphere", "/v1/talvid/sphere/pins"})
                other.on("GET", target, FakeAnswer::json(401, R"({"error":"unauthorized"})"));
            break;
        case Answers::silent:
            for (const QByteArray target : {"/v1/talvid/sphere", "/v1/talvid/sphere/pins", "/v1/pairing/devices"})
                other.on("GET", target, FakeAnswer::never());
            break;
        }
    }

    static QWidget *pairingView(const test::FeedViewFixture &feed, const std::function<Runner()> &followed,
                                ChatState &state)
    {
        PairingFeed parts{[followed] { return std::optional<Runner>(followed()); },
                          [&feed] { return feed.store.state().runner.local; },
                          [followed](QString) { return followed(); }, nullptr};
        auto *page = new PairingPage(std::move(parts), nullptr);
        auto *view = new PairingView(*page, &feed.store, &state);
        page->setParent(view);
        return view;
    }
};

// Whatever page is open at the switch and however the runner switched to answers, nothing that
// was read through the runner before stays on screen: not its workspace's tile, name or picture
// in the rail, not its panel, its workspace page or its pairing page.
TEST_F(RunnerSwitchTest, NothingOfTheOtherRunnerStaysOnScreen)
{
    for (const Page page : {Page::panel, Page::workspace, Page::pairing}) {
        for (const Answers answers : {Answers::yes, Answers::refuses, Answers::silent}) {
            SCOPED_TRACE(testing::Message() << "page " << int(page) << ", answers " << int(answers));
            SphereStanding::shared().setJoined(QString());
            SphereTile::removeLogo();
            test::FakeRunner other;
            script(other, answers);
            test::FakeRunner *followed = &runner;
            const std::function<Runner()> follows = [&followed] { return followed->runner(); };
            test::FeedViewFixture feed;
            WindowActions made;
            made.sphereRunner = [follows] { return std::optional<Runner>(follows()); };
            ChatWindow chat{feed.view(), made};
            chat.setConversationView([](ChatState &) { return new QLabel; });
            chat.setCharacterMaker([] {
                return std::make_unique<TalvoCharacter>(u"embed&size=1.23"_s, std::make_unique<test::FakePageHost>());
            });
            chat.setOpacityQuestion([] { return false; });
            chat.setSettingsView(SettingsPage::sphere, [follows](ChatState &) {
                SphereSettingsModel::Parts parts;
                parts.runner = [follows] { return std::optional<Runner>(follows()); };
                parts.openURL = [](const QUrl &) { return true; };
                return new SphereSettingsView(std::move(parts));
            });
            chat.setSettingsView(SettingsPage::runner,
                                 [&feed, follows](ChatState &state) { return pairingView(feed, follows, state); });
            feed.setRunner(RunnerConnection::live(), true);
            chat.showWindow();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(chat.window()));
            chat.view()->setSidebarOpen(true);
            IconStrip *rail = chat.view()->sidebar()->rail();
            ASSERT_TRUE(waitUntil([&] {
                return rail->sphereTile()->isVisibleTo(rail) && rail->sphereTile()->name() == u"Walk Lab"_s
                    && rail->sphereTile()->logo().has_value();
            })) << "A's workspace with its picture";

            SpherePanel *panel = nullptr;
            SphereSettingsView *workspace = nullptr;
            PairingView *pairing = nullptr;
            switch (page) {
            case Page::panel:
                rail->sphereTile()->click();
                panel = chat.view()->sidebar()->spherePanel();
                ASSERT_NE(panel, nullptr);
                ASSERT_TRUE(waitUntil([&] { return panel->model().countShown() && panel->inviteRow()->isVisible(); }))
                    << panel->model().countShown() << panel->isVisible() << panel->model().canInvite()
                    << panel->inviteRow()->isVisibleTo(panel) << panel->model().sphere().described()
                    << panel->model().sphere().problem().value_or(QString()).toStdString();
                ASSERT_EQ(panel->model().name(), u"Walk Lab"_s);
                break;
            case Page::workspace:
                chat.openSettings(SettingsPage::sphere);
                workspace = qobject_cast<SphereSettingsView *>(
                    qobject_cast<SettingsPane *>(chat.view()->shownPage())->pageView());
                ASSERT_NE(workspace, nullptr);
                ASSERT_TRUE(waitUntil([&] { return workspace->nameField()->text() == u"Walk Lab"_s; }));
                break;
            case Page::pairing:
                chat.openSettings(SettingsPage::runner);
                pairing =
                    qobject_cast<PairingView *>(qobject_cast<SettingsPane *>(chat.view()->shownPage())->pageView());
                ASSERT_NE(pairing, nullptr);
                ASSERT_TRUE(waitUntil([&] { return pairing->devices().rowCount() == 1; }));
                break;
            }

            followed = &other;
            feed.switchRunner();
            if (answers == Answers::yes)
                feed.setRunner(RunnerConnection::live());
            else if (answers == Answers::refuses)
                feed.setRunner(RunnerConnection::offline(u"The runner didn't let this device in."_s));

            // At once: nothing of A.
            const auto nothingOfA = [&] {
                SphereTileButton *tile = rail->sphereTile();
                EXPECT_FALSE(tile->isVisibleTo(rail) && tile->name() == u"Walk Lab"_s) << "A's tile";
                EXPECT_FALSE(tile->logo().has_value()) << "A's picture";
                if (panel) {
                    EXPECT_NE(panel->titleLabel()->text(), u"Walk Lab"_s);
                    EXPECT_FALSE(panel->inviteRow()->isVisible() && panel->model().name() != u"Walk Yard"_s)
                        << "an invitation into a workspace not read";
                }
                if (workspace) {
                    EXPECT_NE(workspace->nameField()->text(), u"Walk Lab"_s);
                    for (const auto group :
                         {SphereSettingsModel::Group::leave, SphereSettingsModel::Group::deleteSphere})
                        EXPECT_FALSE(workspace->group(group)->isVisibleTo(workspace)
                                     && workspace->model().sphere().awaitsRole());
                }
                if (pairing) {
                    for (int row = 0; row < pairing->devices().rowCount(); ++row)
                        EXPECT_NE(pairing->devices().device(row).name, u"Phone of A"_s);
                }
            };
            nothingOfA();
            if (answers == Answers::yes) {
                EXPECT_TRUE(waitUntil([&] {
                    return rail->sphereTile()->isVisibleTo(rail) && rail->sphereTile()->name() == u"Walk Yard"_s;
                })) << "B's workspace";
                if (panel) {
                    EXPECT_TRUE(waitUntil([&] { return panel->titleLabel()->text() == u"Walk Yard"_s; }));
                }
                if (workspace) {
                    EXPECT_TRUE(waitUntil([&] { return workspace->nameField()->text() == u"Walk Yard"_s; }));
                }
            } else {
                // B's reads end or hang; whatever they come to, A shows nowhere.
                ASSERT_TRUE(waitUntil([&] { return !other.requests().isEmpty(); }));
                QCoreApplication::processEvents();
                if (panel) {
                    EXPECT_TRUE(waitUntil([&] { return panel->model().loaded() || answers == Answers::silent; }));
                }
                EXPECT_FALSE(rail->sphereTile()->isVisibleTo(rail)) << "no tile until a runner says";
            }
            if (pairing) {
                EXPECT_TRUE(waitUntil([&] { return pairing->devices().rowCount() == 0; }));
            }
            nothingOfA();
            if (answers == Answers::refuses && page == Page::panel)
                test::saveScreen(panel, u"sphere-panel-after-switch"_s);
            if (answers == Answers::yes && page == Page::workspace)
                test::saveScreen(workspace, u"sphere-settings-after-switch"_s);
        }
    }
}

} // namespace
} // namespace talvo
