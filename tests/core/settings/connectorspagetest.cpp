#include "core/settings/connectorspage.h"
#include "core/platform/settings.h"
#include "core/runner/runnererror.h"
#include "settingsfixture.h"
#include "support/testhome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Kind = Connector::Action::Kind;

const QByteArray twoPlugins = R"([{"id":"lens","name":"Lens","kinds":["context"],"enabled":false,"state":"ready"},)"
                              R"({"id":"notes","name":"Notes","kinds":["events"],"enabled":false,"state":"ready"}])";
const QByteArray oneConnection =
    R"([{"name":"Linear","mcp":"https://mcp.linear.example","secret":"LINEAR","secretSaved":true}])";
const QByteArray plexumA = R"({"connected":true,"url":"https://a.example/mcp"})";
const QByteArray plexumB = R"({"connected":true,"url":"https://b.example/mcp"})";

class ConnectorsPageTest : public SettingsFixture
{
protected:
    ConnectorsPageTest()
    {
        settings.setValue(QString::fromLatin1(ConnectorsPage::everythingKey), true);
        source.setToken(u"t0k"_s); // the runner on this computer is asked with its token only
    }

    static void answerLists(FakeRunner &runner, const QByteArray &plexum = plexumA)
    {
        runner.on("GET", "/v1/talvid/plugins", FakeAnswer::json(200, twoPlugins));
        runner.on("GET", "/v1/connections", FakeAnswer::json(200, oneConnection));
        runner.on("GET", "/v1/github", FakeAnswer::json(200, R"({"gh":true,"signedIn":false})"));
        runner.on("GET", "/v1/plexum", FakeAnswer::json(200, plexum));
    }

    std::unique_ptr<ConnectorsPage> make()
    {
        ConnectorsPage::Parts parts{source, store, settings};
        parts.placeName = [this] { return place; };
        // As the feed's own setPlexum: only for the runner that was asked.
        parts.setPlexum = [this](PlexumStatus status, qint64 askedAt) {
            written.append(status);
            if (askedAt == source.runnerChanges())
                store.edit(FeedArea::notices, [&](FeedState &state) { state.notices.plexum = status; });
        };
        parts.disconnect = [this](QString connection, Runner) -> QCoro::Task<> {
            removed.append(connection);
            if (removalFails)
                throw RunnerError(u"The runner asked this computer to approve something else."_s);
            co_return;
        };
        parts.openAccounts = [this] { ++accountsOpened; };
        auto page = std::make_unique<ConnectorsPage>(std::move(parts));
        page->setSignIns(hooks());
        return page;
    }

    ConnectorsPage::SignIns hooks()
    {
        ConnectorsPage::SignIns signIns;
        signIns.connectPlexum = [this](PlexumStatus::Server server, QString key) {
            asked.append(u"connectPlexum "_s + server.name + u' ' + key);
        };
        signIns.askPluginAddress = [this](QString plugin) { asked.append(u"askPluginAddress "_s + plugin); };
        signIns.askOtherPlexum = [this] { asked.append(u"askOtherPlexum"_s); };
        signIns.reopenPlexum = [this](Runner, QString key) { asked.append(u"reopenPlexum "_s + key); };
        signIns.cancelPlexum = [this](Runner, QString key) { asked.append(u"cancelPlexum "_s + key); };
        signIns.signInGitHub = [this](Runner, QString key) { asked.append(u"signInGitHub "_s + key); };
        return signIns;
    }

    void connection(RunnerConnection connection)
    {
        store.edit(FeedArea::runner, [&](FeedState &state) { state.runner.connection = connection; });
    }

    void setLocal(bool local)
    {
        store.edit(FeedArea::runner, [&](FeedState &state) { state.runner.local = local; });
    }

    // Shows the page over a live runner and waits for its lists.
    std::unique_ptr<ConnectorsPage> loaded()
    {
        answerLists(a);
        connection(RunnerConnection::live());
        auto page = make();
        page->setShown(true);
        EXPECT_TRUE(waitUntil([&] { return page->lists().plexum.has_value(); }));
        return page;
    }

    int count(const FakeRunner &runner, const QByteArray &call) const { return int(calls(runner).count(call)); }

