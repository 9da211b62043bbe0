// The remote access page over real remote access, a loopback control plane and a tunnel the
// test drives.
#include "core/app/chatstate.h"
#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/p256.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/platform/vaultstore.h"
#include "core/remote/installationkey.h"
#include "core/remote/remoteaccess.h"
#include "support/awaittask.h"
#include "support/fakecontrolplane.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/settings/remoteaccesssettingsview.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setswitch.h"
#include "ui/settings/settingspane.h"
#include "ui/settings/setvalue.h"
#include "ui/settings/spotlit.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Provider = ControlPlane::Provider;
using test::FakeControlPlane;
using test::SphereAnswer;

// An installation as the control plane knows it; once it has an endpoint, the daily check-in
// finds the hostname still there.
QByteArray installationJson(const QByteArray &provider = "google", bool endpoint = true)
{
    // The JSON is spliced from raw pieces, so the provider goes in unescaped and has to be plain
    // text. With "apple" and no endpoint, the answer names an Apple account and carries no
    // hostname.
    QByteArray json = R"({"installation":{"id":"i1","account":{"provider":")" + provider
        + R"(","domain":"acme.example"},"name":"Desk","platform":"linux","createdAt":"2026-01-02T03:04:05Z")";
    if (endpoint)
        json += R"(,"endpoint":{"hostname":"desk.talvo.example","tunnelId":"t1","createdAt":"2026-01-02T03:04:05Z"})";
    // The two braces close the installation object and the object around it. They come last so
    // that the endpoint, when there is one, lands inside the installation.
    return json + "}}";
}

// The runner's tunnel as the test wants it: it connects once let.
class HeldTunnel : public TunnelHost
{
public:
    QCoro::Task<void> ensureAvailable() override { co_return; }
    // Counts the request before waiting, so a test can see that the runner was asked while the
    // connection is still held back. Connected is reported through onState, as a state change and
    // not as a return value.
    QCoro::Task<void> start(QString) override
    {
        ++starts;
        // Waits in short sleeps instead of blocking, so the event loop keeps running and the test
        // can clear the flag from the same thread.
        while (held)
            co_await sleepFor(2ms);
        onState(TunnelState{TunnelState::Kind::connected, {}});
    }
    QCoro::Task<void> stop() override
    {
        // A default state reports the tunnel as no longer connected before the task ends, so
        // whoever awaits the stop has already been told.
        onState(TunnelState{});
        co_return;
    }
    QCoro::Task<void> refresh() override { co_return; }
    std::optional<QString> missing() const override { return missingSentence; }

    std::optional<QString> missingSentence; // what this build lacks
    bool held = false;
    int starts = 0; // how often the runner was asked to start it
};

