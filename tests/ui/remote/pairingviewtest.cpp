/*
 * Checks the pairing group and the list of paired devices by running the real page and view over a
 * scripted runner, a shell script in place of tailscale and a configuration file in a temporary
 * folder. A test writes those inputs first, then lets the page read them through refreshRoute(),
 * loadDevices() or by showing the view, and last compares rows, texts and buttons. An input does
 * nothing on screen until the page has read it, so the order matters. Requests are counted at the
 * runner, which also proves what was not sent.
 */
#include "ui/remote/pairingview.h"
#include "core/models/paireddevicelistmodel.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/remote/macdevice.h"
#include "core/remote/pairing/pairingpage.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/feedviewfixture.h"
#include "support/layouts.h"
#include "support/screens.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/remote/paireddevicedelegate.h"
#include "ui/remote/qrcodeview.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/spotlit.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::awaitTask;
using test::FakeAnswer;

const QString remoteName = u"talvo-0123456789abcdef.relay.example"_s;
const QString tailHost = u"desk.tail-net.ts.net:8443"_s;
const QString remoteLine = u"Through Remote access: "_s + remoteName;

// Stands in for remote access with plain fields. Setting on tells nobody, so a test has to follow
// it with remoteAccessChanged(), a route check or a new or newly shown view before the page takes
// it in.
class FakeRemote : public RemoteAccessState
{
public:
    bool isOn() const override { return on; }
    std::optional<QString> hostname() const override { return host; }
    bool on = false;
    std::optional<QString> host = remoteName;
};

// link is a JSON object written as a string inside the JSON, hence the escaped quotes, which the
// raw literal passes on as they are. The view takes the host it names, sphere.example, from url
// and not from hostname, and code returns later as the fallback code 123-456.
const QByteArray invitationJson = R"({"url": "https://sphere.example/pair", "name": "n", "hostname": "h",
    "link": "{\"relay\": \"r1\"}", "secret": "s3", "code": "123-456", "expiresAt": "2026-01-31T09:30:00Z"})";

QByteArray deviceJson(const char *id, const char *name)
{
    return R"({"id": ")" + QByteArray(id) + R"(", "name": ")" + name
        + R"(", "created": "2026-01-01T00:00:00Z", "expiresAt": "2026-02-01T09:30:00Z"})";
}

// Imitates what tailscale prints for a served gateway: the tailnet host leads to a handler that
// proxies to port 8810 on this computer. The first part leaves the outer brace open so that
// AllowFunnel can be added, and the last line closes it. There is no single quote in it, so a test
// can put the whole text between single quotes in a shell script.
QByteArray served(bool funnel = false)
{
    QByteArray json =
        R"({"Web": {")" + tailHost.toUtf8() + R"(": {"Handlers": {"/": {"Proxy": "http://127.0.0.1:8810"}}}})";
    if (funnel)
        json += R"(, "AllowFunnel": {")" + tailHost.toUtf8() + R"(": true})";
    return json + '}';
}

// The real page over the loopback runner, a temporary talvid configuration, a fake
// tailscale at an injected path and a stand-in for remote access, with the view over it.
class PairingViewTest : public testing::Test
{
protected:
    // Starts with no way to reach this computer: outside a Talvosphere, remote access off,
    // tailscale failing, no configuration file. Each test adds what it is about. makeView() comes
    // last so that the page finds the answers scripted.
    PairingViewTest()
    {
        fake.on("POST", "/v1/devices", FakeAnswer::json(200, R"({"id":"dev-1"})"));
        sphere(false);
        fake.on("POST", "/v1/pairing/invite", FakeAnswer::json(200, invitationJson));
        fake.on("GET", "/v1/pairing/devices", FakeAnswer::json(200, "[]"));
        writeTailscale("exit 1");
        makeView();
    }

    void makeView()
    {
        // The view refers to the page, so it has to go first; replacing the page under a living
        // view would leave it with a dead reference.
        view.reset();
        // The callbacks read followed and local anew at each call, so a test can change the runner
        // without building another page.
        page = std::make_unique<PairingPage>(
            PairingFeed{[this] { return std::optional<Runner>(followed->runner()); }, [this] { return local; },
                        [this](QString) { return followed->runner(); }, &device},
            &remote, settings,
            PairingPage::Places{folder.filePath(u"config.json"_s), {folder.filePath(u"tailscale"_s)}});
        view = std::make_unique<PairingView>(*page, &feed.store, &window);
        view->resize(600, 700);
    }