    QTemporaryDir folder{TestHome::path() + u"/connectors-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    QString place = u"build-box"_s;
    QList<PlexumStatus> written;
    QStringList removed;
    bool removalFails = false;
    int accountsOpened = 0;
    QStringList asked;
};

TEST_F(ConnectorsPageTest, LoadsOnlyWhileLiveAndEmptiesWhenTheStreamIsLost)
{
    answerLists(a);
    auto page = make();
    page->setShown(true);
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_TRUE(calls(a).isEmpty()) << "asked while not live";
    EXPECT_EQ(page->waitingText(),
              u"Connecting to build-box… Its accounts, GitHub, plug-ins and connections show here once it answers."_s);
    EXPECT_EQ(page->rows().size(), 9) << "the placeholders";

    connection(RunnerConnection::live());
    ASSERT_TRUE(waitUntil([&] { return page->lists().plexum.has_value(); }));
    EXPECT_EQ(page->waitingText(), std::nullopt);
    EXPECT_EQ(page->lists().plugins->size(), 2);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(store.state().notices.plexum->url, QUrl(u"https://a.example/mcp"_s));
    EXPECT_EQ(page->rows().size(), 9 + 2 + 1);

    connection(RunnerConnection::offline(u"Gone"_s));
    EXPECT_EQ(page->lists(), Connectors::Lists());
    EXPECT_EQ(page->rows().size(), 9);
}

TEST_F(ConnectorsPageTest, ALoadOvertakenByAnotherRunnerWritesNothing)
{
    bool bShown = false;
    answerLists(a);
    a.on("GET", "/v1/plexum", FakeAnswer::json(200, plexumA).delayUntil([&] { return bShown; }));
    answerLists(b, plexumB);
    connection(RunnerConnection::live());
    auto page = make();
    page->setShown(true);
    ASSERT_TRUE(waitUntil([&] { return count(a, "GET /v1/plexum") == 1; }));
    switchTo(b);
    ASSERT_TRUE(waitUntil([&] { return page->lists().plexum.has_value(); }));
    bShown = true; // A's answer arrives now
    ASSERT_TRUE(answered(a));
    ASSERT_EQ(written.size(), 1) << "runner A's answer reached the feed";
    EXPECT_EQ(written.at(0).url, QUrl(u"https://b.example/mcp"_s));
    EXPECT_EQ(page->lists().plexum->url, QUrl(u"https://b.example/mcp"_s));
}

TEST_F(ConnectorsPageTest, APlugInSwitchChangesItsRowOnlyAndShowsItsFailureUnderIt)
{
    auto page = loaded();
    const QList<Connector> before = page->rows();
    const auto rowOf = [&](const QString &id) {
        for (const Connector &row : page->rows())
            if (row.id == id)
                return row;
        return Connector{};
    };

    a.on("PUT", "/v1/talvid/plugins/lens", FakeAnswer::json(500, R"({"error":"Lens needs a key."})"));
    page->perform(Connector::Action::enablePlugin(u"lens"_s, false), rowOf(u"plugin-lens"_s));
    ASSERT_TRUE(waitUntil([&] { return page->problem(u"plugin-lens"_s).has_value(); }));
    EXPECT_EQ(page->problem(u"plugin-lens"_s), u"Lens needs a key."_s);
    EXPECT_EQ(page->rows(), before);

    a.on("PUT", "/v1/talvid/plugins/lens",
         FakeAnswer::json(200, R"({"id":"lens","name":"Lens","kinds":["context"],"enabled":true,"state":"ready"})"));
    page->perform(Connector::Action::enablePlugin(u"lens"_s, false), rowOf(u"plugin-lens"_s));
    ASSERT_TRUE(waitUntil([&] { return rowOf(u"plugin-lens"_s).state == Connector::State::connected; }));
    EXPECT_EQ(page->problem(u"plugin-lens"_s), std::nullopt);
    EXPECT_EQ(rowOf(u"plugin-notes"_s), before.at(before.size() - 2)) << "another plug-in's row changed";
    EXPECT_EQ(count(a, "GET /v1/talvid/plugins"), 1) << "reloaded";
    const QJsonObject body = QJsonDocument::fromJson(a.requests().constLast().body).object();
    EXPECT_EQ(body, QJsonObject({{u"enabled"_s, true}})) << "a config was sent";

    // An answer for a plug-in the page does not list changes nothing.
    a.on("PUT", "/v1/talvid/plugins/lens",
         FakeAnswer::json(200, R"({"id":"ghost","name":"Ghost","kinds":[],"enabled":true,"state":"ready"})"));
    const QList<Connector> now = page->rows();
    awaitTask(page->setPlugin(a.runner(), u"lens"_s, true, std::nullopt, u"plugin-lens"_s));
    EXPECT_EQ(page->rows(), now);
}

TEST_F(ConnectorsPageTest, RemovingAConnectionReloadsWhateverTheOutcome)
{
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        auto page = loaded();
        const int before = count(a, "GET /v1/connections");
        removalFails = fails;
        Connector row;
        for (const Connector &candidate : page->rows())
            if (candidate.id == u"connection-Linear"_s)
                row = candidate;
        page->perform(row.way->action, row);
        ASSERT_EQ(page->confirming(), row) << "asks first";
        EXPECT_EQ(
            page->removalMessage(row),
            u"build-box forgets it and its agents can't reach it any more. Its secret stays in the runner's vault."_s);
        page->confirmRemoval(row);
        ASSERT_TRUE(waitUntil([&] { return count(a, "GET /v1/connections") == before + 1 && !page->isBusy(); }));
        EXPECT_EQ(removed.constLast(), u"Linear"_s);
        EXPECT_EQ(page->problem(row.id),
                  fails ? std::optional<QString>(u"The runner asked this computer to approve something else."_s)
                        : std::nullopt);
    }
}

