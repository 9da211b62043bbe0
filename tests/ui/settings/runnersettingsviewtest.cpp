// The runner page over the fake systemctl and fake runners.
#include "ui/settings/runnersettingsview.h"
#include "core/app/macavailability.h"
#include "core/app/runnerloginitem.h"
#include "core/feed/feedstore.h"
#include "core/feed/followedrunner.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "core/settings/runnersettingsmodel.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/fakesystemctl.h"
#include "support/inertloginitem.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/thiscomputer.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setfield.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setsegmented.h"
#include "ui/settings/setvalue.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The device's state is the feed's to set; the page only reads it.
class TestDevice : public MacDevice
{
public:
    using MacDevice::MacDevice;
    using MacDevice::setState;
};

// Collects labels in card order, passing over card widgets that aren't a SetRow.
// isVisibleTo(&group) asks whether a row would show if the group did, so a group that is itself
// hidden still lists the rows it would show.
QStringList shownRows(SetGroup &group)
{
    QStringList labels;
    for (QWidget *row : group.card().rows())
        if (auto *setRow = qobject_cast<SetRow *>(row); setRow && row->isVisibleTo(&group))
            labels.append(setRow->label());
    return labels;
}

// The value beside the label `label`.
QString valueOf(SetGroup &group, const QString &label)
{
    // Takes the first row with this label whose control is a SetValue, and gives a null string
    // when there is none. Unlike shownRows it doesn't look at visibility, so a match here doesn't
    // prove that the row is on screen.
    for (QWidget *row : group.card().rows())
        if (auto *setRow = qobject_cast<SetRow *>(row); setRow && setRow->label() == label)
            if (auto *value = qobject_cast<SetValue *>(setRow->control()))
                return value->text();
    return {};
}

// A port on this computer that takes connections from the start.
class Listening : public QTcpServer
{
public:
    // With no port given, the system picks a free one. Whoever needs the address has to read
    // serverPort() after this has run.
    Listening() { listen(QHostAddress::LocalHost); }
};

class RunnerPage : public testing::Test
{
protected:
    const QString ours = RunnerLoginItem::unitName;

    // The body runs after the members below are built, so `item` and `availability` already exist
    // when these settings are written. A test that needs other values sets them again before it
    // calls page().
    RunnerPage()
    {
        settings.setValue(u"runnerOnThisMac"_s, true);
        settings.setValue(u"showEverything"_s, true);
        source.setURL(runner.base().toString());
        source.setToken(u"t0k"_s);
    }

    ~RunnerPage() override
    {
        // The page holds a reference to the model, so it has to go first. page() keeps the same
        // order when it replaces both.
        view.reset();
        model.reset();
    }

    QString unitFolder() const { return home.filePath(u"units"_s); }

    // The file is flushed and closed when `file` leaves scope, so it is complete on return. A
    // failed ASSERT in a helper like this ends the helper alone, and the test body carries on.
    void writeUnit(const QString &name)
    {
        QDir().mkpath(unitFolder());
        QFile file(unitFolder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Service]\nExecStart=/opt/talvo/bin/talvid\n");
    }

    static MacAvailability::Functions awake()
    {
        MacAvailability::Functions functions;
        functions.take = []() -> QCoro::Task<std::optional<int>> { co_return 7; };
        functions.release = [](int) {};
        functions.onMains = [] { return true; };
        functions.watch = [](MacAvailability *) {};
        return functions;
    }

    // The page over `source` and `store` (the test's own unless a feed's are given), shown.
    RunnerSettingsView &page(const RunnerSource *over = nullptr, const FeedStore *overStore = nullptr)
    {
        // Tests that loop over cases call this once per case. The old page goes before the old
        // model it refers to, and any reference or button pointer kept from an earlier call is
        // dead from here on.
        view.reset();
        model.reset();
        // A test that runs its own feed passes both that feed's runner and its store. Passing one
        // alone would pair it with the fixture's other half.
        RunnerSettingsModel::Parts parts{over ? *over : source, overStore ? *overStore : store, settings};
        parts.device = &device;
        parts.registerThisMac = [this] { ++retries; };
        // `keyring` is read when the model asks, not when the page is built, so a test sets it
        // before calling page().
        parts.keyringAnswers = [this]() -> QCoro::Task<bool> { co_return bool(keyring); };
        model = std::make_unique<RunnerSettingsModel>(std::move(parts));
        // Made afresh for each page and kept as a plain pointer, so that a test can ask whether
        // the page shows it.
        routines = new QWidget;
        view = std::make_unique<RunnerSettingsView>(
            RunnerSettingsView::Parts{*model, item, &availability, nullptr, routines, nullptr});
        view->resize(560, 900);
        view->show();
        return *view;
    }