    void sphere(bool joined)
    {
        fake.on("GET", "/v1/talvid/sphere",
                FakeAnswer::json(
                    200, joined ? R"({"state": "joined", "owner": "o"})" : R"({"state": "invited", "owner": "o"})"));
    }

    // No content means no file, which is not the same as a file that lacks the gateway: without a
    // file the gateway is taken to be on, while {"other": 1} makes it count as off.
    void writeConfig(const std::optional<QByteArray> &content)
    {
        QFile::remove(folder.filePath(u"config.json"_s));
        if (!content)
            return;
        QFile file(folder.filePath(u"config.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*content);
    }

    // Overwrites the script, which a later route check runs again, so a test can change
    // Tailscale's answer midway. The file is closed before the page can run it, and it needs the
    // execute permission to start at all.
    void writeTailscale(const QByteArray &script)
    {
        QFile file(folder.filePath(u"tailscale"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script + '\n');
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    template<class T = QWidget>
    T *part(const char *name) const
    {
        T *found = view->findChild<T *>(QLatin1StringView(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Asks isHidden() because many tests never show the view, and isVisible() would then be false
    // throughout. isHidden() knows only the widget's own state: a button in a hidden row still
    // counts as shown, so the row must be asked as well.
    bool shown(const char *name) const { return !part(name)->isHidden(); }
    SetRow *row(const char *name) const { return part<SetRow>(name); }

    // Without a target it counts every request of the method. Targets are compared as sent, so an
    // id of a/b has to be given as a%2Fb.
    qsizetype count(const QByteArray &method, const QByteArray &target = {}) const
    {
        qsizetype n = 0;
        for (const test::RecordedRequest &request : fake.requests())
            n += request.method == method && (target.isEmpty() || request.target == target);
        return n;
    }

    QJsonObject lastBody(const QByteArray &target) const
    {
        for (auto request = fake.requests().crbegin(); request != fake.requests().crend(); ++request)
            if (request->target == target)
                return QJsonDocument::fromJson(request->body).object();
        return {};
    }

    // Returns when the page is idle again, whether the invitation came, failed or was refused
    // without a request, so the caller has to check which. The ASSERT leaves only this helper and
    // not the test that called it.
    void invite()
    {
        view->inviteButton().click();
        ASSERT_TRUE(test::waitUntil([&] { return !page->busy(); }));
    }

    // Where "Revoke" of a row is, in the list's viewport.
    QPoint revokePoint(int row) const
    {
        const QRect rect = view->deviceList().visualRect(view->devices().index(row));
        return PairedDeviceDelegate::revokeRect(rect).center();
    }

    // A comma goes in when the body is longer than the opening bracket, that is, before each
    // device but the first. The wait compares only the number of rows, so it proves a new load
    // only if that number changes.
    void showWithDevices(std::initializer_list<QByteArray> devices)
    {
        QByteArray body = "[";
        for (const QByteArray &device : devices)
            body += (body.size() > 1 ? "," : "") + device;
        fake.on("GET", "/v1/pairing/devices", FakeAnswer::json(200, body + ']'));
        view->show();
        ASSERT_TRUE(test::waitUntil([&] { return view->devices().rowCount() == qsizetype(devices.size()); }));
    }

    void screen(const QString &name)
    {
        // The height the view asks for once its rows are laid out, and the picture after that.
        ASSERT_TRUE(test::settleLayouts());
        view->resize(600, view->sizeHint().height());
        ASSERT_TRUE(test::settleLayouts());
        test::saveScreen(view.get(), name);
    }

    QTemporaryDir folder;
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::FakeRunner fake;
    test::FakeRunner *followed = &fake; // the runner the feed follows
    test::FeedViewFixture feed;
    MacDevice device{settings, systemSecretStore(), u"Studio"_s};
    FakeRemote remote;
    // Despite its name not a widget but the state through which settings pages are opened; the
    // tests read its trail and its spotlight.
    ChatState window{settings};
    bool local = true;
    std::unique_ptr<PairingPage> page;
    std::unique_ptr<PairingView> view;
};

// What the "Pair a device" group shows in each state of the route check.
TEST_F(PairingViewTest, TheGroupFollowsTheStateTable)
{
    const QString noWay = u"No way to reach this computer yet"_s;
    const QString funnel = u"The gateway is public through Tailscale Funnel"_s;
    // Each case sets four inputs and whether the check has run, then lists what should be seen.
    // With a funnel and remote access both noticeRow and routeRow are expected: the warning stays,
    // yet remote access still gives a way to pair, so the button is enabled and allowRemoteButton
    // has nothing left to offer. With two routes routeLine is empty, as the choice is made in
    // pairOverRow.
    const struct
    {
        const char *name;
        bool joined;
        bool remoteOn;
        std::optional<QByteArray> config; // none: no file, the gateway on 8810
        QByteArray tailscale;
        bool checked; // the route check has ended
        QStringList rows;
        QString routeLine;
        bool enabled;
        QString noticeTitle;
        QStringList noticeButtons;
        const char *screen = nullptr; // saved for a person to look at
    } cases[] = {
        {"in a Talvosphere",
         true,
         false,
         std::nullopt,
         "exit 1",
         true,
         {u"routeRow"_s},
         u"Through your Talvosphere"_s,
         true,
         {},
         {}},
        {"before the check, remote access",
         false,
         true,
         std::nullopt,
         "exit 1",
         false,
         {u"routeRow"_s},
         remoteLine,
         true,
         {},
         {}},
        {"before the check, nothing", false, false, std::nullopt, "exit 1", false, {u"routeRow"_s}, {}, false, {}, {}},
        {"gateway off",
         false,
         true,
         R"({"other": 1})",
         "exit 1",
         true,
         {u"noticeRow"_s},
         {},
         false,
         u"The gateway is off"_s,
         {u"openSphereButton"_s, u"allowRemoteButton"_s, u"checkAgainButton"_s}},
        {"funnel, no remote access",
         false,
         false,
         std::nullopt,
         "printf '%s' '" + served(true) + "'",
         true,
         {u"noticeRow"_s},
         {},
         false,
         funnel,
         {u"openSphereButton"_s, u"allowRemoteButton"_s, u"checkAgainButton"_s},
         "pairing-funnel"},
        {"funnel, remote access",
         false,
         true,
         std::nullopt,
         "printf '%s' '" + served(true) + "'",
         true,
         {u"noticeRow"_s, u"routeRow"_s},
         remoteLine,
         true,
         funnel,
         {u"openSphereButton"_s, u"checkAgainButton"_s}},
        {"no route at all",
         false,
         false,
         std::nullopt,
         "echo '{}'",
         true,
         {u"noticeRow"_s},
         {},
         false,
         noWay,
         {u"openSphereButton"_s, u"allowRemoteButton"_s, u"checkAgainButton"_s},
         "pairing-no-route"},
        {"one route",
         false,
         false,
         std::nullopt,
         "printf '%s' '" + served() + "'",
         true,
         {u"routeRow"_s},
         u"Over Tailscale: "_s + tailHost,
         true,
         {},
         {}},
        {"two routes",
         false,
         true,
         std::nullopt,
         "printf '%s' '" + served() + "'",
         true,
         {u"pairOverRow"_s, u"routeRow"_s},
         {},
         true,
         {},
         {},
         "pairing-two-routes"},
    };
    // Without this allowRemoteButton would stay hidden, and the expected buttons include it.
    settings.setValue(u"showEverything"_s, true);
    for (const auto &want : cases) {
        SCOPED_TRACE(want.name);
        sphere(want.joined);
        remote.on = want.remoteOn;
        writeConfig(want.config);
        writeTailscale(want.tailscale);
        // A new page for each case, built after its inputs are written. Cases with checked false
        // need a page that has never run the check, not one that remembers the last case.
        makeView();
        if (want.checked)
            awaitTask(page->refreshRoute());
        QStringList rows;
        for (const char *name : {"invitationRow", "noticeRow", "pairOverRow", "routeRow"})
            if (shown(name))
                rows.append(QLatin1StringView(name));
        EXPECT_EQ(rows, want.rows);
        // Read even when the row is hidden, so a case without a route also requires its label to
        // be empty.
        EXPECT_EQ(part<Spotlit>("routeRow")->findChild<SetRow *>()->label(), want.routeLine);
        EXPECT_EQ(view->inviteButton().text(), u"Pair a device"_s);
        EXPECT_EQ(view->inviteButton().isEnabled(), want.enabled);
        if (!want.noticeTitle.isEmpty()) {
            EXPECT_EQ(row("noticeRow")->label(), want.noticeTitle);
            EXPECT_TRUE(row("noticeRow")->about());
        }
        QStringList buttons;
        for (const char *name : {"openSphereButton", "allowRemoteButton", "checkAgainButton"})
            if (shown("noticeRow") && shown(name))
                buttons.append(QLatin1StringView(name));
        EXPECT_EQ(buttons, want.noticeButtons);
        if (want.screen) {
            screen(QLatin1StringView(want.screen));
            EXPECT_TRUE(test::shows(view.get(), {u"Pair a device"_s, want.noticeTitle, want.routeLine}));
        }
    }
}

TEST_F(PairingViewTest, ShowEverythingAndRemoteAccessReTextTheRowsInPlace)
{
    writeTailscale("echo '{}'");
    awaitTask(page->refreshRoute());
    settings.setValue(u"showEverything"_s, true);
    SetRow *notice = row("noticeRow");
    EXPECT_TRUE(notice->about()->contains(u"turn on Remote access, or publish"_s));
    EXPECT_TRUE(shown("allowRemoteButton"));
    settings.setValue(u"showEverything"_s, false);
    EXPECT_EQ(row("noticeRow"), notice) << "the same row, re-texted";
    EXPECT_FALSE(notice->about()->contains(u"Remote access"_s));
    EXPECT_TRUE(notice->about()->contains(u"Or publish the gateway"_s));
    EXPECT_TRUE(part("allowRemoteButton")->isHidden());

    remote.on = true;
    // The route check is not run again: its result still holds, and remote access alone is enough
    // to end the notice.
    page->remoteAccessChanged();
    EXPECT_TRUE(notice->isHidden());
    EXPECT_EQ(part<Spotlit>("routeRow")->findChild<SetRow *>()->label(), remoteLine);
    EXPECT_TRUE(view->inviteButton().isEnabled());
}

TEST_F(PairingViewTest, PairOverListsRemoteAccessFirstAndKeepsThePick)
{
    remote.on = true;
    writeTailscale("printf '%s' '" + served() + "'");
    awaitTask(page->refreshRoute());
    QComboBox &select = view->routeSelect();
    ASSERT_EQ(select.count(), 2);
    EXPECT_EQ(select.itemText(0), u"Remote access"_s);
    EXPECT_EQ(select.itemText(1), u"Tailscale"_s);
    EXPECT_EQ(select.currentIndex(), 0);

    select.setCurrentIndex(1);
    // setCurrentIndex() does not emit activated, which Qt keeps for choices made by a person, so
    // the test emits it itself.
    Q_EMIT select.activated(1);
    EXPECT_EQ(page->route(), PairingRoute::tailscale(tailHost));
    invite();
    EXPECT_EQ(row("invitationRow")->about(),
              u"Over Tailscale: "_s + tailHost + u". Valid for two minutes. The code is single-use."_s);

    writeTailscale("exit 1");
    awaitTask(page->refreshRoute());
    EXPECT_TRUE(part("pairOverRow")->isHidden());
    EXPECT_EQ(part<Spotlit>("routeRow")->findChild<SetRow *>()->label(), remoteLine);
    // The route in use and the pick are kept apart: with Tailscale failing, remote access is used,
    // while chosen() still names Tailscale.
    EXPECT_EQ(page->route(), PairingRoute::remote(remoteName));
    EXPECT_EQ(page->chosen(), PairingRoute::tailscale(tailHost));
}

TEST_F(PairingViewTest, InvitationsShowTheirCodeAndKeepItThroughAFailure)
{
    settings.setValue(u"showEverything"_s, true);
    sphere(true);
    awaitTask(page->refreshRoute());
    invite();
    EXPECT_EQ(lastBody("/v1/pairing/invite").keys(), (QStringList{u"approval"_s, u"name"_s}));
    ASSERT_TRUE(shown("invitationRow"));
    ASSERT_TRUE(page->invitation());
    // Kept to the end of the test. The second invitation is made from the same answer, so this
    // payload is also what must remain on screen after the third one fails.
    const std::optional<QByteArray> payload = page->invitation()->qrPayload();
    EXPECT_EQ(view->qrCode().payload(), payload);
    EXPECT_FALSE(view->qrCode().isHidden());
    EXPECT_EQ(row("invitationRow")->about(),
              u"Through your Talvosphere: sphere.example. Valid for two minutes. The code is single-use."_s);
    EXPECT_TRUE(part("fallbackCode")->isHidden()) << "never in a Talvosphere";
    EXPECT_EQ(view->inviteButton().text(), u"Create new invitation"_s);
    screen(u"pairing-through-sphere"_s);

    // Outside a workspace, with everything shown, the fallback code stands under the QR code.
    sphere(false);
    remote.on = true;
    awaitTask(page->refreshRoute());
    invite();
    EXPECT_EQ(part<QLabel>("fallbackCode")->text(), u"Fallback code: 123-456"_s);
    EXPECT_FALSE(part("fallbackCode")->isHidden());
    EXPECT_EQ(part<QLabel>("fallbackCode")->textFormat(), Qt::PlainText);
    screen(u"pairing-fallback-code"_s);

    // A failing invitation keeps the code on screen and shows the runner's sentence.
    fake.on("POST", "/v1/pairing/invite", FakeAnswer::json(500, R"({"error": "The <b>gateway</b> is busy."})"));
    invite();
    EXPECT_EQ(view->qrCode().payload(), payload);
    EXPECT_EQ(view->pairGroup().problem(), u"The <b>gateway</b> is busy."_s);
    screen(u"pairing-problem"_s);
}

TEST_F(PairingViewTest, TheButtonSaysCreatingWhileBusy)
{
    remote.on = true;
    page->remoteAccessChanged();
    bool seen = false;
    // Holds the answer until seen is set, so the busy state lasts as long as the checks need and
    // no delay has to be guessed.
    fake.on("POST", "/v1/pairing/invite", FakeAnswer::json(200, invitationJson).delayUntil([&] { return seen; }));
    view->inviteButton().click();
    ASSERT_TRUE(test::waitUntil([&] { return count("POST", "/v1/pairing/invite") == 1; }));
    EXPECT_EQ(view->inviteButton().text(), u"Creating…"_s);
    EXPECT_FALSE(view->inviteButton().isEnabled());
    seen = true;
    ASSERT_TRUE(test::waitUntil([&] { return !page->busy(); }));
    EXPECT_EQ(view->inviteButton().text(), u"Create new invitation"_s);
    EXPECT_TRUE(view->inviteButton().isEnabled());
}

TEST_F(PairingViewTest, ARunnerElsewhereListsNothingAndCannotInvite)
{
    local = false;
    remote.on = true;
    view->show();
    // The route check that showing starts serves as a signal. Waiting for its end gives a wrongly
    // sent device request time to arrive, so that the count of 0 means something.
    ASSERT_TRUE(test::waitUntil([&] { return page->tailnet().has_value(); }));
    EXPECT_EQ(count("GET", "/v1/pairing/devices"), 0);
    EXPECT_FALSE(shown("deviceList"));
    EXPECT_TRUE(shown("noneYet"));
    EXPECT_EQ(view->pairGroup().problem(), std::nullopt);
    invite();
    EXPECT_EQ(
        view->pairGroup().problem(),
        u"Pairing needs the runner on this computer: turn on Settings \u203a Runner \u203a This computer first."_s);
    EXPECT_EQ(count("POST", "/v1/pairing/invite"), 0);
}

// A list that could not be read is not said to be empty; the next reading that works lists.
TEST_F(PairingViewTest, AListThatCouldNotBeReadSaysSo)
{
    fake.on("GET", "/v1/pairing/devices", FakeAnswer::json(404, R"({"error":"not found"})"));
    view->show();
    // Waits on the problem, because the number of rows is 0 both before the reading and after it
    // has failed.
    ASSERT_TRUE(test::waitUntil([&] { return page->devicesProblem().has_value(); }));
    EXPECT_TRUE(shown("noneYet"));
    EXPECT_EQ(row("noneYet")->label(), u"Couldn't read the paired devices. not found"_s);
    ASSERT_TRUE(test::waitUntil([&] { return page->tailnet().has_value(); })) << "the route check has ended";
    screen(u"pairing-devices-unread"_s);

    fake.on("GET", "/v1/pairing/devices", FakeAnswer::json(200, "[]"));
    awaitTask(page->loadDevices());
    EXPECT_EQ(page->devicesProblem(), std::nullopt);
    EXPECT_EQ(row("noneYet")->label(), u"None yet"_s);
}

TEST_F(PairingViewTest, DevicesAreRevokedInPlace)
{
    EXPECT_TRUE(shown("noneYet"));
    QLabel &noneYet = row("noneYet")->labelView();
    EXPECT_EQ(noneYet.palette().color(QPalette::WindowText), Palette::textTertiary);
    screen(u"pairing-none-yet"_s);
    // Inset from the card's edge as every row's label is, not flush against it.
    EXPECT_EQ(noneYet.mapTo(&view->devicesGroup().card(), QPoint()).x(),
              Metrics::setCardInset + Metrics::setRowInsets.left());

    // The slash in the first id would split the path in two if it were sent as it stands, and one
    // name carries markup.
    showWithDevices({deviceJson("a/b", "Phone"), deviceJson("p2", "Pad <i>"), deviceJson("p3", "Watch")});
    QListView &list = view->deviceList();
    EXPECT_FALSE(shown("noneYet"));
    EXPECT_EQ(list.height(), 3 * PairedDeviceDelegate::rowHeight);
    QSignalSpy removed(&view->devices(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&view->devices(), &QAbstractItemModel::modelReset);

    // Only 204 counts as revoked. The 200 with an empty object and the 401 both leave the three
    // rows and give a sentence; the 204 takes one row away and also clears the sentence the 401
    // left behind.
    const struct
    {
        int status;
        QByteArray body;
        std::optional<QString> problem;
        int left;
    } answers[] = {
        {200, "{}", u"The runner refused to revoke that device."_s, 3},
        {401, "", u"The runner didn't let this device in."_s, 3},
        {204, "", std::nullopt, 2},
    };
    for (const auto &answer : answers) {
        SCOPED_TRACE(answer.status);
        // The id travels as one path segment.
        fake.on("DELETE", "/v1/pairing/devices/a%2Fb", FakeAnswer::json(answer.status, answer.body));
        const qsizetype before = count("DELETE");
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, revokePoint(0));
        // Both conditions are needed: the request alone may still be waiting for its answer, and
        // isRevoking() alone is also false before the click has taken effect.
        ASSERT_TRUE(test::waitUntil([&] { return count("DELETE") == before + 1 && !page->isRevoking(u"a/b"_s); }));
        EXPECT_EQ(view->pairGroup().problem(), answer.problem);
        EXPECT_EQ(view->devices().rowCount(), answer.left);
    }
    // One removal signal and no reset in three attempts. A reset would make the list forget its
    // current row and selection.
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(list.height(), 2 * PairedDeviceDelegate::rowHeight);

    // Delete on the current row, and the context menu's "Revoke", each revoke that row.
    fake.on("DELETE", "/v1/pairing/devices/p2", FakeAnswer(204));
    fake.on("DELETE", "/v1/pairing/devices/p3", FakeAnswer(204));
    list.setCurrentIndex(view->devices().index(0));
    QTest::keyClick(&list, Qt::Key_Delete);
    ASSERT_TRUE(test::waitUntil([&] { return view->devices().rowCount() == 1; }));
    // The row below has moved up, so index 0 is now p3; it is made current because Revoke acts on
    // the current row.
    list.setCurrentIndex(view->devices().index(0));
    ASSERT_EQ(list.actions().size(), 1);
    EXPECT_EQ(list.actions().at(0)->text(), u"Revoke"_s);
    list.actions().at(0)->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return view->devices().rowCount() == 0; }));
    EXPECT_TRUE(shown("noneYet"));
    EXPECT_FALSE(shown("deviceList"));
    EXPECT_EQ(reset.size(), 0);
}

// The current row's Revoke wears the list's focus ring, and answers Space as a button does.
TEST_F(PairingViewTest, TheRingedRevokeAnswersSpace)
{
    showWithDevices({deviceJson("a", "Phone")});
    fake.on("DELETE", "/v1/pairing/devices/a", FakeAnswer(204));
    QListView &list = view->deviceList();
    list.setCurrentIndex(view->devices().index(0));
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([&] { return view->devices().rowCount() == 0; }));
    EXPECT_EQ(count("DELETE"), 1);
}

TEST_F(PairingViewTest, ADoubleClickOnRevokeSendsOneDelete)
{
    showWithDevices({deviceJson("a", "Phone"), deviceJson("b", "Pad"), deviceJson("c", "Watch")});
    bool clicked = false;
    // The answer is held until the clicks are done. Otherwise the row would be gone, Watch would
    // move up to index 1, and the next click would revoke another device.
    fake.on("DELETE", "/v1/pairing/devices/b", FakeAnswer(204).delayUntil([&] { return clicked; }));
    QTest::mouseClick(view->deviceList().viewport(), Qt::LeftButton, {}, revokePoint(1));
    ASSERT_TRUE(test::waitUntil([&] { return count("DELETE") == 1; }));
    EXPECT_TRUE(view->devices().index(1).data(PairedDeviceListModel::RevokingRole).toBool());
    screen(u"pairing-devices"_s);
    QTest::mouseClick(view->deviceList().viewport(), Qt::LeftButton, {}, revokePoint(1));
    QTest::mouseDClick(view->deviceList().viewport(), Qt::LeftButton, {}, revokePoint(1));
    clicked = true;
    ASSERT_TRUE(test::waitUntil([&] { return view->devices().rowCount() == 2; }));
    // A second removal would be there before a later request is answered.
    ASSERT_TRUE(fake.passLaterRequest());
    // The later request is itself a DELETE, so 1 for the device and 1 for /v1/jobs/later make 2; a
    // doubled removal would make 3.
    EXPECT_EQ(count("DELETE"), 2) << "one removal, and the later request";
    EXPECT_EQ(count("DELETE", "/v1/jobs/later"), 1);
    EXPECT_EQ(view->pairGroup().problem(), std::nullopt);
}

TEST_F(PairingViewTest, RowsSpeakTheirNameAndExpiryAndShowNamesAsText)
{
    showWithDevices({deviceJson("a", "<b>Phone</b>")});
    const QModelIndex first = view->devices().index(0);
    // The expiry is taken from the model so that the check does not depend on how dates are
    // written. The tags stay in the name, as nothing here may read them as markup.
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(),
              u"<b>Phone</b>, "_s + first.data(PairedDeviceListModel::ExpiryTextRole).toString());
}

TEST_F(PairingViewTest, TheSpotlightLightsTheButtonRowUntilUsedOrHidden)
{
    remote.on = true;
    page->remoteAccessChanged();
    view->show();
    window.openSettings(SettingsPage::runner, SettingsSpotlight::pairDevice);
    EXPECT_TRUE(part<Spotlit>("routeRow")->isOn());
    view->inviteButton().click();
    EXPECT_EQ(window.spotlight(), std::nullopt);
    EXPECT_FALSE(part<Spotlit>("routeRow")->isOn());
    ASSERT_TRUE(test::waitUntil([&] { return !page->busy(); }));

    window.openSettings(SettingsPage::runner, SettingsSpotlight::pairDevice);
    view->hide();
    EXPECT_EQ(window.spotlight(), std::nullopt);

    // Another page's spotlight is not this group's to clear.
    view->show();
    window.openSettings(SettingsPage::runner, SettingsSpotlight::remoteAccess);
    view->hide();
    EXPECT_EQ(window.spotlight(), SettingsSpotlight::remoteAccess);
}

TEST_F(PairingViewTest, NoticeButtonsOpenTheirPages)
{
    settings.setValue(u"showEverything"_s, true);
    writeConfig(R"({"other": 1})");
    awaitTask(page->refreshRoute());
    part<QPushButton>("allowRemoteButton")->click();
    ASSERT_TRUE(window.trail().last());
    EXPECT_EQ(window.trail().last()->page, SettingsPage::remote);
    EXPECT_EQ(window.spotlight(), SettingsSpotlight::remoteAccess);
    screen(u"pairing-gateway-off"_s);

    part<QPushButton>("openSphereButton")->click();
    EXPECT_EQ(window.trail().last()->page, SettingsPage::sphere);
    EXPECT_EQ(window.spotlight(), std::nullopt);

    // "Check again" runs the route check: a fixed configuration ends the notice.
    writeConfig(std::nullopt);
    // No remoteAccessChanged() here: the check behind the button has to notice remote access as
    // well as the missing file. Without a file the gateway is on again, and remote access is the
    // route, since tailscale still fails.
    remote.on = true;
    part<QPushButton>("checkAgainButton")->click();
    ASSERT_TRUE(test::waitUntil([&] { return part("noticeRow")->isHidden(); }));
    EXPECT_TRUE(shown("routeRow"));
}

// The page's loads end when it goes away: a late list is not written.
TEST_F(PairingViewTest, HidingDuringAHeldDeviceLoadWritesNothingLater)
{
    bool hidden = false;
    fake.on("GET", "/v1/pairing/devices",
            FakeAnswer::json(200, "[" + deviceJson("a", "Phone") + "]").delayUntil([&] { return hidden; }));
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/v1/pairing/devices") == 1; }));
    view->hide();
    // Only now may the answer go out, so it comes to a page that has already been hidden.
    hidden = true;
    // The load has left its connection, cancelled or having read the list, and what follows on
    // the client has run.
    const qsizetype load = std::find_if(fake.requests().cbegin(), fake.requests().cend(),
                                        [](const auto &request) { return request.target == "/v1/pairing/devices"; })
        - fake.requests().cbegin();
    ASSERT_TRUE(test::waitUntil([&] { return fake.isClientGone(load); }));
    // Lets events still queued in this thread run, so a late write would have happened before the
    // checks.
    test::spinFor(0ms);
    EXPECT_TRUE(page->devices().isEmpty());
    EXPECT_EQ(view->devices().rowCount(), 0);

    // Shown again, it loads again.
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return view->devices().rowCount() == 1; }));
}

} // namespace
} // namespace talvo

