// The workspace through the real window: the rail's tile follows every read of the workspace,
// wherever it was made (a join from Settings, a runner that comes to answer after the start);
// a switch of runner through the settings leaves nothing of the runner before.
#include "core/app/chatstate.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/models/paireddevicelistmodel.h"
#include "core/models/spherememberlistmodel.h"
#include "core/platform/paths.h"
#include "core/platform/privatefile.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/remote/pairing/pairingpage.h"
#include "core/sphere/spherelogo.h"
#include "core/sphere/spherestanding.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/panelrows.h"
#include "ui/pages/workspace/spherememberdelegate.h"
#include "ui/pages/workspace/spherepanel.h"
#include "ui/pages/workspace/spheresettingsview.h"
#include "ui/pages/workspace/workspacepanes.h"
#include "ui/remote/pairingview.h"
#include "ui/settings/permissionssection.h"
#include "ui/settings/routinessection.h"
#include "ui/settings/runnersettingsview.h"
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
#include "support/wholewindow.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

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
        test::useStandIns(chat);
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

// Switches of runner, as the user makes them: the settings change, the feed follows, and the
// window's workspace panel, workspace page or Runner page is open meanwhile. Each runner is a
// loopback fake joined to a workspace of its own at the workspace fake, with a phone of its
// own. From the switch on the runner left is asked nothing, and nothing of it is on screen
// at any paint.
namespace switching {

using namespace std::chrono_literals;

using test::FakeAnswer;
using test::FakeRunner;
using test::SphereAnswer;
using test::waitUntil;

const QByteArray localToken(64, 'e');
const QByteArray status =
    R"({"runner":{"version":"1.0","host":"runner-host"},"accounts":[],)"
    R"("models":{"claude":{"model":"opus","effort":"high"},"codex":{"model":"gpt","effort":"medium"}},"github":"ok","checks":"ok"})";

// The view open at the switch.
enum class View { panel, workspace, runnerPage };
// The runner switched to.
enum class To { thisComputer, remote, refusing, silent };

const char *name(View view)
{
    switch (view) {
    case View::panel:
        return "the workspace panel beside the Runner page";
    case View::workspace:
        return "the workspace page";
    case View::runnerPage:
        return "the Runner page";
    }
    return "";
}

const char *name(To to)
{
    switch (to) {
    case To::thisComputer:
        return "this computer";
    case To::remote:
        return "a remote runner";
    case To::refusing:
        return "a runner that refuses";
    case To::silent:
        return "a runner that never answers";
    }
    return "";
}

// One runner with its workspace, a member of it and a phone paired with it.
struct Side
{
    QString name; // the workspace's
    QByteArray sphere;
    QString member; // the owner of the workspace's one other member
    QString phone;
    QColor picture;
    FakeRunner runner;
};

class RunnerSwitchTest : public test::SphereFixture
{
protected:
    RunnerSwitchTest()
    {
        Settings::shared().setValue(u"sphereServer"_s, server.base().toString());
        QDir().mkpath(runnerFolder());
        writePrivateFileAtomically(localToken, tokenFile());
    }
    ~RunnerSwitchTest() override
    {
        QFile::remove(tokenFile());
        Settings::shared().remove(u"sphereServer"_s);
        SphereStanding::shared().setJoined(QString());
        SphereTile::removeLogo();
    }

    static QString tokenFile() { return runnerFolder() + u"/api-token"_s; }