    void live()
    {
        // Marks the connection live straight in the store, as a feed would, so no feed has to run
        // for the tests that need a connected runner.
        store.edit(FeedArea::runner, [](FeedState &state) { state.runner.connection = RunnerConnection::live(); });
    }

    // Until no change runs and the last reading of the unit has landed: the item says `status`.
    void waitForQuiet(RunnerLoginItem::Status status)
    {
        // Both halves are needed. The status alone may already match while a change is still
        // running, and an idle item may still hold the status from before the change.
        ASSERT_TRUE(test::waitUntil([&] { return !item.busy() && item.status() == status; }))
            << "status " << int(item.status()) << (item.busy() ? ", busy" : "") << ", problem \""
            << item.problem().value_or(QString()).toStdString() << "\", systemctl calls:\n"
            << systemctl.calls().join(u'\n').toStdString();
    }

    // The order of these members matters, as they are built from the top and destroyed from the
    // bottom. `home` comes before `settings`, `store` before `source`, and `here` before `item`,
    // whose setup reads the port. The fake systemctl is there before `item` and outlives it.
    test::FakeSystemctl systemctl;
    QTemporaryDir home{test::TestHome::path() + u"/runnerpage-XXXXXX"_s};
    Settings settings{home.filePath(u"settings.conf"_s)};
    test::FakeRunner runner;
    FeedStore store;
    FollowedRunner source{store};
    TestDevice device{settings, systemSecretStore()};
    bool talvidFound = true; // whether this build has a talvid to run
    // Where a runner on this computer answers; closed, nothing answers there.
    Listening here;
    RunnerLoginItem item{[this] {
        RunnerLoginItem::Setup setup = test::inertLoginItemSetup(home.path(), settings);
        setup.localURL = QUrl(u"http://127.0.0.1:%1"_s.arg(here.serverPort()));
        setup.findTalvid = [this] {
            return talvidFound ? std::optional<QString>(u"/opt/talvo/bin/talvid"_s) : std::nullopt;
        };
        return setup;
    }()};
    MacAvailability availability{awake(), settings};
    bool keyring = true;
    // Counts the calls of registerThisMac, which is how a test sees that a retry reached the
    // model's parts.
    int retries = 0;
    QWidget *routines = nullptr;
    std::unique_ptr<RunnerSettingsModel> model;
    std::unique_ptr<RunnerSettingsView> view;
};

// This computer's name stands lower-case inside a sentence.
TEST_F(RunnerPage, TheKeepAwakeFooterNamesThisComputerInLowerCase)
{
    RunnerSettingsView &view = page();
    EXPECT_EQ(view.awakeGroup().footer(),
              u"On power, Talvo prevents idle sleep while this computer is enabled and this setting is on. A running "
              u"job always keeps this computer awake."_s);
}

// Switching away from This computer disables the service, which takes time. The test clicks back
// during that time, then again after it, and tells the two apart by the systemctl calls that were
// made.
TEST_F(RunnerPage, TheModeWaitsWhileTheUserServiceChanges)
{
    // The fake's answer and the unit file describe the same service, so both are put in place
    // before the page is built.
    systemctl.setState(ours, u"enabled"_s);
    writeUnit(ours);
    RunnerSettingsView &view = page();
    waitForQuiet(RunnerLoginItem::Status::enabled);
    // Guards the two at() calls below, which must not run past the end of the list. Segment 0 is
    // This computer and segment 1 is the runner elsewhere; other tests use the same positions.
    ASSERT_EQ(view.modeChoice().segments().size(), 2);
    QAbstractButton *thisComputer = view.modeChoice().segments().at(0);
    QAbstractButton *remote = view.modeChoice().segments().at(1);

    // Holds each systemctl call open for a while, so that the checks and the second click fall
    // while the item is still busy.
    systemctl.setDelay(0.3);
    remote->click();
    // The setting flips with the click itself and doesn't wait for systemctl to finish.
    EXPECT_FALSE(settings.boolValue(u"runnerOnThisMac"_s));
    ASSERT_TRUE(item.busy());
    EXPECT_FALSE(view.modeChoice().isEnabled());
    thisComputer->click(); // refused by the item while it works: the control takes no second flip
    EXPECT_FALSE(settings.boolValue(u"runnerOnThisMac"_s));
    waitForQuiet(RunnerLoginItem::Status::notRegistered);
    EXPECT_TRUE(view.modeChoice().isEnabled());
    // Had the second click been taken or queued, an enable call would follow the disable. One
    // disable and no enable shows that it was dropped.
    EXPECT_EQ(systemctl.count(u"disable --now "_s + ours), 1);
    EXPECT_EQ(systemctl.count(u"enable --now "_s + ours), 0);
    EXPECT_TRUE(view.addressRow().isVisibleTo(&view));

    // Once it is done, coming back registers the service again.
    systemctl.setDelay(0);
    thisComputer->click();
    waitForQuiet(RunnerLoginItem::Status::enabled);
    EXPECT_TRUE(settings.boolValue(u"runnerOnThisMac"_s));
    EXPECT_EQ(systemctl.count(u"enable --now "_s + ours), 1);
    EXPECT_EQ(view.runnerGroup().problem(), std::nullopt);
}