TEST_F(ConnectorsPageTest, DisconnectingPlexumMarksItNotConnectedBeforeTheFreshStatus)
{
    for (const bool freshFails : {false, true}) {
        SCOPED_TRACE(freshFails ? "fresh status fails" : "fresh status arrives");
        setLocal(true);
        auto page = loaded();
        ASSERT_TRUE(store.state().notices.plexum->connected);
        bool seenBusy = false;
        a.on("DELETE", "/v1/plexum", FakeAnswer::json(200, "{}"));
        a.on("GET", "/v1/plexum",
             (freshFails ? FakeAnswer::json(500, R"({"error":"busy"})")
                         : FakeAnswer::json(200, R"({"connected":false,"error":"Signed out."})"))
                 .delayUntil([&] { return seenBusy; }));
        const Connector plexum = page->rows().at(1);
        ASSERT_EQ(plexum.id, u"plexum"_s);
        const int asked = count(a, "GET /v1/plexum");
        page->confirmRemoval(plexum);
        EXPECT_TRUE(page->isBusy());
        ASSERT_TRUE(waitUntil([&] { return count(a, "GET /v1/plexum") == asked + 1; }));
        ASSERT_TRUE(waitUntil([&] { return !store.state().notices.plexum->connected; }));
        EXPECT_TRUE(page->isBusy()) << "the fresh status is still on its way";
        EXPECT_EQ(store.state().notices.plexum->error, std::nullopt);
        seenBusy = true;
        ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
        EXPECT_FALSE(store.state().notices.plexum->connected);
        EXPECT_EQ(store.state().notices.plexum->error,
                  freshFails ? std::nullopt : std::optional<QString>(u"Signed out."_s));
    }
}

TEST_F(ConnectorsPageTest, OverlappingActionsKeepTheButtonsDisabledUntilBothEnd)
{
    auto page = loaded();
    QSignalSpy busy(page.get(), &ConnectorsPage::busyChanged);
    bool firstSeen = false;
    a.on("PUT", "/v1/talvid/plugins/lens",
         FakeAnswer::json(200, R"({"id":"lens","name":"Lens","kinds":[],"enabled":true,"state":"ready"})"));
    a.on("PUT", "/v1/talvid/plugins/notes",
         FakeAnswer::json(200, R"({"id":"notes","name":"Notes","kinds":[],"enabled":true,"state":"ready"})")
             .delayUntil([&] { return firstSeen; }));
    Connector lens;
    lens.id = u"plugin-lens"_s;
    Connector notes;
    notes.id = u"plugin-notes"_s;
    page->perform(Connector::Action::enablePlugin(u"lens"_s, false), lens);
    page->perform(Connector::Action::enablePlugin(u"notes"_s, false), notes);
    EXPECT_TRUE(page->isBusy());
    ASSERT_TRUE(waitUntil([&] { return page->lists().plugins->at(0).enabled; }));
    EXPECT_TRUE(page->isBusy()) << "the first action to end cleared the other's busy";
    firstSeen = true;
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
    EXPECT_TRUE(page->lists().plugins->at(1).enabled);
    EXPECT_EQ(busy.size(), 2) << "told once when busy, once when done";
}

