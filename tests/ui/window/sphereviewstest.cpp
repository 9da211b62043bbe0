// The workspace through the real window: the rail's tile follows every read of the workspace,
// wherever it was made (a join from Settings, a runner that comes to answer after the start).
#include "core/app/chatstate.h"
#include "core/models/spherememberlistmodel.h"
#include "core/platform/settings.h"
#include "core/sphere/spherestanding.h"
#include "ui/character/fakepagehost.h"
#include "ui/character/talvocharacter.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/pages/workspace/spherememberdelegate.h"
#include "ui/pages/workspace/spheresettingsview.h"
#include "ui/settings/setfield.h"
#include "ui/settings/settingspane.h"
#include "ui/window/chatview.h"
#include "ui/window/chatwindow.h"
#include "ui/window/sidebar/iconstrip.h"
#include "ui/window/sidebar/sidebarview.h"

#include "core/sphere/spherefixture.h"
#include "support/feedviewfixture.h"
#include "support/fontchecks.h"
#include "support/screens.h"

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

} // namespace
} // namespace talvo