// A removal that fails halfway leaves a problem to show. It must outlast both the switch to a
// runner elsewhere and a later, successful reading of the unit.
TEST_F(RunnerPage, AFailedRemovalOfTheUserServiceKeepsItsProblem)
{
    systemctl.setState(ours, u"enabled"_s);
    writeUnit(ours);
    RunnerSettingsView &view = page();
    waitForQuiet(RunnerLoginItem::Status::enabled);
    // No problem at the start, so the one found below comes from the removal.
    EXPECT_EQ(view.runnerGroup().problem(), std::nullopt);

    // The manager goes away: the unit file goes, but systemd can't be told.
    systemctl.setNoManager(true);
    view.modeChoice().segments().at(1)->click();
    waitForQuiet(RunnerLoginItem::Status::notRegistered);
    // Without this, the comparison below would also pass with both problems empty.
    ASSERT_TRUE(item.problem().has_value());
    EXPECT_FALSE(settings.boolValue(u"runnerOnThisMac"_s));
    EXPECT_EQ(view.runnerGroup().problem(), item.problem()) << "shown though the runner is now elsewhere";

    // Coming back to Talvo reads the unit again; the failure stays in sight. The unit, never
    // disabled, reads as enabled once the reading with the manager back has landed.
    systemctl.setNoManager(false);
    // Counted before the signal goes out, so that a higher count can only mean a new reading, not
    // one made earlier in the test.
    const qsizetype reads = systemctl.count(u"is-enabled "_s + ours);
    // Emitted by hand, since no real switch between applications happens in a test.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(test::waitUntil([&] { return systemctl.count(u"is-enabled "_s + ours) > reads; }));
    waitForQuiet(RunnerLoginItem::Status::enabled);
    EXPECT_EQ(view.runnerGroup().problem(), item.problem());
    EXPECT_TRUE(view.runnerGroup().problem().has_value());
}

// Runs a real RunnerFeed against a second fake runner, so that its list of requests shows whether
// an unfinished address was ever contacted.
TEST_F(RunnerPage, TypingAnAddressSendsNothingUntilEditingEnds)
{
    test::FakeRunner elsewhere;
    // The event stream is never answered, which keeps the connection pending while the status is
    // compared with "Connecting…" below.
    elsewhere.on("GET", "/v1/events", test::FakeAnswer::never());
    settings.setValue(u"runnerOnThisMac"_s, false);
    settings.setValue(u"runnerURL"_s, QString());
    test::ThisComputer computer(settings);
    RunnerFeed feed(computer.checks, computer.device, nullptr, &settings);
    feed.start();
    // The page goes before the feed it reads.
    const auto leave = qScopeGuard([this] {
        // Locals are destroyed in reverse order, so this guard, declared after `feed`, runs before
        // the feed goes, even when an ASSERT returns early. The fixture's destructor would come
        // too late, as it runs after the test body.
        view.reset();
        model.reset();
    });
    RunnerSettingsView &view = page(&feed.followed(), &feed.store());
    ASSERT_TRUE(view.addressRow().isVisibleTo(&view));
    EXPECT_EQ(view.statusValue().text(), u"Off"_s);
    int stored = 0;
    // The comparison adds 1 for runnerURL and 0 for other keys, so `stored` counts the announced
    // changes of the address alone.
    QObject::connect(&settings, &Settings::changed, &view,
                     [&stored](const QString &key) { stored += key == u"runnerURL"_s; });

    const QString address = elsewhere.base().toString();
    QTest::keyClicks(&view.addressField().edit(), address);
    // Half the pause on, from a timer that fires before the pause could end however busy the
    // machine, nothing has counted yet; Return counts the address then.
    ASSERT_TRUE(test::passTimer(std::chrono::milliseconds(RunnerSettingsView::addressPauseMs / 2), [&] {
        EXPECT_TRUE(elsewhere.requests().isEmpty());
        EXPECT_EQ(settings.stringValue(u"runnerURL"_s), QString()) << "each keystroke is no address";
        EXPECT_EQ(stored, 0);
        QTest::keyClick(&view.addressField().edit(), Qt::Key_Return);
    }));
    EXPECT_EQ(settings.stringValue(u"runnerURL"_s), address);
    // One write for the whole address, not one for each character typed.
    EXPECT_EQ(stored, 1);
    ASSERT_TRUE(test::waitUntil([&] { return !elsewhere.requests().isEmpty(); }));
    EXPECT_EQ(view.statusValue().text(), u"Connecting…"_s);
    EXPECT_EQ(view.addressRow().about(), std::nullopt) << "plain http to this computer is no warning";
    EXPECT_FALSE(view.moveButton().isVisibleTo(&view));
    view.resize(560, view.sizeHint().height());
    test::saveScreen(&view, u"settings-page-runner-remote"_s);
}