TEST_F(ConnectorsPageTest, RowActionsReachTheirHandlers)
{
    auto page = loaded();
    Connector row;
    row.id = u"plexum"_s;
    const PlexumStatus::Server server{u"team"_s, u"Team"_s, QUrl(u"https://team.example"_s)};
    const struct
    {
        Connector::Action action;
        bool local;
        QStringList asked;
    } cases[] = {
        {Connector::Action::connectPlexum(server), true, {u"connectPlexum Team plexum"_s}},
        {Connector::Action::enablePlugin(u"plexum"_s, true), false, {u"askPluginAddress plexum"_s}},
        {Connector::Action::plain(Kind::connectOtherPlexum), true, {u"askOtherPlexum"_s}},
        {Connector::Action::plain(Kind::reopenPlexumSignIn), true, {u"reopenPlexum plexum"_s}},
        {Connector::Action::plain(Kind::reopenPlexumSignIn), false, {}},
        {Connector::Action::plain(Kind::cancelPlexumSignIn), true, {u"cancelPlexum plexum"_s}},
        {Connector::Action::plain(Kind::cancelPlexumSignIn), false, {}},
        {Connector::Action::plain(Kind::signInGitHub), false, {u"signInGitHub plexum"_s}},
    };
    const qsizetype requests = calls(a).size();
    for (const auto &c : cases) {
        asked.clear();
        setLocal(c.local);
        page->perform(c.action, row);
        EXPECT_EQ(asked, c.asked) << int(c.action.kind) << c.local;
    }
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_EQ(calls(a).size(), requests) << "a row action called the runner itself";

    page->perform(Connector::Action::plain(Kind::accounts), row);
    EXPECT_EQ(accountsOpened, 1);

    // Without a runner the sign-ins are not started.
    unsetRunner();
    asked.clear();
    page->perform(Connector::Action::plain(Kind::signInGitHub), row);
    page->perform(Connector::Action::enablePlugin(u"lens"_s, false), row);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(page->isBusy());
}

TEST_F(ConnectorsPageTest, RemovalMessages)
{
    auto page = loaded();
    const auto with = [](Connector::Action action) {
        Connector row;
        row.way = Connector::Way::button(u"Disconnect"_s, std::move(action));
        return row;
    };
    const QString plexumTail = u" forgets its Plexum login, and agents on every account stop getting Plexum's tools."_s;
    setLocal(false);
    EXPECT_EQ(page->removalMessage(with(Connector::Action::disablePlugin(u"lens"_s))),
              u"build-box stops it and everything it started, and agents no longer get its tools."_s);
    EXPECT_EQ(page->removalMessage(with(Connector::Action::plain(Kind::disconnectPlexum))),
              u"build-box"_s + plexumTail);
    setLocal(true);
    EXPECT_EQ(page->removalMessage(with(Connector::Action::plain(Kind::disconnectPlexum))), u"talvid"_s + plexumTail);
    EXPECT_EQ(page->removalMessage(with(Connector::Action::plain(Kind::accounts))), std::nullopt);
}

TEST_F(ConnectorsPageTest, ShowEverythingFollowsTheUserDefault)
{
    auto page = loaded();
    QSignalSpy changed(page.get(), &ConnectorsPage::changed);
    settings.setValue(QString::fromLatin1(ConnectorsPage::everythingKey), false);
    EXPECT_EQ(changed.size(), 1);
    QStringList shown;
    for (const Connector &row : page->rows())
        shown.append(row.id);
    EXPECT_EQ(shown, QStringList({u"plexum"_s, u"github"_s}));
    page->setQuery(u"zoom"_s);
    EXPECT_TRUE(page->groups().isEmpty());
}

} // namespace
} // namespace talvo::test