    // An answering runner joined to its workspace, which the workspace fake describes.
    void serve(Side &side)
    {
        FakeRunner &runner = side.runner;
        runner.on("GET", "/v1/status", FakeAnswer::json(200, status));
        runner.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, "[]"));
        runner.on("GET", "/v1/inbox", FakeAnswer::json(200, "[]"));
        runner.on("GET", "/v1/events", FakeAnswer::eventStream().hold());
        runner.on("GET", "/v1/talvid/sphere",
                  FakeAnswer::json(200, membership({{u"sphere"_s, QString::fromLatin1(side.sphere)}})));
        runner.on("GET", "/v1/talvid/sphere/pins", FakeAnswer::json(200, "[]"));
        runner.on("GET", "/v1/pairing/devices",
                  FakeAnswer::json(200,
                                   QStringLiteral(R"([{"id": "%1", "name": "%2", "created": "2026-01-01T00:00:00Z",
                                                          "expiresAt": "2026-02-01T09:30:00Z"}])")
                                       .arg(side.phone.toLower().replace(u' ', u'-'), side.phone)
                                       .toUtf8()));
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(side.picture);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const QJsonObject answer{{u"name"_s, side.name},
                                 {u"admins"_s, QJsonArray{owner}},
                                 {u"image_sha256"_s, QString::fromLatin1("sha-" + side.sphere)}};
        const QByteArray path = "/v0.1/spheres/" + side.sphere;
        server.on("GET", path, SphereAnswer{200, QJsonDocument(answer).toJson()}, "directory:read");
        server.on("GET", path + "/image", SphereAnswer{200, png}, "directory:read");
        server.on("GET", path + "/members",
                  SphereAnswer{200,
                               QStringLiteral(R"({"members":[{"talvi":"talvi-%1","owner":"%1","status":"active"}]})")
                                   .arg(side.member)
                                   .toUtf8()},
                  "directory:read");
        server.on("GET", path + "/invitations", SphereAnswer{200, R"({"invitations":[]})"}, "admin");
    }

    Side thisComputer{u"Walk Lab"_s, "lab", u"labmate"_s, u"Phone of Lab"_s, Qt::darkGreen, {}};
    Side elsewhere{u"Walk Yard"_s, "yard", u"yardmate"_s, u"Phone of Yard"_s, Qt::darkRed, {}};
    Side refusing{u"Walk Shut"_s, "shut", u"shutmate"_s, u"Phone of Shut"_s, Qt::darkBlue, {}};
    Side silent{u"Walk Mute"_s, "mute", u"mutemate"_s, u"Phone of Mute"_s, Qt::darkYellow, {}};
};

