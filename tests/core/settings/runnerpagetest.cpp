// The runner page's words and rules, and its watch list over two fake runners.
#include "core/platform/settings.h"
#include "core/settings/runnersettingsmodel.h"
#include "core/settings/runnertexts.h"
#include "settingsfixture.h"
#include "support/testhome.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using DeviceKind = MacDevice::State::Kind;
using RunnerTexts::ModeRow;
using RunnerTexts::WhereRow;

// Both row choices and the footer depend on whether the address is shown, which follows from
// everything being asked for or from a stored address. The table crosses that with where the
// runner is and whether install.sh put it there.
TEST(RunnerTexts, RunnerGroupRowsAndFooter)
{
    const QString script = u"Talvo’s engine on this computer was installed with install.sh. Move it into Talvo and the "
                           u"app keeps it running and up to date, with the same settings, jobs and token."_s;
    const QString service =
        u"Talvo’s engine runs as your user service on this computer, and Talvo follows it on 127.0.0.1."_s;
    const QString address = u"Talvo follows the runner at this address: the window lists its jobs."_s;
    const QString turnOn = u"Turn on This computer and Talvo’s engine runs here, as your user service."_s;
    const struct
    {
        bool everything;
        QString url;
        bool onThisMac, byScript;
        ModeRow mode;
        WhereRow where;
        QString footer;
    } cases[] = {
        // Nothing asked for and no address: no way off this computer is offered.
        {false, QString(), true, false, ModeRow::none, WhereRow::service, service},
        {false, QString(), false, false, ModeRow::turnOn, WhereRow::none, turnOn},
        {true, QString(), true, false, ModeRow::choice, WhereRow::service, service},
        {true, QString(), false, false, ModeRow::choice, WhereRow::address, address},
        // An address counts as stored, blanks and all.
        {false, u" "_s, true, false, ModeRow::choice, WhereRow::service, service},
        {false, u"http://box:8790"_s, false, false, ModeRow::choice, WhereRow::address, address},
        {false, QString(), true, true, ModeRow::none, WhereRow::service, script},
        // install.sh's runner is nothing to move while Talvo follows another.
        {false, u"http://box:8790"_s, false, true, ModeRow::choice, WhereRow::address, address},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.everything << " '" << c.url.toStdString() << "' " << c.onThisMac << ' '
                                        << c.byScript);
        // Worked out once and handed to all three functions, so that they judge the same
        // situation. For the row with the address " " and everything false it is true, which gives
        // ModeRow::choice, while onThisMac still keeps WhereRow::service.
        const bool shows = RunnerTexts::showsURL(c.everything, c.url);
        EXPECT_EQ(RunnerTexts::modeRow(shows, c.onThisMac), c.mode);
        EXPECT_EQ(RunnerTexts::whereRow(shows, c.onThisMac), c.where);
        // byScript changes the footer just when the runner is on this computer: the last row has
        // it set too, but gets the address sentence. Service::runs is fixed, so the table covers
        // the footers of a running service.
        EXPECT_EQ(RunnerTexts::runnerFooter(c.onThisMac, c.byScript, shows, RunnerTexts::Service::runs), c.footer);
    }
}

