/*
 * Checks the updater from reading the update list to the restart, along with the version texts and
 * the list's parser. The fixture supplies a fake feed and lets its members record or steer the
 * sleeps, the browser and the relaunch. A check leaves an offer; restartNow() then opens the
 * download page or, if the program was already replaced, waits while the application is busy,
 * relaunches and quits. Tests set the answer and members first, check, wait for the offer and then
 * press restart. The callbacks point into the fixture, so an updater must go before it does.
 */
#include "core/app/updater.h"
#include "core/app/appcast.h"
#include "core/app/appversion.h"
#include "core/platform/sleep.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using Offer = Updater::Offer;

TEST(UpdaterTest, OfferTitleNamesTheButtonOfEachState)
{
    struct Case
    {
        // The offer's flag says that the program has been replaced already, so a restart is
        // enough. Without an offer there is no title, even while waiting.
        std::optional<Offer> offer;
        bool waiting;
        std::optional<QString> title;
    };
    const QList<Case> cases{
        {std::nullopt, false, std::nullopt},
        {std::nullopt, true, std::nullopt},
        {Offer{u"1.4.0"_qs, false}, false, u"Update 1.4.0 available"_qs},
        {Offer{u"1.4.0"_qs, true}, false, u"Update ready · Restart"_qs},
        {Offer{u"1.4.0"_qs, true}, true, u"Restarting after this check…"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Updater::offerTitle(c.offer, c.waiting), c.title);
}

TEST(UpdaterTest, VersionTextJoinsWhatIsThere)
{
    struct Case
    {
        QString version, build, text;
    };
    // Both parts are trimmed first, so " \t1.2.0 " reads as 1.2.0, and a part made of blanks
    // counts as missing.
    const QList<Case> cases{
        {u"1.2.0"_qs, u"57"_qs, u"1.2.0 (57)"_qs}, {u" \t1.2.0 "_qs, u""_qs, u"1.2.0"_qs},
        {u""_qs, u"57"_qs, u"build 57"_qs},        {u" "_qs, u"\t"_qs, u"unknown version"_qs},
        {u""_qs, u""_qs, u"unknown version"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(versionText(c.version, c.build), c.text);
    EXPECT_TRUE(appVersionText().startsWith(appVersion() + u" ("_qs)) << "the version with its build number";
}

// Builds a feed with one item per version, in the order given, each with a download link that ends
// in its version. The text goes in unescaped, so it must not contain markup.
QByteArray appcast(const QList<QByteArray> &versions)
{
    QByteArray xml =
        R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)";
    for (const QByteArray &version : versions)
        xml += "<item><title>Talvo " + version + "</title><sparkle:shortVersionString>" + version
            + "</sparkle:shortVersionString><link>https://talvo.dev/download/" + version + "</link></item>";
    return xml + "</channel></rss>";
}

// Notes the sleep's end once it is over, before the sleeper resumes. The list outlives the
// fixture: a sleep cancelled by the updater's end may finish after the test.
QCoro::Task<> noteEnd(QCoro::Task<> sleep, std::chrono::milliseconds duration,
                      std::shared_ptr<QList<std::chrono::milliseconds>> ended)
{
    // Both sleep and ended are parameters taken by value, so they live in the coroutine itself and
    // not in the caller.
    co_await std::move(sleep);
    ended->append(duration);
}

class UpdaterFixture : public testing::Test
{
protected:
    // Starts from the system's environment and replaces the parts the tests steer or count. The
    // lambdas read the members when they are called, so a test can change browser, starts or
    // replaced after the updater was made.
    Updater::Environment environment()
    {
        Updater::Environment made = Updater::systemEnvironment();
        made.appcast = fake.base(u"/appcast.xml"_qs);
        made.running = u"1.2.0"_qs;
        made.sleep = [this](std::chrono::milliseconds duration, CancellationToken cancel) {
            sleeps.append(duration);
            // A wait of 6 h really sleeps 24 h, but both lists note the duration that was asked
            // for, so the tests still see 6 h.
            return noteEnd(sleepFor(duration == 6h ? std::chrono::milliseconds(24h) : duration, cancel), duration,
                           sleepsEnded);
        };
        made.replaced = [this] { return replaced; };
        made.openPage = [this](QUrl page) {
            // Noted before the answer is given, so a page that no browser took is in the list too.
            opened.append(page);
            return browser;
        };
        made.relaunch = [this] {
            ++relaunches;
            return starts;
        };
        // The tests pick the polls out of the sleeps by this value, so it has to change together
        // with their 50ms and differ from the other waits.
        made.pollInterval = 50ms;
        return made;
    }

    FakeRunner fake;
    bool replaced = false;
    QList<QUrl> opened;
    bool browser = true; // whether a browser takes the page
    // The waits asked for, in order. Compared with sleepsEnded it shows whether one is still under
    // way.
    QList<std::chrono::milliseconds> sleeps;
    std::shared_ptr<QList<std::chrono::milliseconds>> sleepsEnded =
        std::make_shared<QList<std::chrono::milliseconds>>();
    // Counts attempts, including those where the new program doesn't start.
    int relaunches = 0;
    bool starts = true; // whether the new program starts
};

TEST_F(UpdaterFixture, AUserCheckOffersOnlyANewerReleaseAndSaysWhenThereIsNone)
{
    struct Case
    {
        const char *what;
        FakeAnswer answer;
        std::optional<Offer> offer;
        QString told;
    };
    // In the first row 1.2.5 is newer than the running 1.2.0 as well, and 1.3.0 is neither first
    // nor last: the highest version wins, wherever it stands.
    const QList<Case> cases{
        {"newer", FakeAnswer(200, appcast({"1.1.0", "1.3.0", "1.2.5"})), Offer{u"1.3.0"_qs, false}, QString()},
        {"same", FakeAnswer(200, appcast({"1.2.0"})), std::nullopt, u"Talvo 1.2.0 is the newest version."_qs},
        {"older", FakeAnswer(200, appcast({"1.0.0", "0.9"})), std::nullopt, u"Talvo 1.2.0 is the newest version."_qs},
        {"broken", FakeAnswer(200, "<rss><channel><item>"), std::nullopt,
         u"Talvo couldn't check for updates: The update list couldn't be read."_qs},
        {"refused", FakeAnswer(503, "busy"), std::nullopt,
         u"Talvo couldn't check for updates: The update server answered 503."_qs},
        // The transport's own sentences name the runner: the update server is what failed.
        {"hung up", FakeAnswer::hangUp(), std::nullopt,
         u"Talvo couldn't check for updates: The connection to the update server broke off."_qs},
        {"out of reach", FakeAnswer(), std::nullopt,
         u"Talvo couldn't check for updates: Talvo can't reach the update server."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.on("GET", "/appcast.xml", c.answer);
        Updater::Environment made = environment();
        // The view compares characters; c.what == "..." would compare two addresses.
        if (QByteArrayView(c.what) == "out of reach") {
            QTcpServer closed; // a port that was free a moment ago and refuses now
            // Listening yields a port that was free. The server ends with this block, before the
            // updater is made, so the check finds nobody there and the row's FakeAnswer() isn't
            // used.
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
            made.appcast.setPort(closed.serverPort());
        }
        Updater updater(std::move(made));
        QSignalSpy told(&updater, &Updater::told);
        updater.checkNow();
        // An offer comes without a message, so there the end of the check is enough; in the other
        // rows the message must have arrived as well.
        ASSERT_TRUE(waitUntil([&] { return !updater.checking() && (c.offer || !told.isEmpty()); }));
        EXPECT_EQ(updater.offer(), c.offer);
        EXPECT_EQ(told.isEmpty() ? QString() : told.constFirst().constFirst().toString(), c.told);
        // A check by the user counts as started, though start() wasn't called.
        EXPECT_TRUE(updater.started());
        if (c.offer) {
            // The offer's flag is false, so the button leads to the download page instead of a
            // restart.
            updater.restartNow();
            EXPECT_EQ(opened.constLast(), QUrl(u"https://talvo.dev/download/1.3.0"_qs)) << "the button opens the page";
            EXPECT_EQ(relaunches, 0) << "nothing is installed here";
            // A page no browser took is told, so that the button doesn't read as dead.
            QSignalSpy missed(&updater, &Updater::pageNotOpened);
            browser = false;
            updater.restartNow();
            browser = true;
            ASSERT_EQ(missed.size(), 1);
            EXPECT_EQ(missed.constFirst().constFirst().toUrl(), QUrl(u"https://talvo.dev/download/1.3.0"_qs));
            // With a browser again the page is taken, so the count of missed pages stays at one.
            updater.restartNow();
            EXPECT_EQ(missed.size(), 1);
        }
    }
}

TEST_F(UpdaterFixture, StartChecksOnceNowThenEverySixHours)
{
    fake.on("GET", "/appcast.xml", FakeAnswer(200, appcast({"1.3.0"})));
    Updater updater(environment());
    QSignalSpy told(&updater, &Updater::told);
    updater.start();
    // The second call must change nothing: another round of checks would show as a second request
    // or a second 6 h sleep.
    updater.start();
    ASSERT_TRUE(waitUntil([&] { return updater.offer().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return !sleeps.isEmpty(); }));
    EXPECT_EQ(sleeps, QList<std::chrono::milliseconds>{6h});
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_TRUE(told.isEmpty()) << "a scheduled check says nothing";
}

TEST_F(UpdaterFixture, AnInsecureAppcastAddressIsNeverAsked)
{
    // Of these addresses plain http passes only on the loopback address; the remote host needs
    // https, and a local file is refused.
    EXPECT_TRUE(Updater::isAllowedAppcast(QUrl(u"https://updates.talvo.dev/appcast.xml"_qs)));
    EXPECT_TRUE(Updater::isAllowedAppcast(QUrl(u"http://127.0.0.1:8080/appcast.xml"_qs)));
    EXPECT_FALSE(Updater::isAllowedAppcast(QUrl(u"http://updates.talvo.dev/appcast.xml"_qs)));
    EXPECT_FALSE(Updater::isAllowedAppcast(QUrl(u"file:///tmp/appcast.xml"_qs)));
}

TEST_F(UpdaterFixture, AReplacedProgramWaitsForTheCheckThenRestarts)
{
    fake.on("GET", "/appcast.xml", FakeAnswer(200, appcast({"1.3.0"})));
    // Makes the offer ready, so that restartNow() goes for a relaunch and not for the page.
    replaced = true;
    bool busy = true;
    Updater updater(environment());
    updater.setBusy([&] { return busy; });
    int quits = 0;
    updater.setQuit([&] { ++quits; });
    updater.checkNow();
    ASSERT_TRUE(waitUntil([&] { return updater.offer().has_value(); }));
    EXPECT_EQ(updater.offer(), (Offer{u"1.3.0"_qs, true}));

    updater.restartNow();
    EXPECT_TRUE(updater.waiting());
    EXPECT_EQ(Updater::offerTitle(updater.offer(), updater.waiting()), u"Restarting after this check…"_qs);
    updater.restartNow(); // held: a second press changes nothing
    // It asks again and again whether the check is over, and waits on.
    const auto polls = [&] { return sleeps.count(50ms); };
    // Taken after the second press. Three polls beyond it show that the wait goes on, not just
    // that it began.
    const qsizetype held = polls();
    ASSERT_TRUE(waitUntil([&] { return polls() >= held + 3; }));
    EXPECT_EQ(relaunches, 0);

    // Once the check is over, the next question finds it so: no wait more.
    const qsizetype over = polls();
    // The count was read just before, so at most one poll may be added to it: after the sleep
    // under way, the next question already finds busy false.
    busy = false;
    ASSERT_TRUE(waitUntil([&] { return relaunches == 1; }));
    EXPECT_LE(polls() - over, 1);
    EXPECT_FALSE(updater.waiting());
    EXPECT_EQ(quits, 1) << "the application's own quit ends it";
}

// The application ends only once the new program has started; else it goes on as it was.
TEST_F(UpdaterFixture, ARestartQuitsOnlyOnceTheNewProgramStarted)
{
    fake.on("GET", "/appcast.xml", FakeAnswer(200, appcast({"1.3.0"})));
    replaced = true;
    // One fixture serves both rounds, so relaunches adds up to 2: one attempt that fails and one
    // that works. quits starts from zero in each round.
    for (const bool start : {false, true}) {
        SCOPED_TRACE(start ? "started" : "not started");
        starts = start;
        Updater updater(environment());
        int quits = 0;
        updater.setQuit([&] { ++quits; });
        updater.checkNow();
        ASSERT_TRUE(waitUntil([&] { return updater.offer().has_value(); }));
        // No busy function is set, so there is nothing to wait for and the outcome can be read
        // right after the call.
        updater.restartNow();
        EXPECT_EQ(quits, start ? 1 : 0);
    }
    EXPECT_EQ(relaunches, 2);
}

TEST_F(UpdaterFixture, ASessionEndedWhileWaitingNeverRestarts)
{
    fake.on("GET", "/appcast.xml", FakeAnswer(200, appcast({"1.3.0"})));
    replaced = true;
    bool busy = true;
    // Held by pointer, so that the second half can end the updater while it is still waiting.
    auto updater = std::make_unique<Updater>(environment());
    updater->setBusy([&] { return busy; });
    updater->checkNow();
    ASSERT_TRUE(waitUntil([&] { return updater->offer().has_value(); }));
    updater->restartNow();
    updater->endSession();
    EXPECT_FALSE(updater->waiting());
    EXPECT_FALSE(updater->offer());
    busy = false;
    // The poll under way ends at the cancel; one that went on would find the check over and restart.
    ASSERT_TRUE(waitUntil([&] { return sleepsEnded->count(50ms) == sleeps.count(50ms); }));
    EXPECT_EQ(relaunches, 0);

    // Nor does an updater that goes while it waits.
    busy = true;
    // The same updater can check again after endSession() and gets its offer back, which brings it
    // into the waiting state once more.
    updater->checkNow();
    ASSERT_TRUE(waitUntil([&] { return updater->offer().has_value(); }));
    updater->restartNow();
    // The end of a cancelled sleep may come after this line. The shared list is still there to
    // note it, which the wait below relies on.
    updater.reset();
    busy = false;
    ASSERT_TRUE(waitUntil([&] { return sleepsEnded->count(50ms) == sleeps.count(50ms); }));
    EXPECT_EQ(relaunches, 0);
}

TEST(AppcastTest, ReadsVersionsFromElementsOrTheEnclosureAndSkipsUnusableItems)
{
    // Two items are usable: the first names its version in sparkle:version, the second has version
    // and address as attributes of its enclosure. The third is dropped for its javascript address,
    // the fourth for lacking a version. The namespace is just "s", unlike in appcast(), so the
    // parser can't depend on one particular address.
    const QByteArray xml = R"(<rss xmlns:sparkle="s"><channel>
        <item><sparkle:version>2.0.1</sparkle:version><link>https://talvo.dev/2.0.1</link></item>
        <item><enclosure url="https://talvo.dev/2.1.0.deb" sparkle:shortVersionString="2.1.0"/></item>
        <item><sparkle:shortVersionString>2.2.0</sparkle:shortVersionString><link>javascript:alert(1)</link></item>
        <item><link>https://talvo.dev/none</link></item>
        </channel></rss>)";
    EXPECT_EQ(parseAppcast(xml),
              (QList<AppcastItem>{{u"2.0.1"_qs, QUrl(u"https://talvo.dev/2.0.1"_qs)},
                                  {u"2.1.0"_qs, QUrl(u"https://talvo.dev/2.1.0.deb"_qs)}}));
    // Strictly above: 2.1.0 isn't newer than itself, and the dropped 2.2.0 must not turn up here
    // either.
    EXPECT_EQ(newestAbove(parseAppcast(xml), u"2.1.0"_qs), std::nullopt);
    // Both 2.0.1 and 2.1.0 are above 2.0, and the higher one is returned.
    EXPECT_EQ(newestAbove(parseAppcast(xml), u"2.0"_qs)->version, u"2.1.0"_qs);
}

} // namespace
} // namespace talvo::test