// The application's window over a feed that follows what the settings say, acting through the
// feed as the shell's does, with this computer's runner at `local`.
struct Stage : test::WholeWindow
{
    explicit Stage(FakeRunner &local)
        : WholeWindow({.folder = u"switch"_s, .actions = true})
    {
        feed.following().setLocalURL(local.base());
        feed.following().setKeyringRead([](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        // The follow's pauses are short; the checks of this computer wait for good.
        feed.followed().setSleep([](std::chrono::milliseconds wait, CancellationToken cancel) {
            return sleepFor(wait >= 60s ? std::chrono::hours(24) : std::min(wait, 50ms), std::move(cancel));
        });
    }

    // Follows the runner the settings name.
    void follow(bool local, const FakeRunner &remote)
    {
        settings.setValue(u"runnerURL"_s, remote.base().toString());
        settings.setValue(u"runnerOnThisMac"_s, local);
        feed.start();
    }

    // The switch as Settings › Runner makes it: the address of a runner elsewhere, then where
    // the runner is.
    void switchTo(bool local, const FakeRunner &remote)
    {
        if (!local)
            settings.setValue(u"runnerURL"_s, remote.base().toString());
        settings.setValue(u"runnerOnThisMac"_s, local);
    }

    IconStrip *rail() const { return chat.view()->sidebar()->rail(); }
    SpherePanel *panel() const { return chat.view() ? chat.view()->sidebar()->spherePanel() : nullptr; }
    template<class View>
    View *shown() const
    {
        View *view = chat.window() ? chat.window()->findChild<View *>() : nullptr;
        return view && view->isVisible() ? view : nullptr;
    }
};

// What shows of `side` in the stage's window: empty when nothing does.
QStringList showing(Stage &stage, Side &side)
{
    QStringList seen;
    if (!stage.chat.view())
        return seen;
    IconStrip *rail = stage.rail();
    if (rail->sphereTile()->isVisibleTo(rail) && rail->sphereTile()->name() == side.name)
        seen.append(u"the tile's name"_s);
    if (const std::optional<QImage> &logo = rail->sphereTile()->logo(); logo && logo->pixelColor(8, 8) == side.picture)
        seen.append(u"the tile's picture"_s);
    if (SpherePanel *panel = stage.panel(); panel && panel->isVisible()) {
        if (panel->titleLabel()->text() == side.name)
            seen.append(u"the panel's name"_s);
        for (const SphereMember &member : panel->model().sphere().members())
            if (member.owner == side.member)
                seen.append(u"a member in the panel"_s);
        if (panel->inviteRow()->isVisible() && panel->model().sphere().joinedSphere() == QLatin1StringView(side.sphere))
            seen.append(u"the panel's Invite member"_s);
    }
    if (auto *page = stage.shown<SphereSettingsView>()) {
        if (page->nameField()->text() == side.name)
            seen.append(u"the workspace page's name"_s);
        for (const SphereMember &member : page->model().sphere().members())
            if (member.owner == side.member)
                seen.append(u"a member on the workspace page"_s);
    }
    if (auto *pairing = stage.shown<PairingView>()) {
        for (int row = 0; row < pairing->devices().rowCount(); ++row)
            if (pairing->devices().device(row).name == side.phone)
                seen.append(u"its phone"_s);
    }
    return seen;
}

// Looks at the window at every paint, and says what of `side` any paint showed.
class ScreenWatch : public QObject
{
public:
    ScreenWatch(Stage &stage, Side &side)
        : m_stage(stage)
        , m_side(side)
    {
        qApp->installEventFilter(this);
    }
    ~ScreenWatch() override { qApp->removeEventFilter(this); }

    void look()
    {
        for (const QString &seen : showing(m_stage, m_side))
            if (!m_seen.contains(seen))
                m_seen.append(seen);
    }
    const QStringList &seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_stage.chat.window())
            look();
        return false;
    }

private:
    Stage &m_stage;
    Side &m_side;
    QStringList m_seen;
};

// The labels of the rows shown in `in`.
QStringList rowLabels(const QWidget *in)
{
    QStringList labels;
    for (const SetRow *row : in->findChildren<SetRow *>())
        if (row->isVisibleTo(in))
            labels.append(row->label());
    return labels;
}

// What reached `runner` from request `from` on, the test's own late request left out.
QStringList asked(const FakeRunner &runner, qsizetype from)
{
    QStringList found;
    for (qsizetype i = from; i < runner.requests().size(); ++i) {
        const test::RecordedRequest &request = runner.requests().at(i);
        if (request.target != "/v1/jobs/later")
            found.append(QString::fromUtf8(request.method + ' ' + request.target));
    }
    return found;
}