// Holds one loopback control plane, one secret store and one tunnel for a whole test, while remote
// access and the page can be torn down and built again on top of them. That is how a test plays a
// restart: what was saved stays, and what was running is new.
class RemoteAccessPage : public testing::Test
{
protected:
    // Gives each route a working answer, so a test states just what differs. A test that needs
    // another answer calls on() again for the same route, as the sign-in test does.
    RemoteAccessPage()
    {
        // The sign-in choices are asked for before a computer has registered, so this route is set
        // apart as one that takes no signature.
        plane.on("GET", "v1/auth", {200, R"({"providers":["google","apple"],"workspaces":["acme.example"]})"},
                 FakeControlPlane::Signing::none);
        plane.on("GET", "v1/installations/self", {200, installationJson()});
        // A fresh registration has no endpoint yet. The hostname comes from the next route, so
        // turning on for the first time has to make both calls.
        plane.on("POST", "v1/installations", {201, installationJson("apple", false)});
        plane.on("POST", "v1/installations/self/endpoint",
                 {200,
                  R"({"endpoint":{"hostname":"desk.talvo.example","tunnelId":"t1",)"
                  R"("createdAt":"2026-01-02T03:04:05Z"}})"});
        plane.on("GET", "v1/installations/self/endpoint/token", {200, R"({"token":"tt-1","hostname":"x"})"});
        plane.on("POST", "v1/auth/apple/start", {200, R"({"url":"https://id.example/start","state":"s1"})"});
        plane.on("POST", "v1/auth/google/start", {200, R"({"url":"https://id.example/start","state":"s1"})"});
        plane.on("DELETE", "v1/installations/self", {204, {}});
    }
    ~RemoteAccessPage() override
    {
        // The page goes before remote access stops, so it doesn't react to the changes that
        // stopping causes. Remote access may be gone already, since some tests reset it
        // themselves.
        view.reset();
        if (remote)
            remote->stop();
    }

    // This computer set up before: its key kept, its hostname known, remote access on or off.
    void setUp(bool on)
    {
        // The tests call this by hand, before remote access is built: GoogleTest runs SetUp by
        // itself, with a capital S, and not this method. The key is a new one each time, saved as
        // its base64 text behind the "sw:" prefix.
        const QByteArray scalar = crypto::P256PrivateKey::generate().scalar().toByteArray();
        test::awaitTask(
            secrets->save(InstallationKey::itemName, u"sw:"_s + QString::fromLatin1(crypto::encodeBase64(scalar))));
        // These three settings are what the state test removes to get back to a computer never set
        // up. A key added here has to be removed there too.
        settings.setValue(u"remote.enabled"_s, on);
        settings.setValue(u"remote.hostname"_s, u"desk.talvo.example"_s);
        settings.setValue(u"remote.provider"_s, u"google"_s);
    }

    // Builds remote access on the fixture's lasting parts and replaces its two slow outside steps,
    // sleeping and the browser's sign-in. The reference is good until the remote is reset or made
    // again.
    RemoteAccess &makeRemote()
    {
        ControlPlane client;
        client.base = plane.base();
        remote = std::make_unique<RemoteAccess>(client, secrets, settings, tunnel);
        // The asked duration is ignored: the sleep ends once it is cancelled and not before. Work
        // that waits for its next turn therefore never comes round in a test, and the recorded
        // requests stay countable.
        remote->setSleep([](std::chrono::milliseconds, CancellationToken cancel) -> QCoro::Task<> {
            while (!cancel.isCancelled())
                co_await sleepFor(20ms, cancel);
        });
        // Takes the browser's place. While signInHeld is set the sign-in stays open, which gives a
        // test time to look at the page in the middle of it.
        remote->setAuthenticate([this](QUrl) -> QCoro::Task<QUrl> {
            while (signInHeld)
                co_await sleepFor(2ms);
            // The state s1 is the one both start routes hand out, so the callback matches the
            // sign-in that was begun. Change one and the other has to follow.
            co_return QUrl(u"talvo-signin://done?state=s1&code=c1"_s);
        });
        return *remote;
    }

    // Makes a new remote access as well as a new page. A test that shows a second page resets the
    // view and then the remote first, so that no page is left referring to a replaced one.
    RemoteAccessSettingsView &show()
    {
        makeRemote();
        view = std::make_unique<RemoteAccessSettingsView>(*remote, &window);
        view->resize(540, 620);
        view->show();
        return *view;
    }

    // Gives the labels of the rows not hidden within the group, in the order of the group's
    // children. A visible row without a label counts too, as an empty string. Visibility is
    // measured against the group, so it doesn't depend on the window being on screen.
    QStringList shownRows(SetGroup &group)
    {
        QStringList labels;
        for (SetRow *row : group.findChildren<SetRow *>())
            if (row->isVisibleTo(&group))
                labels.append(row->label());
        return labels;
    }
    // Asks the control plane for the sign-in choices through remote access and waits for the
    // answer: a question remote access sent before it has reached the plane by then.
    void passLaterQuestion() { test::awaitTask(remote->loadProviders()); }

    // Compares the end of the target, so the plane's "/cp" prefix doesn't matter. A call to
    // v1/installations/self/endpoint isn't counted for v1/installations/self, because it ends
    // differently. The count covers the whole test, not the time since the last check.
    int planeCalls(const QByteArray &method, const QByteArray &path) const
    {
        int count = 0;
        for (const test::SphereRequest &request : plane.requests())
            count += request.method == method && request.target.endsWith(path);
        return count;
    }

    // The order of the members matters, since C++ destroys them in reverse. The folder outlives
    // the settings file in it, the settings outlive the window state that reads them, and the view
    // goes before the remote access it shows.
    QTemporaryDir folder{test::TestHome::path() + u"/remotepage-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.ini"_s)};
    ChatState window{settings};
    FakeControlPlane plane{"/cp"};
    // Shared with each remote access made, so a saved key is still there when a test builds a
    // second one.
    std::shared_ptr<MemoryVaultStore> secrets = std::make_shared<MemoryVaultStore>();
    std::shared_ptr<HeldTunnel> tunnel = std::make_shared<HeldTunnel>();
    bool signInHeld = false;
    std::unique_ptr<RemoteAccess> remote;
    std::unique_ptr<RemoteAccessSettingsView> view;
};

// Runs three cases through the same fixture, each with its page and remote access built from
// scratch. The last case stays open after the loop, and the check for the connected state
// continues from it.
TEST_F(RemoteAccessPage, EachStateShowsItsGroupsRowsAndWord)
{
    struct Case
    {
        const char *name;
        std::optional<bool> setUpOn; // none: never set up
        bool signIn;
        QStringList remoteRows;
        bool switchOn;
        bool switchEnabled;
        QString status;
    };
    const QString reach = u"Reach this computer from anywhere"_s;
    // The empty string at the end of two lists is a visible row that has no label. A computer
    // never set up has neither that row nor the hostname.
    const Case cases[] = {
        {"never set up", std::nullopt, true, {reach, u"Status"_s}, false, false, u"Not set up"_s},
        {"set up and off", false, false, {reach, u"Hostname"_s, u"Status"_s, QString()}, false, true, u"Off"_s},
        {"on", true, false, {reach, u"Hostname"_s, u"Status"_s, QString()}, true, true, u"Starting\u2026"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The view and the remote go first, so nothing is still running on the settings and the
        // key when they are cleared for the next case.
        view.reset();
        remote.reset();
        for (const QString &key : {u"remote.enabled"_s, u"remote.hostname"_s, u"remote.provider"_s})
            settings.remove(key);
        test::awaitTask(secrets->remove(InstallationKey::itemName));
        if (c.setUpOn)
            setUp(*c.setUpOn);
        // The plane keeps its requests from case to case, so the number before the page opens is
        // the base. If 1 was there, the count has to be 2 after the later question; 3 would mean
        // that the page had asked as well.
        const int asked = planeCalls("GET", "v1/auth");
        RemoteAccessSettingsView &page = show();
        EXPECT_EQ(page.signInRing().isVisible(), c.signIn);
        EXPECT_EQ(page.accountValue().isVisible(), !c.signIn);
        EXPECT_EQ(shownRows(page.remoteGroup()), c.remoteRows);
        EXPECT_EQ(page.remoteSwitch().isOn(), c.switchOn);
        EXPECT_EQ(page.remoteSwitch().isEnabled(), c.switchEnabled);
        // Read before the event loop has run again, so the "on" case is still starting here
        // although the tunnel isn't held.
        EXPECT_EQ(page.statusValue().text(), c.status);
        EXPECT_FALSE(page.statusValue().isConnected());
        if (c.signIn) {
            // The control plane's choices load on show, and name the workspaces.
            ASSERT_TRUE(test::waitUntil(
                [&] { return page.accountGroup().footer().value_or(QString()).contains(u"acme.example"_s); }));
            // Stops the test when the count is wrong, because the lines below index into the list.
            ASSERT_EQ(page.signInButtons().size(), 2);
            EXPECT_EQ(page.signInButtons().at(0)->text(), u"Sign in with Google"_s);
            EXPECT_EQ(page.signInButtons().at(1)->text(), u"Sign in with Apple"_s);
            EXPECT_EQ(page.signInButtons().at(0)->height(), SignInButton::buttonHeight);
        } else {
            EXPECT_EQ(page.accountValue().text(), u"Google"_s);
            EXPECT_EQ(page.hostnameValue().text(), u"desk.talvo.example"_s);
            passLaterQuestion();
            EXPECT_EQ(planeCalls("GET", "v1/auth"), asked + 1)
                << "a computer set up asks for no sign-in choices: only the later question is there";
        }
    }
    // Connected only once the tunnel says so.
    remote->setTunnelState(TunnelState{TunnelState::Kind::connected, {}});
    // The page follows the state without the event loop running in between, so no wait is needed
    // here.
    EXPECT_EQ(view->statusValue().text(), u"Connected"_s);
    EXPECT_TRUE(view->statusValue().isConnected());
    test::saveScreen(view.get(), u"settings-page-remote-on"_s);
}

// What a click could only refuse is said before it: a computer not signed in learns under the
// switch that the sign-in comes first, and a build without the tunnel's program says it needs
// a full build, in place of the sign-in's words, with nothing to press.
TEST_F(RemoteAccessPage, WhatAClickWouldRefuseIsSaidBeforeTheClick)
{
    const QString reach = u"Reach this computer from anywhere"_s;
    // Finds the switch's row by its label and returns the sentence below it. None means that the
    // row is missing or has no sentence, and either one fails the comparison.
    const auto switchAbout = [&](RemoteAccessSettingsView &page) {
        for (SetRow *row : page.remoteGroup().findChildren<SetRow *>())
            if (row->label() == reach)
                return row->about();
        return std::optional<QString>();
    };
    RemoteAccessSettingsView &page = show();
    // The buttons are made from the control plane's answer, so they aren't there yet right after
    // the page shows.
    ASSERT_TRUE(test::waitUntil([&] { return page.signInButtons().size() == 2; }));
    EXPECT_FALSE(page.remoteSwitch().isEnabled());
    EXPECT_EQ(switchAbout(page), u"Sign in above first: remote access runs through your Talvo account."_s);
    EXPECT_TRUE(page.signInButtons().at(0)->isEnabled());

    view.reset();
    remote.reset();
    // Set while no remote access exists. The tunnel is shared, so the next one built finds the
    // sentence from its start.
    tunnel->missingSentence = u"Remote access needs a full build of Talvo."_s;
    RemoteAccessSettingsView &lacking = show();
    ASSERT_TRUE(test::waitUntil([&] { return lacking.signInButtons().size() == 2; }));
    EXPECT_EQ(lacking.accountGroup().footer(), u"Remote access needs a full build of Talvo."_s);
    EXPECT_EQ(switchAbout(lacking), u"Remote access needs a full build of Talvo."_s);
    for (SignInButton *button : lacking.signInButtons())
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_FALSE(lacking.remoteSwitch().isEnabled());
}

// The switch shows remote access, not the click: a click asks, and the switch moves when
// remote access does.
TEST_F(RemoteAccessPage, TheSwitchKeepsTheModelsValueUntilItChanges)
{
    setUp(false);
    // Held before the page shows, so that turning on can't finish before the checks on the busy
    // state have been made.
    tunnel->held = true;
    RemoteAccessSettingsView &page = show();
    QTest::mouseClick(&page.remoteSwitch(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return remote->isBusy(); }));
    EXPECT_FALSE(page.remoteSwitch().isOn());
    EXPECT_FALSE(page.remoteSwitch().isEnabled()) << "no second flip while one runs";
    EXPECT_FALSE(page.forgetButton().isEnabled());
    EXPECT_EQ(page.statusValue().text(), u"Setting up\u2026"_s);
    // Everything before the tunnel is done once the runner is asked to start it.
    ASSERT_TRUE(test::waitUntil([&] { return tunnel->starts == 1; }));
    EXPECT_FALSE(page.remoteSwitch().isOn());

    tunnel->held = false;
    ASSERT_TRUE(test::waitUntil([&] { return remote->isOn() && !remote->isBusy(); }));
    EXPECT_TRUE(page.remoteSwitch().isOn());
    EXPECT_TRUE(page.remoteSwitch().isEnabled());

    // Off goes at once, as remote access says.
    QTest::mouseClick(&page.remoteSwitch(), Qt::LeftButton);
    // Checked straight after the click: off is set within the click itself, and just the work that
    // follows it has to be waited for.
    EXPECT_FALSE(remote->isOn());
    EXPECT_FALSE(page.remoteSwitch().isOn());
    ASSERT_TRUE(test::waitUntil([&] { return !remote->isBusy(); }));
    EXPECT_EQ(page.statusValue().text(), u"Off"_s);
}

// Follows one sign-in from the click through the held browser step to registration and the move to
// the runner page. The spotlight decides the last part: the settings were opened to turn on remote
// access, so success leads on to pairing.
TEST_F(RemoteAccessPage, SigningInSpinsInItsButtonAndSendsTheUserOnToPairAPhone)
{
    // Unknown until it registers, through the browser's sign-in.
    bool registered = false;
    // Replaces the fixture's answer. Until the registration arrives the plane answers 410, as for
    // an installation it doesn't know, and from then on it gives the Apple account.
    plane.on("GET", "v1/installations/self", [&](const test::SphereRequest &) {
        return registered ? SphereAnswer{200, installationJson("apple")} : SphereAnswer{410, {}};
    });
    plane.on("POST", "v1/installations", [&](const test::SphereRequest &) {
        registered = true;
        return SphereAnswer{201, installationJson("apple", false)};
    });
    // Opened before the page is made, so the page finds the spotlight already set when it shows.
    window.openSettings(SettingsPage::remote, SettingsSpotlight::remoteAccess);
    signInHeld = true;
    RemoteAccessSettingsView &page = show();
    // Waits for both, because the plane counts the request before the page has read the answer and
    // made its buttons.
    ASSERT_TRUE(test::waitUntil([&] { return planeCalls("GET", "v1/auth") == 1 && !page.signInButtons().isEmpty(); }));
    EXPECT_TRUE(page.signInRing().isOn());
    EXPECT_FALSE(page.switchRing().isOn());
    page.resize(540, page.sizeHint().height());
    test::saveScreen(&page, u"settings-page-remote-signin"_s);

    SignInButton *google = page.signInButtons().at(0);
    SignInButton *apple = page.signInButtons().at(1);
    apple->click();
    ASSERT_TRUE(test::waitUntil([&] { return remote->isBusy(); }));
    // Just the clicked button spins, but both are disabled, so a second sign-in can't be started
    // over the first.
    EXPECT_TRUE(apple->isWorking());
    EXPECT_FALSE(google->isWorking());
    EXPECT_FALSE(apple->isEnabled());
    EXPECT_FALSE(google->isEnabled());
    EXPECT_EQ(window.trail().last()->page, SettingsPage::remote);

    signInHeld = false;
    // The button stops working when the whole run has ended, not just the browser step, which is
    // why remote access can be expected on right after it.
    ASSERT_TRUE(test::waitUntil([&] { return !apple->isWorking(); }));
    EXPECT_TRUE(remote->isOn());
    // On under the spotlight: the runner page, to pair a phone.
    ASSERT_TRUE(window.trail().last());
    EXPECT_EQ(window.trail().last()->page, SettingsPage::runner);
    EXPECT_EQ(window.spotlight(), SettingsSpotlight::pairDevice);
    EXPECT_EQ(page.accountValue().text(), u"Apple \u00b7 acme.example"_s);

    // Leaving the page leaves another page's spotlight alone.
    page.hide();
    // Hiding ends the spotlight of this page alone. By now it belongs to pairing, so it has to
    // stay. The next test has the opposite case.
    EXPECT_EQ(window.spotlight(), SettingsSpotlight::pairDevice);
}

TEST_F(RemoteAccessPage, TheSpotlightRingsTheSwitchOnlyWhileOffAndEndsWhenThePageGoes)
{
    setUp(false);
    window.openSettings(SettingsPage::remote, SettingsSpotlight::remoteAccess);
    RemoteAccessSettingsView &page = show();
    // A computer set up has no sign-in to point at, so the ring is on the switch instead.
    EXPECT_FALSE(page.signInRing().isVisible());
    EXPECT_TRUE(page.switchRing().isOn());

    // Already on when the page opens: nothing to send the user on for, and no ring.
    view.reset();
    remote.reset();
    setUp(true);
    // Sets the page and the spotlight anew, so the second half doesn't depend on what the first
    // page left behind.
    window.openSettings(SettingsPage::remote, SettingsSpotlight::remoteAccess);
    RemoteAccessSettingsView &on = show();
    EXPECT_FALSE(on.switchRing().isOn());
    // What the page's opening started has ended, and what it queued has run.
    ASSERT_TRUE(test::waitUntil([&] { return !remote->isBusy(); }));
    test::spinFor(0ms);
    // Still the remote page: being sent on to pairing follows from turning on here, not from
    // finding it on.
    EXPECT_EQ(window.trail().last()->page, SettingsPage::remote);

    on.hide();
    EXPECT_EQ(window.spotlight(), std::nullopt);
}

TEST_F(RemoteAccessPage, ForgetAsksFirstAndEscapeCancels)
{
    setUp(false);
    RemoteAccessSettingsView &page = show();
    // Cancel has to come first, since confirming leaves nothing to forget.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        page.forgetButton().click();
        // The box may be deleted once it closes. QPointer turns null then, so the wait below can
        // ask about it either way.
        QPointer<QMessageBox> box = page.forgetBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), u"Forget this computer?"_s);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        if (confirm) {
            QAbstractButton *forget = nullptr;
            // Found by its role and not by its place, because the platform decides the order of a
            // message box's buttons.
            for (QAbstractButton *button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                    forget = button;
            ASSERT_TRUE(forget);
            EXPECT_EQ(forget->text(), u"Forget"_s);
            forget->click();
        } else {
            QTest::keyClick(box, Qt::Key_Escape);
        }
        ASSERT_TRUE(test::waitUntil([&] { return !box || !box->isVisible(); }));
        if (confirm) {
            // The request reaching the plane comes before the answer to it, so the local state is
            // waited for separately below.
            ASSERT_TRUE(test::waitUntil([&] { return planeCalls("DELETE", "v1/installations/self") == 1; }));
        }
        if (confirm) {
            ASSERT_TRUE(test::waitUntil([&] { return !remote->hostname() && !remote->isBusy(); }));
        }
        // A removal sent by the answer, or a second one, would be there before a later question
        // is answered.
        passLaterQuestion();
        EXPECT_EQ(planeCalls("DELETE", "v1/installations/self"), confirm ? 1 : 0);
    }
    // Forgotten: the sign-in buttons again.
    ASSERT_TRUE(test::waitUntil([&] { return !remote->hostname() && !remote->isBusy(); }));
    EXPECT_TRUE(page.signInRing().isVisible());
    EXPECT_FALSE(page.hostnameRow().isVisibleTo(&page));
    EXPECT_FALSE(page.forgetRow().isVisibleTo(&page));
    EXPECT_EQ(page.statusValue().text(), u"Not set up"_s);
}

// What the keyboard reaches from the page's top, and the name each control is read by.
QStringList tabWalk(SettingsPane &pane)
{
    // Stops when the focus leaves the pane or comes back to it, or when a name turns up again,
    // which means that the walk has gone round. Twelve steps bound it in case none of these
    // happens. A control with no name adds an empty string, so it fails the comparison instead of
    // passing unseen.
    QStringList names;
    pane.setFocus(Qt::OtherFocusReason);
    for (int step = 0; step < 12; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || now == &pane || !pane.isAncestorOf(now))
            break;
        auto *button = qobject_cast<QAbstractButton *>(now);
        // The accessible name goes first, as a screen reader would have it; a button without one
        // is known by its text.
        const QString name = !now->accessibleName().isEmpty() ? now->accessibleName()
            : button                                          ? button->text()
                                                              : QString();
        if (names.contains(name))
            break;
        names.append(name);
    }
    return names;
}

TEST_F(RemoteAccessPage, TabWalksThePageInOrderAndEachControlIsNamedByItsRow)
{
    for (const bool setUpFirst : {false, true}) {
        SCOPED_TRACE(setUpFirst ? "set up" : "not set up");
        if (setUpFirst)
            setUp(false);
        // Made without show(), because here the pane builds the view itself through the function
        // it is given.
        RemoteAccess &access = makeRemote();
        SettingsPane pane(
            SettingsPage::remote, [&]() -> QWidget * { return new RemoteAccessSettingsView(access, &window); },
            &window);
        pane.resize(640, 700);
        pane.show();
        pane.activateWindow();
        // Tab moves the focus only in an active window, so the walk can't start before this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
        // Before the setup the switch is disabled, and Tab passes over disabled widgets. That is
        // why the first list ends with the sign-in buttons.
        const QStringList expected = setUpFirst
            ? QStringList{u"Reach this computer from anywhere"_s, u"Forget This Computer"_s}
            : QStringList{u"Sign in with Google"_s, u"Sign in with Apple"_s};
        EXPECT_EQ(tabWalk(pane), expected);
        pane.hide();
        remote.reset();
    }
}

} // namespace
} // namespace talvo
