/*
 * Drives the about page against a real updater whose surroundings are stubbed: the appcast comes
 * from a fake server, and two flags stand for a replaced program and for work in progress. A test
 * sets what is served or flips a flag, presses the check button, waits on the updater or the
 * page's text, then reads the button. One test walks a single page through its states in order,
 * each building on the one before. The other mounts the same page inside the settings pane.
 * Screenshots are saved along the way.
 */
#include "ui/settings/aboutsettingsview.h"
#include "core/app/appversion.h"
#include "core/app/updater.h"
#include "core/platform/sleep.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/screens.h"
#include "ui/settings/settingspane.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// Lets the layouts take a changed button's new size before a screenshot.
void settle() { test::spinFor(std::chrono::milliseconds(20)); }

// An updater whose offer the test sets through a served appcast and a replaced program.
class AboutFixture : public testing::Test
{
protected:
    AboutFixture()
    {
        Updater::Environment environment = Updater::systemEnvironment();
        environment.appcast = fake.base(QStringLiteral("/appcast.xml"));
        environment.running = QStringLiteral("0.1.0");
        // Reads the flag at each call, so a test can flip it between two checks on the same
        // updater.
        environment.replaced = [this] { return replaced; };
        environment.openPage = [](QUrl) { return true; };
        environment.relaunch = [] { return false; };
        // Whatever wait is asked for becomes 24 hours, so no timed check slips in between a test's
        // own presses. The token is passed on, so the wait can still be cancelled.
        environment.sleep = [](std::chrono::milliseconds, CancellationToken cancel) {
            return sleepFor(std::chrono::hours(24), cancel);
        };
        updater = std::make_unique<Updater>(environment);
        updater->setBusy([this] { return busy; });
    }

    // Sets the answer for the next fetch and starts no check itself: the test has to press the
    // button afterwards.
    void serve(const QByteArray &version)
    {
        fake.on("GET", "/appcast.xml",
                test::FakeAnswer(200,
                                 "<rss xmlns:sparkle=\"s\"><channel><item><sparkle:shortVersionString>" + version
                                     + "</sparkle:shortVersionString><link>https://talvo.dev/" + version
                                     + "</link></item></channel></rss>"));
    }

    // Declared before the updater, as its callbacks read the flags and its appcast address points
    // at the server: members die in reverse order, so the updater goes first.
    test::FakeRunner fake;
    bool replaced = false;
    bool busy = false;
    std::unique_ptr<Updater> updater;
};

TEST_F(AboutFixture, ThePageShowsTheVersionAndEachOfferState)
{
    AboutSettingsView view(*updater);
    view.resize(560, 300);
    EXPECT_TRUE(view.offerButton().isHidden());
    bool versionShown = false;
    for (const QLabel *label : view.findChildren<QLabel *>())
        versionShown = versionShown || label->text() == appVersionText();
    EXPECT_TRUE(versionShown);
    settle();
    test::saveScreen(&view, QStringLiteral("about-nothing-offered"));
    test::saveScreen(&view, QStringLiteral("settings-about"));

    // The same version as the running 0.1.0, so the check ends in a message and not an offer.
    serve("0.1.0");
    view.checkButton().click();
    ASSERT_TRUE(test::waitUntil([&] { return !view.toldText().isEmpty(); }));
    EXPECT_EQ(view.toldText(), QStringLiteral("Talvo 0.1.0 is the newest version."));
    settle();
    test::saveScreen(&view, QStringLiteral("about-up-to-date"));

    serve("0.2.0");
    view.checkButton().click();
    ASSERT_TRUE(test::waitUntil([&] { return updater->offer().has_value(); }));
    EXPECT_FALSE(view.offerButton().isHidden());
    EXPECT_EQ(view.offerButton().text(), QStringLiteral("Update 0.2.0 available"));
    settle();
    test::saveScreen(&view, QStringLiteral("about-available"));

    // The served version stays 0.2.0. The replaced program alone turns the offer into a staged one
    // at the next check.
    replaced = true;
    view.checkButton().click();
    ASSERT_TRUE(test::waitUntil([&] { return updater->offer() && updater->offer()->staged; }));
    EXPECT_EQ(view.offerButton().text(), QStringLiteral("Update ready · Restart"));
    settle();
    test::saveScreen(&view, QStringLiteral("about-ready"));

    // Set before the click, so the restart is put off and the button has a waiting state to show.
    busy = true;
    view.offerButton().click();
    EXPECT_EQ(view.offerButton().text(), QStringLiteral("Restarting after this check…"));
    EXPECT_FALSE(view.offerButton().isEnabled());
    settle();
    test::saveScreen(&view, QStringLiteral("about-restarting"));
}

TEST_F(AboutFixture, ThePaneShowsThePageUnderItsTitle)
{
    // The pane gets a factory for its page, so the view has to be fetched from the pane and cast
    // before the test can press its button.
    SettingsPane pane(
        SettingsPage::about, [this]() -> QWidget * { return new AboutSettingsView(*updater); }, nullptr);
    pane.resize(640, 360);
    pane.show();
    auto *view = qobject_cast<AboutSettingsView *>(pane.pageView());
    ASSERT_TRUE(view);
    EXPECT_EQ(pane.heading().text(), QStringLiteral("About"));
    serve("0.2.0");
    view->checkButton().click();
    ASSERT_TRUE(test::waitUntil([&] { return updater->offer().has_value(); }));
    settle();
    test::saveScreen(&pane, QStringLiteral("settings-page-about"));
}

} // namespace
} // namespace talvo