// Either a client or a runner on this computer is enough for the connection to be put into words.
// With neither, the value is Off even when the connection says live. The flag is the connected
// mark, and an offline connection gives its own sentence as the value.
TEST(RunnerTexts, StatusValue)
{
    const RunnerConnection refused = RunnerConnection::offline(u"Connection refused."_s);
    const struct
    {
        bool hasRunner, local;
        RunnerConnection connection;
        RunnerTexts::StatusValue value;
    } cases[] = {
        {false, false, RunnerConnection::live(), {u"Off"_s, false}}, // an address without a host
        {false, false, refused, {u"Off"_s, false}},
        // The runner on this computer before its token is read is no client yet, but is followed.
        {false, true, RunnerConnection::connecting(), {u"Connecting…"_s, false}},
        {true, false, RunnerConnection::live(), {u"Connected"_s, true}},
        {true, true, refused, {u"Connection refused."_s, false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunnerTexts::statusValue(c.hasRunner, c.local, c.connection), c.value)
            << c.hasRunner << c.local << int(c.connection.state);
}

// The value is settled in steps: no runner gives Off, then a missing keyring wins over whatever
// the device reports, and after that the kind of device state decides.
TEST(RunnerTexts, PublishingKeyAndTryAgain)
{
    const MacDevice::State refused = MacDevice::State::needsPairing(u"The runner doesn’t know this key."_s);
    const MacDevice::State failed = MacDevice::State::failed(u"Couldn’t reach the runner."_s);
    const struct
    {
        bool hasRunner, keyring;
        MacDevice::State device;
        QString value;
        std::optional<QString> reason;
    } cases[] = {
        {false, false, failed, u"Off"_s, std::nullopt},
        {true, false, MacDevice::State::registered(), u"Needs the keyring"_s, std::nullopt},
        // Without a keyring the key is the missing piece, and trying again still has its place.
        {true, false, failed, u"Needs the keyring"_s, failed.text},
        {true, true, refused, u"Not registered"_s, refused.text},
        {true, true, failed, u"Not registered"_s, failed.text},
        {true, true, MacDevice::State::unregistered(), u"Not registered yet"_s, std::nullopt},
        {true, true, MacDevice::State::registered(), u"Registered"_s, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(RunnerTexts::publishingKeyValue(c.hasRunner, c.keyring, c.device.kind), c.value);
        // The keyring is not passed here, so a failure keeps its reason while the value above asks
        // for the keyring. Without a runner there is no reason, even for a failed device.
        EXPECT_EQ(RunnerTexts::retryReason(c.hasRunner, c.device), c.reason);
    }
}

// A row has either a stored address or a problem. Blanks around the address are cut but its case
// is kept. Plain http brings a warning unless the host is this computer, and that takes the whole
// host name: 127.0.0.1.example.com starts like a loopback address and is still warned about.
TEST(RunnerTexts, TypedAddresses)
{
    const QString refused =
        u"Talvo follows an http or https address with a host name, such as http://build-box.local:8790."_s;
    const QString plain = u"Plain http: anyone on the network between can read what Talvo and this runner say. Use "
                          u"https unless that network is yours."_s;
    const struct
    {
        QString typed;
        std::optional<QString> stored, problem, warning;
    } cases[] = {
        {u" \t"_s, QString(), std::nullopt, std::nullopt}, // clearing it
        {u" https://build-box.local:8790\t"_s, u"https://build-box.local:8790"_s, std::nullopt, std::nullopt},
        {u"HTTPS://Build-Box:8790"_s, u"HTTPS://Build-Box:8790"_s, std::nullopt, std::nullopt},
        {u"http://build-box.local:8790"_s, u"http://build-box.local:8790"_s, std::nullopt, plain},
        {u"http://127.0.0.1:7777"_s, u"http://127.0.0.1:7777"_s, std::nullopt, std::nullopt},
        {u"http://[::1]:7777"_s, u"http://[::1]:7777"_s, std::nullopt, std::nullopt},
        {u"http://LocalHost:7777"_s, u"http://LocalHost:7777"_s, std::nullopt, std::nullopt},
        {u"http://127.0.0.1.example.com"_s, u"http://127.0.0.1.example.com"_s, std::nullopt, plain},
        {u"build-box"_s, std::nullopt, refused, std::nullopt},
        {u"build-box:8790"_s, std::nullopt, refused, std::nullopt}, // a scheme of "build-box"
        {u"http://"_s, std::nullopt, refused, std::nullopt},
        {u"ftp://build-box"_s, std::nullopt, refused, std::nullopt},
        {u"file:///tmp/talvid"_s, std::nullopt, refused, std::nullopt},
        {u"http://build box"_s, std::nullopt, refused, std::nullopt},
    };
    for (const auto &c : cases) {
        const RunnerTexts::AddressCheck check = RunnerTexts::checkAddress(c.typed);
        // The parentheses around the braced value are needed: without them the preprocessor would
        // split it at its commas into extra macro arguments.
        EXPECT_EQ(check, (RunnerTexts::AddressCheck{c.stored, c.problem, c.warning})) << c.typed.toStdString();
    }
}

TEST(RunnerTexts, CleanupRows)
{
    EXPECT_EQ(RunnerTexts::lastCleanup(std::nullopt), u"Never"_s);
    // A null QDateTime stands for no cleanup, just as an empty optional does.
    EXPECT_EQ(RunnerTexts::lastCleanup(QDateTime()), u"Never"_s);
    // Built in local time and then turned into UTC, so lastCleanup() has to convert it back. The
    // expected 9:05 AM therefore holds in whatever time zone the test runs.
    const QDateTime run = QDateTime(QDate(2026, 3, 1), QTime(9, 5), Qt::LocalTime).toUTC();
    EXPECT_EQ(RunnerTexts::lastCleanup(run, QLocale(QLocale::English, QLocale::UnitedStates)),
              u"Mar 1, 2026 at 9:05 AM"_s);
    // The expected text comes from the default QLocale, as wording and decimal sign differ between
    // locales. In US English, 1'500'000 with one decimal and SI units reads 1.5 MB.
    EXPECT_EQ(RunnerTexts::worktreeSize(0), QLocale().formattedDataSize(0, 1, QLocale::DataSizeSIFormat));
    EXPECT_EQ(RunnerTexts::worktreeSize(1'500'000),
              QLocale().formattedDataSize(1'500'000, 1, QLocale::DataSizeSIFormat));
}

// The body a fake runner gives for GET /v1/watches. The ids go into the JSON unescaped, so they
// must hold no quotes or backslashes. The name is made from the id, "Wrist w2" for w2, which the
// removal test expects in its sentence.
QByteArray watchList(const QStringList &ids)
{
    QByteArray body = "[";
    for (const QString &id : ids) {
        // The opening bracket is one byte, so a longer body already holds an entry and needs a
        // comma before the next.
        if (body.size() > 1)
            body += ',';
        body += R"({"id":")" + id.toUtf8() + R"(","name":"Wrist )" + id.toUtf8()
            + R"(","registered":"2026-03-01T12:00:00Z"})";
    }
    return body + ']';
}