TEST_F(RunnerSwitchTest, TheRunnerLeftIsAskedNothingAndShowsNowhere)
{
    serve(thisComputer);
    thisComputer.runner.setToken(localToken);
    serve(elsewhere);
    // Refuses whatever comes without its token, which no remote runner is given.
    serve(refusing);
    refusing.runner.setToken(QByteArray(64, 'f'));

    for (const View view : {View::panel, View::workspace, View::runnerPage}) {
        for (const To to : {To::thisComputer, To::remote, To::refusing, To::silent}) {
            SCOPED_TRACE(testing::Message() << name(view) << ", switched to " << name(to));
            // A runner that never answers holds the reads sent to it until it goes with the round.
            Side mute{u"Walk Mute"_s, "mute", u"mutemate"_s, u"Phone of Mute"_s, Qt::darkYellow, {}};
            for (const QByteArray target :
                 {"/v1/events", "/v1/status", "/v1/jobs?limit=50", "/v1/inbox", "/v1/talvid/sphere",
                  "/v1/talvid/sphere/pins", "/v1/pairing/devices", "/v1/permissions/rules", "/v1/routines",
                  "/v1/conversation?limit=50", "/v1/watches"})
                mute.runner.on("GET", target, FakeAnswer::never());
            ASSERT_TRUE(waitUntil([] { return SphereModel::refreshesUnderWay() == 0; }))
                << "a workspace read of the round before";
            SphereStanding::shared().setJoined(QString());
            SphereTile::removeLogo();
            // From this computer to another runner, or from the runner elsewhere to this computer.
            Side &left = to == To::thisComputer ? elsewhere : thisComputer;
            Side &right = to == To::thisComputer ? thisComputer
                : to == To::remote               ? elsewhere
                : to == To::refusing             ? refusing
                                                 : mute;
            Stage stage(thisComputer.runner);
            stage.follow(to != To::thisComputer, elsewhere.runner);
            stage.chat.showWindow();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.chat.window()));
            ASSERT_TRUE(waitUntil([&] { return stage.feed.state().runner.connection.isLive(); }));
            if (view != View::workspace) {
                stage.chat.openSettings(SettingsPage::runner);
                // Only the runner on this computer pairs phones.
                ASSERT_TRUE(waitUntil([&] {
                    auto *pairing = stage.shown<PairingView>();
                    return pairing && pairing->devices().rowCount() == (to == To::thisComputer ? 0 : 1);
                })) << "the phone of the runner followed";
            } else {
                stage.chat.openSettings(SettingsPage::sphere);
                ASSERT_TRUE(waitUntil([&] {
                    auto *page = stage.shown<SphereSettingsView>();
                    return page && page->nameField()->text() == left.name
                        && !page->model().sphere().members().isEmpty();
                })) << "the workspace of the runner followed";
            }
            if (view == View::panel) {
                stage.chat.view()->setSidebarOpen(true);
                ASSERT_TRUE(waitUntil([&] { return stage.rail()->sphereTile()->isVisibleTo(stage.rail()); }));
                stage.rail()->sphereTile()->click();
                ASSERT_TRUE(waitUntil([&] {
                    SpherePanel *panel = stage.panel();
                    return panel && panel->model().name() == left.name && panel->inviteRow()->isVisible()
                        && !panel->model().sphere().members().isEmpty();
                })) << "the panel of the runner followed";
            }
            ASSERT_TRUE(waitUntil([&] { return showing(stage, left).contains(u"the tile's picture"_s); }));
            // No workspace read is still on its way: a request it sent before the switch could
            // only arrive after it.
            ASSERT_TRUE(waitUntil([] { return SphereModel::refreshesUnderWay() == 0; }));
            ASSERT_TRUE(waitUntil([&] { return left.runner.isEveryClientGoneButTheStreams(); }));
            const qsizetype leftFrom = left.runner.requests().size();
            const qsizetype rightFrom = right.runner.requests().size();
            const qsizetype serverFrom = server.requests().size();

            ScreenWatch watch(stage, left);
            QObject scope;
            for (FakeRunner *runner : {&left.runner, &right.runner})
                QObject::connect(runner, &FakeRunner::requestReceived, &scope, [&watch] { watch.look(); });
            QObject::connect(&server, &test::FakeSphereServer::requestReceived, &scope, [&watch] { watch.look(); });

            stage.switchTo(to == To::thisComputer, right.runner);
            watch.look();

            // The new runner's reads have come, and what they came to is on screen.
            const auto newRead = [&] {
                SpherePanel *panel = stage.panel();
                auto *page = stage.shown<SphereSettingsView>();
                auto *pairing = stage.shown<PairingView>();
                switch (to) {
                case To::thisComputer:
                case To::remote:
                    if (panel && panel->titleLabel()->text() != right.name)
                        return false;
                    if (page && page->nameField()->text() != right.name)
                        return false;
                    if (pairing && to == To::thisComputer
                        && (pairing->devices().rowCount() != 1 || pairing->devices().device(0).name != right.phone))
                        return false;
                    return right.runner.isEveryClientGoneButTheStreams();
                case To::refusing:
                    if (panel && !panel->model().loaded())
                        return false;
                    return right.runner.count("GET", "/v1/talvid/sphere") > 0
                        && right.runner.isEveryClientGoneButTheStreams();
                case To::silent:
                    return right.runner.count("GET", "/v1/talvid/sphere") > 0;
                }
                return false;
            };
            EXPECT_TRUE(waitUntil(newRead)) << asked(right.runner, rightFrom).join(u", "_s).toStdString();
            if (to == To::thisComputer && view != View::workspace) {
                auto *pairing = stage.shown<PairingView>();
                ASSERT_NE(pairing, nullptr);
                EXPECT_FALSE(pairing->findChild<SetRow *>(u"noneYet"_s)->label().contains(u"Pairing needs"_s))
                    << "pairing is the runner on this computer's";
            }
            // A request written at the switch has reached the runner left by now.
            ASSERT_TRUE(left.runner.passLaterRequest());
            watch.look();
            EXPECT_TRUE(asked(left.runner, leftFrom).isEmpty())
                << "the runner left: " << asked(left.runner, leftFrom).join(u", "_s).toStdString();
            for (qsizetype i = serverFrom; i < server.requests().size(); ++i) {
                EXPECT_FALSE(server.requests().at(i).target.startsWith("/v0.1/spheres/" + left.sphere))
                    << "the left runner's workspace: " << server.requests().at(i).target.toStdString();
            }
            EXPECT_TRUE(watch.seen().isEmpty())
                << "on screen after the switch: " << watch.seen().join(u", "_s).toStdString();
            if (to == To::refusing && view == View::panel) {
                ASSERT_TRUE(waitUntil([&] { return !stage.chat.view()->sidebarMoving(); }));
                test::saveScreen(stage.panel(), u"sphere-panel-after-switch"_s);
            }
            if (to == To::remote && view == View::workspace)
                test::saveScreen(stage.shown<SphereSettingsView>(), u"sphere-settings-after-switch"_s);
            if (view == View::panel && (to == To::thisComputer || to == To::remote)) {
                std::cout << "[ switch ] " << name(view) << ", to " << name(to)
                          << "\n  left:  " << asked(left.runner, leftFrom).join(u", "_s).toStdString()
                          << "\n  right: " << asked(right.runner, rightFrom).join(u", "_s).toStdString()
                          << "\n  workspace server:";
                for (qsizetype i = serverFrom; i < server.requests().size(); ++i)
                    std::cout << ' ' << server.requests().at(i).method.constData() << ' '
                              << server.requests().at(i).target.constData();
                std::cout << "\n";
            }
        }
    }
}