TEST_F(RunnerPage, AnAddressCountsOnceTypingRestsAndOnlyHttpIsTaken)
{
    settings.setValue(u"runnerOnThisMac"_s, false);
    RunnerSettingsView &view = page();
    SetField &field = view.addressField();

    // The cases run on one page in this order. The refused ftp address comes first, while no
    // address has been stored yet, so an empty setting shows that it wasn't taken.
    const struct
    {
        QString typed;
        QString stored; // afterwards
        std::optional<QString> note;
    } cases[] = {
        {u"ftp://build-box"_s, QString(),
         u"Talvo follows an http or https address with a host name, such as http://build-box.local:8790."_s},
        {u"http://build-box.local:8790"_s, u"http://build-box.local:8790"_s,
         u"Plain http: anyone on the network between can read what Talvo and this runner say. Use https unless that "
         u"network is yours."_s},
        {u"https://build-box.local:8790"_s, u"https://build-box.local:8790"_s, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        field.edit().clear();
        QTest::keyClicks(&field.edit(), c.typed);
        // Return is never pressed here, so the address counts by the pause alone. The expected
        // note differs from one case to the next, which gives the wait a change to look for.
        ASSERT_TRUE(test::waitUntil([&] { return view.addressRow().about() == c.note; }));
        EXPECT_EQ(settings.stringValue(u"runnerURL"_s), c.stored);
        EXPECT_EQ(field.text(), c.typed) << "a refused address stays to be mended";
    }
}

// The fake holds back its answer to DELETE until the button has been clicked twice, so the second
// click is sure to fall while the first removal is under way.
TEST_F(RunnerPage, RemoveIsSentOncePerWatch)
{
    runner.on(
        "GET", "/v1/watches",
        test::FakeAnswer::json(200, R"([{"id":"w1","name":"<b>Wrist</b>","registered":"2026-03-01T12:00:00Z"}])"));
    bool pressedTwice = false;
    runner.on("DELETE", "/v1/watches/w1",
              test::FakeAnswer::json(200, R"({"removed":"w1"})").delayUntil([&] { return pressedTwice; }));
    live();
    RunnerSettingsView &view = page();
    // The list of watches arrives by a request, so the button doesn't exist as soon as the page
    // does.
    ASSERT_TRUE(test::waitUntil([&] { return view.removeButton(u"w1"_s) != nullptr; }));
    // The name contains markup on purpose: the row's label and the button's accessible name must
    // carry it character for character.
    EXPECT_EQ(shownRows(view.watchesGroup()), QStringList{u"<b>Wrist</b>"_s});
    QPushButton *remove = view.removeButton(u"w1"_s);
    EXPECT_EQ(remove->accessibleName(), u"Remove <b>Wrist</b>"_s);

    remove->click();
    EXPECT_FALSE(remove->isEnabled());
    remove->click();
    pressedTwice = true;
    // Looked up again by the watch's id, because `remove` may no longer point to a button once the
    // row is gone.
    ASSERT_TRUE(test::waitUntil([&] { return view.removeButton(u"w1"_s) == nullptr; }));
    // A second removal would be there before a later request is answered.
    ASSERT_TRUE(runner.passLaterRequest());
    EXPECT_EQ(runner.count("DELETE", "/v1/watches/w1"), 1);
    EXPECT_EQ(shownRows(view.watchesGroup()), QStringList{u"None yet"_s});
}

// Without a talvid of its own, a switch to This computer asks to install one only when no
// runner answers here either: every sentence the page shows on the way is recorded.
TEST_F(RunnerPage, ASwitchToThisComputerAsksForTalvidOnlyWhenNoRunnerAnswersHere)
{
    const QString install = u"Talvo can’t find its engine, talvid, beside it or on the search path. Install talvid "
                            u"and try again."_s;
    talvidFound = false;
    const struct
    {
        const char *name;
        bool answers;
    } cases[] = {{"a runner answers here", true}, {"nothing answers here", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // `here` is never opened again, so the case in which a runner answers has to come first.
        if (!c.answers)
            here.close();
        // The first case leaves this setting true. It is put back before the page is built, so
        // that the click on segment 0 is a real switch again.
        settings.setValue(u"runnerOnThisMac"_s, false);
        RunnerSettingsView &view = page();
        waitForQuiet(RunnerLoginItem::Status::notFound);
        QStringList shown;
        // Adds a sentence only when it differs from the last one recorded, so several signals for
        // one problem give one entry. An empty problem isn't recorded: the sequence A, none, A
        // leaves just A.
        const auto record = [&] {
            const std::optional<QString> problem = view.runnerGroup().problem();
            if (problem && (shown.isEmpty() || shown.constLast() != *problem))
                shown.append(*problem);
        };
        // `item` outlives the page of each case. With `view` as the context object, these
        // connections end when the next page() call destroys that page.
        for (auto signal : {&RunnerLoginItem::statusChanged, &RunnerLoginItem::problemChanged,
                            &RunnerLoginItem::byScriptChanged, &RunnerLoginItem::busyChanged})
            QObject::connect(&item, signal, &view, record);
        QObject::connect(model.get(), &RunnerSettingsModel::changed, &view, record);

        view.modeChoice().segments().at(0)->click();
        // Also recorded directly, to catch a problem that was set during the click without one of
        // the signals above.
        record();
        ASSERT_TRUE(settings.boolValue(u"runnerOnThisMac"_s));
        ASSERT_TRUE(test::waitUntil([&] { return !item.busy(); }));
        waitForQuiet(RunnerLoginItem::Status::notFound);
        record();
        // The whole list is compared, so even a sentence that showed briefly and went away again
        // would fail the case with an answering runner.
        EXPECT_EQ(shown, c.answers ? QStringList() : QStringList{install});
        EXPECT_EQ(systemctl.count(u"enable --now "_s + ours), 0);
    }
}

// The User service row and the footer under the group say one thing.
TEST_F(RunnerPage, TheUserServiceAsItStands)
{
    // The fixture turns this on. Here it is off, so that the lists of rows below show what the
    // page holds back until there is something to say.
    settings.setValue(u"showEverything"_s, false);
    const QString runs =
        u"Talvo’s engine runs as your user service on this computer, and Talvo follows it on 127.0.0.1."_s;
    const QString off =
        u"Talvo’s engine doesn’t run as your user service now. Talvo follows the runner that answers on 127.0.0.1."_s;
    // `state` is what the fake systemctl reports, `found` whether a talvid exists, and `script`
    // whether install.sh's unit is present. `service` and `footer` are the two texts expected for
    // that mix.
    const struct
    {
        const char *name;
        QString state;
        bool found;
        bool script;
        QString service;
        QString footer;
    } cases[] = {
        {"enabled", u"enabled"_s, true, false, u"Runs at login"_s, runs},
        {"disabled", u"disabled"_s, true, false, u"Off"_s, off},
        {"masked", u"masked"_s, true, false, u"Blocked: its user service is masked"_s, off},
        {"no talvid", u"disabled"_s, false, false, u"Not in this build of Talvo"_s,
         u"This build of Talvo comes without its engine, so none runs as your user service. Talvo follows the "
         u"runner that answers on 127.0.0.1."_s},
        {"install.sh", u"disabled"_s, true, true, u"Installed with install.sh"_s,
         u"Talvo’s engine on this computer was installed with install.sh. Move it into Talvo and the app keeps it "
         u"running and up to date, with the same settings, jobs and token."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        systemctl.setState(ours, c.state);
        talvidFound = c.found;
        // This unit file stays in the folder afterwards, so the install.sh case has to be last.
        // The rest of the test goes on with its page and relies on that runner still being there.
        if (c.script)
            writeUnit(RunnerLoginItem::scriptUnitName);
        keyring = !c.script;
        RunnerSettingsView &view = page();
        // An EXPECT, not an ASSERT, so that one wrong case doesn't stop the others. The text is
        // waited for because the unit's state is read asynchronously.
        EXPECT_TRUE(test::waitUntil([&] { return view.serviceValue().text() == c.service; }))
            << view.serviceValue().text().toStdString();
        EXPECT_EQ(view.runnerGroup().footer(), c.footer);
        // Nothing asked for and no address: only the service and the status.
        EXPECT_EQ(shownRows(view.runnerGroup()), (QStringList{u"User service"_s, u"Status"_s}));
        EXPECT_EQ(view.moveButton().isVisibleTo(&view), c.script);
        for (QPushButton *button : view.findChildren<QPushButton *>())
            EXPECT_NE(button->text(), u"Open Login Items Settings"_s);
    }

    // The screen: install.sh's runner, its worktrees never cleaned, a key the keyring can't keep.
    store.edit(FeedArea::settings, [](FeedState &state) {
        // Sizes are shown in decimal units, so 2,400,000,000 bytes read as "2.4 GB". The empty
        // last field is the time of the last cleanup, shown as "Never".
        state.settings.cleanup = RunnerStatus::Cleanup{u"/srv/worktrees"_s, 2'400'000'000, std::nullopt};
    });
    device.setState(MacDevice::State::failed(u"Couldn’t read approval-key in the keyring: no keyring service is "
                                             u"running on this computer."_s));
    ASSERT_TRUE(test::waitUntil([&] { return view->publishingValue().text() == u"Needs the keyring"_s; }));
    EXPECT_EQ(shownRows(view->runnerGroup()),
              (QStringList{u"User service"_s, u"Status"_s, u"Job worktrees"_s, u"Last cleanup"_s}));
    EXPECT_EQ(valueOf(view->runnerGroup(), u"Job worktrees"_s), u"2.4 GB"_s);
    EXPECT_EQ(valueOf(view->runnerGroup(), u"Last cleanup"_s), u"Never"_s);
    EXPECT_FALSE(routines->isVisibleTo(view.get())) << "no routine and nothing asked for";
    // One default routine is enough to make the list non-empty. The page follows the edit at once,
    // so the next check needs no wait.
    store.edit(FeedArea::settings, [](FeedState &state) { state.settings.routines.append(RunnerRoutine{}); });
    EXPECT_TRUE(routines->isVisibleTo(view.get()));
    EXPECT_FALSE(view->checksGroup().isVisibleTo(view.get())) << "this computer runs no build checks";
    // Presses whatever buttons in the group say "Try again". A count of exactly 1 afterwards shows
    // both that such a button exists and that it asks once.
    for (QPushButton *button : view->publishingGroup().findChildren<QPushButton *>())
        if (button->text() == u"Try again"_s)
            button->click();
    EXPECT_EQ(retries, 1);
    view->resize(560, view->sizeHint().height());
    test::saveScreen(view.get(), u"settings-page-runner"_s);

    // Moving asks first, in plain words; Escape keeps install.sh's runner.
    view->moveButton().click();
    QMessageBox *box = nullptr;
    // The box is looked for among the page's children until it turns up, and the same expression
    // stores it in `box` for the checks below.
    ASSERT_TRUE(test::waitUntil([&] { return (box = view->findChild<QMessageBox *>()) != nullptr; }));
    EXPECT_EQ(box->text(), u"Move Talvo’s engine into the app?"_s);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // Gathers the buttons by role, so the comparison also fails if a second destructive choice is
    // ever added.
    QStringList destructive;
    for (QAbstractButton *button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            destructive.append(button->text());
    EXPECT_EQ(destructive, QStringList{u"Move into Talvo"_s});
    const QStringList before = systemctl.calls();
    // Escape may delete the box as well as hide it. The QPointer turns null in that case, so the
    // wait below covers both, while the plain `box` must not be used after the key press.
    const QPointer<QMessageBox> asked(box);
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !asked || !asked->isVisible(); }));
    // A move the answer started, at once or by a zero-delay timer, holds the item busy until
    // its systemctl calls are done.
    test::spinFor(0ms);
    ASSERT_TRUE(test::waitUntil([&] { return !item.busy(); }));
    // Compares the full list of calls with the one taken before Escape, so even a harmless query
    // to systemctl would fail here.
    EXPECT_EQ(systemctl.calls(), before);
}

} // namespace
} // namespace talvo