// Adds a settings file and the parts of the model to the two fake runners. The base class has
// already pointed source at runner A.
class RunnerPageModel : public test::SettingsFixture
{
protected:
    // Starts from the state in which a shown page loads its watches: everything asked for and a
    // live connection. A test that needs less changes it before making its model.
    RunnerPageModel()
    {
        settings.setValue(u"showEverything"_s, true);
        store.edit(FeedArea::runner, [](FeedState &state) { state.runner.connection = RunnerConnection::live(); });
    }

    RunnerSettingsModel::Parts parts()
    {
        RunnerSettingsModel::Parts made{source, store, settings};
        // Takes the place of a real keyring, so the tests need none on the machine. The lambda
        // captures nothing, which matters for a coroutine: captures live in the lambda object, not
        // in the coroutine's frame.
        made.keyringAnswers = []() -> QCoro::Task<bool> { co_return true; };
        return made;
    }

    static QStringList ids(const QList<PairedWatch> &watches)
    {
        QStringList made;
        for (const PairedWatch &watch : watches)
            made.append(watch.id);
        return made;
    }

    // QTemporaryDir replaces the XXXXXX, so each test gets a folder and a settings file of its
    // own. It must stay declared before settings, whose path is taken from it.
    QTemporaryDir folder{test::TestHome::path() + u"/runnerpage-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
};

// Runner A's answer is held back until B's watches are listed, then let go. If the model took it,
// the list would change from b1 and b2 to a1.
TEST_F(RunnerPageModel, WatchesOfARunnerLeftBehindNeverLand)
{
    bool bShown = false;
    a.on("GET", "/v1/watches", test::FakeAnswer::json(200, watchList({u"a1"_s})).delayUntil([&] { return bShown; }));
    b.on("GET", "/v1/watches", test::FakeAnswer::json(200, watchList({u"b1"_s, u"b2"_s})));

    // Without everything asked for, the list is not even asked for.
    settings.setValue(u"showEverything"_s, false);
    RunnerSettingsModel model(parts());
    model.setShown(true);
    // Waiting for a later request shows that anything the model had sent would have arrived by
    // now. Checked at once, the empty list of calls would prove nothing.
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_TRUE(calls(a).isEmpty());
    // Hidden first, so that the next setShown(true) is a real change from hidden to shown.
    model.setShown(false);

    settings.setValue(u"showEverything"_s, true);
    model.setShown(true);
    // A must have been asked before the switch, or there would be no late answer to drop.
    ASSERT_TRUE(test::waitUntil([&] { return calls(a).size() == 1; }));
    switchTo(b);
    // Two watches can come from B alone, since A's list has one.
    ASSERT_TRUE(test::waitUntil([&] { return model.watches().size() == 2; }));
    bShown = true; // A's answer arrives now
    // Waits until A's answer has been taken. Without this the check below could pass before the
    // answer had a chance to do harm.
    ASSERT_TRUE(answered(a));
    EXPECT_EQ(ids(model.watches()), (QStringList{u"b1"_s, u"b2"_s}));

    // A failed load shows none, with no sentence.
    b.on("GET", "/v1/watches", test::FakeAnswer::json(500, R"({"error":"no"})"));
    // Leaving the live state and coming back makes the model load again, this time into the 500.
    store.edit(FeedArea::runner, [](FeedState &state) { state.runner.connection = RunnerConnection::connecting(); });
    store.edit(FeedArea::runner, [](FeedState &state) { state.runner.connection = RunnerConnection::live(); });
    ASSERT_TRUE(test::waitUntil([&] { return model.watches().isEmpty(); }));
    EXPECT_FALSE(model.watchProblem());
}

// The fake's list keeps naming both watches throughout, so a row that goes away was taken out by
// the model and not by a fresh load.
TEST_F(RunnerPageModel, ARemovalIsSentOnceAndAFailureKeepsTheRow)
{
    a.on("GET", "/v1/watches", test::FakeAnswer::json(200, watchList({u"w1"_s, u"w2"_s})));
    // The delay keeps the first removal under way while the second call for the same watch is
    // made.
    a.on("DELETE", "/v1/watches/w1", test::FakeAnswer::json(200, R"({"removed":"w1"})").delay(300ms));
    a.on("DELETE", "/v1/watches/w2",
         test::FakeAnswer::json(409, R"({"error":"That watch is talking to the runner."})"));
    RunnerSettingsModel model(parts());
    model.setShown(true);
    ASSERT_TRUE(test::waitUntil([&] { return model.watches().size() == 2; }));

    model.removeWatch(u"w1"_s);
    // Checked before any event is processed: removeWatch() itself marks the watch, not the sending
    // of the request.
    EXPECT_TRUE(model.isRemoving(u"w1"_s));
    model.removeWatch(u"w1"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !model.isRemoving(u"w1"_s); }));
    // A second DELETE, had one been sent, would have arrived by now, so the count below is final.
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_EQ(calls(a).count("DELETE /v1/watches/w1"), 1);
    EXPECT_EQ(ids(model.watches()), QStringList{u"w2"_s});

    model.removeWatch(u"w2"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !model.isRemoving(u"w2"_s); }));
    // The sentence joins the watch's name with the runner's own error text, unlike a failed load,
    // which leaves no problem to show.
    EXPECT_EQ(model.watchProblem(), u"Couldn't remove Wrist w2. That watch is talking to the runner."_s)
        << "names the watch the user acted on";
    EXPECT_EQ(ids(model.watches()), QStringList{u"w2"_s});

    // Without a runner, Remove does nothing.
    unsetRunner();
    // Taken after the runner is unset, so the requests made earlier in the test are already in the
    // number.
    const qsizetype before = calls(a).size();
    model.removeWatch(u"w2"_s);
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_EQ(calls(a).size(), before);
}

} // namespace
} // namespace talvo