// A runner that refused Talvo at first and lets it in since: every part of the Runner page
// that showed the refusal reads again once the runner answers, and shows what it read.
TEST_F(RunnerSwitchTest, WhatShowedARefusalReadsAgainOnceTheRunnerLetsTalvoIn)
{
    const QByteArray rules = R"json([{"id":"r1","rule":"Bash(git push:*)","decision":"allow"}])json";
    const QByteArray routines =
        R"([{"id":"t1","name":"Review","repo":"acme/web","kind":"task","task":"t","when":"Weekdays 9:00","zone":"UTC","enabled":true},)"
        R"({"id":"t2","name":"Tidy","repo":"acme/web","kind":"task","task":"t","when":"Weekdays 9:00","zone":"UTC","enabled":true}])";
    const QByteArray watches = R"([{"id":"w1","name":"Watch","registered":"2026-03-01T12:00:00Z"}])";
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "this computer" : "a remote runner");
        Side &side = local ? thisComputer : elsewhere;
        serve(side);
        side.runner.on("GET", "/v1/permissions/rules", FakeAnswer::json(200, rules));
        side.runner.on("GET", "/v1/routines", FakeAnswer::json(200, routines));
        side.runner.on("GET", "/v1/watches", FakeAnswer::json(200, watches));
        // Neither the token on this computer nor none at all is the one it wants.
        side.runner.setToken(QByteArray(64, 'f'));
        Stage stage(thisComputer.runner);
        stage.settings.setValue(u"showEverything"_s, true);
        // The page is open as the follow starts: what it shows it asks with the token the follow
        // begins with, before a refused follow looks for another.
        stage.chat.openSettings(SettingsPage::runner);
        stage.chat.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.chat.window()));
        stage.follow(local, elsewhere.runner);
        auto *permissions = stage.chat.window()->findChild<PermissionsSection *>();
        auto *routineList = stage.chat.window()->findChild<RoutinesSection *>();
        auto *page = stage.chat.window()->findChild<RunnerSettingsView *>();
        auto *pairing = stage.chat.window()->findChild<PairingView *>();
        ASSERT_TRUE(permissions && routineList && page && pairing);
        const auto phones = [&] { return pairing->findChild<SetRow *>(u"noneYet"_s)->label(); };
        ASSERT_TRUE(waitUntil([&] {
            return permissions->group().problem() && routineList->group().problem()
                && (!local || phones().startsWith(u"Couldn't read"_s));
        })) << "the refusal shows: "
            << permissions->group().problem().value_or(u"-"_s).toStdString() << " | "
            << routineList->group().problem().value_or(u"-"_s).toStdString() << " | " << phones().toStdString()
            << "; asked: " << asked(side.runner, 0).join(u", "_s).toStdString();

        side.runner.setToken(local ? localToken : QByteArray());
        ASSERT_TRUE(waitUntil([&] { return stage.feed.state().runner.connection.isLive(); }));
        EXPECT_TRUE(waitUntil([&] {
            return !permissions->group().problem() && rowLabels(permissions).contains(u"Bash(git push:*)"_s);
        })) << permissions->group().problem().value_or(QString()).toStdString();
        EXPECT_TRUE(waitUntil([&] {
            const QStringList shown = rowLabels(routineList);
            return !routineList->group().problem() && shown.contains(u"Review"_s) && shown.contains(u"Tidy"_s);
        })) << routineList->group().problem().value_or(QString()).toStdString()
            << " " << rowLabels(routineList).join(u", "_s).toStdString();
        EXPECT_TRUE(waitUntil([&] { return page->removeButton(u"w1"_s) != nullptr; })) << "the watch";
        if (local) {
            EXPECT_TRUE(waitUntil([&] { return pairing->devices().rowCount() == 1; })) << "the phone";
            EXPECT_FALSE(phones().startsWith(u"Couldn't read"_s));
        }
    }
}

// A runner that never answered has said nothing of how it keeps agents safe: the page claims
// nothing for it.
TEST_F(RunnerSwitchTest, PermissionsSayNothingOfARunnerThatNeverAnswered)
{
    for (const QByteArray target : {"/v1/events", "/v1/status", "/v1/permissions/rules", "/v1/routines"})
        silent.runner.on("GET", target, FakeAnswer::never());
    Stage stage(thisComputer.runner);
    stage.follow(false, silent.runner);
    stage.chat.openSettings(SettingsPage::runner);
    stage.chat.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.chat.window()));
    auto *permissions = stage.chat.window()->findChild<PermissionsSection *>();
    ASSERT_NE(permissions, nullptr);
    ASSERT_TRUE(waitUntil([&] { return silent.runner.count("GET", "/v1/permissions/rules") == 1; }));
    for (const QString &label : rowLabels(permissions)) {
        EXPECT_FALSE(label.contains(u"doesn't ask"_s)) << label.toStdString();
    }
}

} // namespace switching

} // namespace
} // namespace talvo