namespace talvo {
namespace {

// Whatever the page showed of the runner followed before goes at a switch, wherever the feed
// goes and however that runner answers: no code a phone could pair with it, none of its
// phones, none of its sentences.
TEST_F(PairingViewTest, ASwitchOfRunnerLeavesNothingOfTheOtherRunner)
{
    // How the runner switched to behaves: it lists its phone, turns both readings down with 401,
    // or never answers them.
    enum class Answers { yes, refuses, silent };
    // A remote runner lists nothing even when it answers, because the device list is read only
    // from a runner on this computer; its cases expect 0 devices and the sentence that says so.
    const struct
    {
        const char *name;
        bool local;
        Answers answers;
        int devices; // listed once the page read the new runner
        QString noneYet;
    } cases[] = {
        {"this computer answers", true, Answers::yes, 1, {}},
        {"this computer refuses", true, Answers::refuses, 0,
         u"Couldn't read the paired devices. The runner didn't let this device in."_s},
        {"this computer is silent", true, Answers::silent, 0, u"None yet"_s},
        {"a remote runner", false, Answers::yes, 0,
         u"Couldn't read the paired devices. Pairing needs the runner on this computer: turn on Settings \u203a "
         u"Runner \u203a This computer first."_s},
        {"a remote runner that is silent", false, Answers::silent, 0,
         u"Couldn't read the paired devices. Pairing needs the runner on this computer: turn on Settings \u203a "
         u"Runner \u203a This computer first."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The last round left followed on a runner that ended with that round, so it must be put
        // back before a page is built.
        followed = &fake;
        local = true;
        makeView();
        sphere(true);
        showWithDevices({deviceJson("a1", "Phone of A")});
        ASSERT_TRUE(test::waitUntil([&] { return page->inSphere(); }));
        invite();
        ASSERT_TRUE(shown("invitationRow"));
        // First a good invitation, then a failing one: the code stays and the sentence is added,
        // so both are on screen when the runner changes.
        fake.on("POST", "/v1/pairing/invite", FakeAnswer::json(500, R"({"error": "A is busy."})"));
        invite();
        ASSERT_EQ(view->pairGroup().problem(), u"A is busy."_s);
        fake.on("POST", "/v1/pairing/invite", FakeAnswer::json(200, invitationJson));

        test::FakeRunner other;
        other.on("GET", "/v1/talvid/sphere", FakeAnswer::json(200, R"({"state": "none"})"));
        other.on("GET", "/v1/pairing/devices", FakeAnswer::json(200, "[" + deviceJson("b1", "Phone of B") + "]"));
        if (c.answers == Answers::refuses) {
            other.on("GET", "/v1/talvid/sphere", FakeAnswer::json(401, ""));
            other.on("GET", "/v1/pairing/devices", FakeAnswer::json(401, ""));
        }
        if (c.answers == Answers::silent) {
            other.on("GET", "/v1/talvid/sphere", FakeAnswer::never());
            other.on("GET", "/v1/pairing/devices", FakeAnswer::never());
        }
        // Both are changed before the feed switches, as the page's callbacks read them and a
        // reading started by the switch must reach the new runner.
        followed = &other;
        local = c.local;
        feed.switchRunner(c.local);

        // Checked right after the switch with no wait: what belongs to the old runner has to go at
        // once, since a silent new one would never cause it.
        EXPECT_FALSE(shown("invitationRow")) << "no code of the runner before";
        EXPECT_EQ(view->qrCode().payload(), std::nullopt);
        EXPECT_NE(view->inviteButton().text(), u"Create new invitation"_s);
        EXPECT_EQ(view->pairGroup().problem(), std::nullopt) << "no sentence of the runner before";
        EXPECT_NE(part<Spotlit>("routeRow")->findChild<SetRow *>()->label(), u"Through your Talvosphere"_s);
        // A silent runner gives no answer to wait for, so the test waits until it has been asked.
        // A silent remote runner is not waited for that way, because its device list is not asked
        // for.
        if (c.answers == Answers::silent && c.local) {
            ASSERT_TRUE(test::waitUntil([&] { return other.requests().size() >= 2; }));
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return view->devices().rowCount() == c.devices && !page->busy(); }));
        }
        // With 0 devices expected, the wait above may end before anything was read, so the label
        // is awaited too.
        if (!c.noneYet.isEmpty()) {
            ASSERT_TRUE(test::waitUntil([&] { return row("noneYet")->label() == c.noneYet; }));
        }
        EXPECT_EQ(view->devices().rowCount(), c.devices);
        for (int row = 0; row < view->devices().rowCount(); ++row)
            EXPECT_EQ(view->devices().device(row).name, u"Phone of B"_s);
        EXPECT_FALSE(page->inSphere()) << "the workspace of the runner before";
        if (c.answers == Answers::yes && c.local)
            screen(u"pairing-after-switch"_s);
        view.reset();
    }
}

} // namespace
} // namespace talvo
